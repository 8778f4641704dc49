/*
 * Runs the iterations of Bullet's sequential-impulse solver with the row arithmetic inlined,
 * keeping the float results unchanged. Set-up must come first: the base fills the body and row
 * pools, then the unit-factor flag and the residual scales are derived from them. The velocity
 * iterations and the split-impulse pass both read that state, and both hand over to the base class
 * when its row functions are not the scalar ones. Each row reads the velocities left by the rows
 * before it and updates its two bodies at once, so row order is part of the result.
 */
#include "platform/physics/Solver.h"

#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Bullet's count of split-impulse rows that had a penetration to recover (statistics only);
// kept counting so the library's state is the same whichever solver ran.
extern int gNumSplitImpulseRecoveries;

namespace cy::detail {

namespace {

#ifdef __SSE2__
// The rows' vector arithmetic four lanes at a time. Each lane does the float operation Bullet's
// scalar code does on that component (a lane-wise multiply or add is the same IEEE operation
// as the scalar one), and dot products add in Bullet's order, (x + y) + z, so every result is
// the same bits. The fourth lane is never used, and what is added to a velocity's fourth
// component is masked to +0, so that component keeps the +0 Bullet gave it.
inline __m128 Load(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }

// Shuffle brings y to the lowest lane and movehl brings z there, so the sums run in scalar order:
// (1, 2, 3) and (4, 5, 6) give 4 + 10 = 14, then 14 + 18 = 32.
inline btScalar Dot(const btVector3& a, const btVector3& b) {
    const __m128 p = _mm_mul_ps(Load(a), Load(b));
    const __m128 xy = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(p, p)));
}

inline void AddXyz(btVector3& v, __m128 d) {
    // _mm_set_epi32 takes the highest lane first, so the leading 0 is the mask of the fourth
    // component.
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    _mm_storeu_ps(v.m_floats, _mm_add_ps(Load(v), _mm_and_ps(d, xyz)));
}
#else
inline btScalar Dot(const btVector3& a, const btVector3& b) { return a.dot(b); }
#endif

// Bullet's body update for one row: `m_deltaLinearVelocity += normal * invMass * impulse *
// linearFactor` and `m_deltaAngularVelocity += angular * (impulse * angularFactor)` (or the
// push and turn velocities). With every factor exactly 1 (`kUnit`, what every body of ours
// has) the multiplications by the factors are left out: x * 1 is x for every float, so the
// sums are the same bits.
template <bool kUnit>
inline void Apply(const btSolverBody& body, btVector3& linearVelocity, btVector3& angularVelocity, const btVector3& normal,
                  const btVector3& angular, btScalar impulse) {
    // A pool entry without a rigid body stands for something immovable: its velocities stay as
    // they are, while the row still records the impulse and the other body still receives it.
    if (!body.m_originalBody) return;
#ifdef __SSE2__
    const __m128 imp = _mm_set1_ps(impulse);
    // Normal times inverse mass comes first, then the impulse. Float products depend on their
    // grouping, so this must match the scalar expression in the other branch.
    const __m128 linear = _mm_mul_ps(_mm_mul_ps(Load(normal), Load(body.m_invMass)), imp);
    if constexpr (kUnit) {
        AddXyz(linearVelocity, linear);
        AddXyz(angularVelocity, _mm_mul_ps(Load(angular), imp));
    } else {
        AddXyz(linearVelocity, _mm_mul_ps(linear, Load(body.m_linearFactor)));
        AddXyz(angularVelocity, _mm_mul_ps(Load(angular), _mm_mul_ps(imp, Load(body.m_angularFactor))));
    }
#else
    if constexpr (kUnit) {
        linearVelocity += normal * body.m_invMass * impulse;
        angularVelocity += angular * impulse;
    } else {
        linearVelocity += normal * body.m_invMass * impulse * body.m_linearFactor;
        angularVelocity += angular * (impulse * body.m_angularFactor);
    }
#endif
}

// The three rows below are Bullet's scalar reference rows, expression for expression (the
// residual is worked out in double as there): any change of operation or order here would
// change the physics. `kLower`: a contact row, clamped from below only. `scale` is the row's
// 1. / c.m_jacDiagABInv in double, the factor of Bullet's residual: the same division of the
// same numbers each iteration, so it is done once per step (see Solver::Scales).
template <bool kUnit, bool kLower>
inline btScalar Row(btSolverBody& bodyA, btSolverBody& bodyB, const btSolverConstraint& c, double scale) {
    // Solves one row: the impulse still wanted is the target less the softness term (m_cfm times
    // what is already applied), less what the bodies' current velocity changes already achieve.
    // The row is const, yet its applied impulse is written, because Bullet declares that field
    // mutable.
    btScalar deltaImpulse = c.m_rhs - btScalar(c.m_appliedImpulse) * c.m_cfm;
    const btScalar deltaVel1Dotn = Dot(c.m_contactNormal1, bodyA.m_deltaLinearVelocity) +
                                   Dot(c.m_relpos1CrossNormal, bodyA.m_deltaAngularVelocity);
    const btScalar deltaVel2Dotn = Dot(c.m_contactNormal2, bodyB.m_deltaLinearVelocity) +
                                   Dot(c.m_relpos2CrossNormal, bodyB.m_deltaAngularVelocity);
    deltaImpulse -= deltaVel1Dotn * c.m_jacDiagABInv;
    // Stays a second subtraction; adding the two velocity terms first would round differently.
    deltaImpulse -= deltaVel2Dotn * c.m_jacDiagABInv;
    const btScalar sum = btScalar(c.m_appliedImpulse) + deltaImpulse;
    // The limits bind the accumulated impulse, not this step's change, so a later iteration can
    // take back what an earlier one gave. With 2 applied, a lower limit of 0 and a change of -3,
    // the sum is -1; the change becomes -2 and the total 0.
    if (sum < c.m_lowerLimit) {
        deltaImpulse = c.m_lowerLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_lowerLimit;
    } else if (!kLower && sum > c.m_upperLimit) {
        deltaImpulse = c.m_upperLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_upperLimit;
    } else {
        c.m_appliedImpulse = sum;
    }
    Apply<kUnit>(bodyA, bodyA.m_deltaLinearVelocity, bodyA.m_deltaAngularVelocity, c.m_contactNormal1, c.m_angularComponentA,
                 deltaImpulse);
    Apply<kUnit>(bodyB, bodyB.m_deltaLinearVelocity, bodyB.m_deltaAngularVelocity, c.m_contactNormal2, c.m_angularComponentB,
                 deltaImpulse);
    return static_cast<btScalar>(deltaImpulse * scale);
}

// Same scheme as Row with a lower limit only, but on the push and turn velocities and their own
// accumulated impulse, so penetration recovery stays apart from the velocity changes that Row
// solves. A row with nothing to recover touches neither body and is not counted.
template <bool kUnit>
inline btScalar RowSplitPenetration(btSolverBody& bodyA, btSolverBody& bodyB, const btSolverConstraint& c, double scale) {
    btScalar deltaImpulse = 0.f;
    if (c.m_rhsPenetration) {
        gNumSplitImpulseRecoveries++;
        deltaImpulse = c.m_rhsPenetration - btScalar(c.m_appliedPushImpulse) * c.m_cfm;
        const btScalar deltaVel1Dotn = Dot(c.m_contactNormal1, bodyA.m_pushVelocity) + Dot(c.m_relpos1CrossNormal, bodyA.m_turnVelocity);
        const btScalar deltaVel2Dotn = Dot(c.m_contactNormal2, bodyB.m_pushVelocity) + Dot(c.m_relpos2CrossNormal, bodyB.m_turnVelocity);
        deltaImpulse -= deltaVel1Dotn * c.m_jacDiagABInv;
        deltaImpulse -= deltaVel2Dotn * c.m_jacDiagABInv;
        const btScalar sum = btScalar(c.m_appliedPushImpulse) + deltaImpulse;
        if (sum < c.m_lowerLimit) {
            deltaImpulse = c.m_lowerLimit - c.m_appliedPushImpulse;
            c.m_appliedPushImpulse = c.m_lowerLimit;
        } else {
            c.m_appliedPushImpulse = sum;
        }
        Apply<kUnit>(bodyA, bodyA.m_pushVelocity, bodyA.m_turnVelocity, c.m_contactNormal1, c.m_angularComponentA, deltaImpulse);
        Apply<kUnit>(bodyB, bodyB.m_pushVelocity, bodyB.m_turnVelocity, c.m_contactNormal2, c.m_angularComponentB, deltaImpulse);
    }
    return static_cast<btScalar>(deltaImpulse * scale);
}

// Tests the half-open range [begin, end) for exact equality; a factor merely close to 1 must fail,
// since leaving out its multiplication would change bits. An empty range returns true without
// reading the pointer, so null is allowed then.
bool UnitFactors(const btSolverBody* bodies, int begin, int end) {
    const btVector3 one(1, 1, 1);
    for (int i = begin; i < end; ++i)
        if (!(bodies[i].m_linearFactor == one) || !(bodies[i].m_angularFactor == one)) return false;
    return true;
}

}  // namespace

// Remembers the split-impulse row the base constructor chose, so that ScalarRows can later notice
// a replacement.
Solver::Solver() : scalarSplit_(m_resolveSplitPenetrationImpulse) {}

// All three row functions must match. Replacing just one sends both the velocity iterations and
// the split-impulse pass back to Bullet, so a custom row is never bypassed.
bool Solver::ScalarRows() const {
    auto* self = const_cast<Solver*>(this);  // Bullet's getters are not const
    return m_resolveSingleConstraintRowGeneric == self->getScalarConstraintRowSolverGeneric() &&
           m_resolveSingleConstraintRowLowerLimit == self->getScalarConstraintRowSolverLowerLimit() &&
           m_resolveSplitPenetrationImpulse == scalarSplit_;
}

btScalar Solver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                              int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                              const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    // Must run before the lines below, which read the pools it fills. Flag, body count and scales
    // are rebuilt for each group, because the pools' sizes and contents differ from one group to
    // the next.
    const btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    unitBodies_ = m_tmpSolverBodyPool.size();
    unit_ = UnitFactors(unitBodies_ ? &m_tmpSolverBodyPool[0] : nullptr, 0, unitBodies_);
    Scales(m_tmpSolverNonContactConstraintPool, jointScale_);
    Scales(m_tmpSolverContactConstraintPool, contactScale_);
    Scales(m_tmpSolverContactFrictionConstraintPool, frictionScale_);
    Scales(m_tmpSolverContactRollingFrictionConstraintPool, rollingScale_);
    return r;
}

void Solver::Scales(const btConstraintArray& rows, btAlignedObjectArray<double>& scales) {
    scales.resizeNoInitialize(rows.size());
    // The literal is a double, so the quotient keeps double precision until a row narrows its
    // residual. For m_jacDiagABInv = 0.25 the scale is 4, and an impulse change of 0.5 gives a
    // residual of 2. Entries follow pool order, not solving order, so look them up by the row's
    // pool index.
    for (int i = 0; i < rows.size(); ++i) scales[i] = 1. / rows[i].m_jacDiagABInv;
}

btScalar Solver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                      btPersistentManifold** manifolds, int numManifolds, btTypedConstraint** constraints,
                                      int numConstraints, const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    // Iterate follows the order arrays but never shuffles them, so the randomised mode has to go
    // to the base class.
    if ((info.m_solverMode & SOLVER_RANDMIZE_ORDER) || !ScalarRows())
        return btSequentialImpulseConstraintSolver::solveSingleIteration(iteration, bodies, numBodies, manifolds, numManifolds,
                                                                         constraints, numConstraints, info, debugDrawer);
    // Choosing the template here keeps the unit-factor test out of the row loops.
    return unit_ ? Iterate<true>(iteration, constraints, numConstraints, info)
                 : Iterate<false>(iteration, constraints, numConstraints, info);
}

// Bullet's solveSingleIteration with its rows in line (see the class comment).
template <bool kUnit>
btScalar Solver::Iterate(int iteration, btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) {
    btScalar leastSquaresResidual = 0.f;
    // Valid for the joint rows only: getOrInitSolverBody below can add bodies and move the pool's
    // storage, which is why SolveContacts fetches its own pointer.
    btSolverBody* pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;

    // Joint rows.
    const int numNonContact = m_tmpSolverNonContactConstraintPool.size();
    for (int j = 0; j < numNonContact; j++) {
        btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_orderNonContactConstraintPool[j]];
        // A joint can ask for its own iteration count. With 10 iterations for the group and 20 for
        // a joint, passes 10 to 19 solve just that joint's rows and leave at the check after this
        // loop.
        if (iteration < c.m_overrideNumSolverIterations) {
            const btScalar residual = Row<kUnit, false>(pool[c.m_solverBodyIdA], pool[c.m_solverBodyIdB], c,
                                                        jointScale_[m_orderNonContactConstraintPool[j]]);
            leastSquaresResidual = btMax(leastSquaresResidual, residual * residual);
        }
    }
    if (iteration >= info.m_numIterations) return leastSquaresResidual;

    for (int j = 0; j < numConstraints; j++) {
        if (constraints[j]->isEnabled()) {
            // Both ids are fetched before a reference into the pool is taken, since the second
            // call may grow the pool and leave earlier references dangling.
            const int bodyAid = getOrInitSolverBody(constraints[j]->getRigidBodyA(), info.m_timeStep);
            const int bodyBid = getOrInitSolverBody(constraints[j]->getRigidBodyB(), info.m_timeStep);
            constraints[j]->solveConstraintObsolete(m_tmpSolverBodyPool[bodyAid], m_tmpSolverBodyPool[bodyBid], info.m_timeStep);
        }
    }
    if (m_tmpSolverBodyPool.size() != unitBodies_) {
        // Bodies joined the pool just now: the rest of this group follows their factors.
        const bool unit = unit_ && UnitFactors(&m_tmpSolverBodyPool[0], unitBodies_, m_tmpSolverBodyPool.size());
        unitBodies_ = m_tmpSolverBodyPool.size();
        unit_ = unit;
        // Contacts of this same pass may already involve a body with other factors, so they switch
        // to the general form at once. No switch is needed the other way, as the general form is
        // also right for factors of 1.
        if (kUnit && !unit) return SolveContacts<false>(leastSquaresResidual, info);
    }
    return SolveContacts<kUnit>(leastSquaresResidual, info);
}

// Solves contacts, then the friction that depends on them, either contact by contact or in two
// full sweeps. A friction row's limits come from its contact's accumulated impulse, so the contact
// must be solved first in both layouts.
template <bool kUnit>
btScalar Solver::SolveContacts(btScalar leastSquaresResidual, const btContactSolverInfo& info) {
    btSolverBody* pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;
    const int numContacts = m_tmpSolverContactConstraintPool.size();
    if (info.m_solverMode & SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS) {
        const int multiplier = (info.m_solverMode & SOLVER_USE_2_FRICTION_DIRECTIONS) ? 2 : 1;
        for (int c = 0; c < numContacts; c++) {
            const int row = m_orderTmpConstraintPool[c];
            const btSolverConstraint& contact = m_tmpSolverContactConstraintPool[row];
            const btScalar residual =
                Row<kUnit, true>(pool[contact.m_solverBodyIdA], pool[contact.m_solverBodyIdB], contact, contactScale_[row]);
            leastSquaresResidual = btMax(leastSquaresResidual, residual * residual);
            // Read after Row has updated it, so friction uses this iteration's contact impulse.
            const btScalar totalImpulse = contact.m_appliedImpulse;
            for (int k = 0; k < multiplier; ++k) {
                // The order array holds each contact's friction rows side by side: with two
                // directions, the contact at position 3 uses entries 6 and 7. The value found
                // there is the pool index, which also selects the scale.
                const int frictionRow = m_orderFrictionConstraintPool[c * multiplier + k];
                btSolverConstraint& friction = m_tmpSolverContactFrictionConstraintPool[frictionRow];
                if (totalImpulse > btScalar(0)) {
                    // Coulomb limit: friction 0.5 under a contact impulse of 4 allows -2 to 2.
                    // Without a positive contact impulse the row is skipped and keeps its earlier
                    // limits.
                    friction.m_lowerLimit = -(friction.m_friction * totalImpulse);
                    friction.m_upperLimit = friction.m_friction * totalImpulse;
                    const btScalar r = Row<kUnit, false>(pool[friction.m_solverBodyIdA], pool[friction.m_solverBodyIdB], friction,
                                                         frictionScale_[frictionRow]);
                    leastSquaresResidual = btMax(leastSquaresResidual, r * r);
                }
            }
        }
    } else {
        for (int j = 0; j < numContacts; j++) {
            const int row = m_orderTmpConstraintPool[j];
            const btSolverConstraint& contact = m_tmpSolverContactConstraintPool[row];
            const btScalar residual =
                Row<kUnit, true>(pool[contact.m_solverBodyIdA], pool[contact.m_solverBodyIdB], contact, contactScale_[row]);
            leastSquaresResidual = btMax(leastSquaresResidual, residual * residual);
        }
        const int numFriction = m_tmpSolverContactFrictionConstraintPool.size();
        for (int j = 0; j < numFriction; j++) {
            const int row = m_orderFrictionConstraintPool[j];
            btSolverConstraint& friction = m_tmpSolverContactFrictionConstraintPool[row];
            // m_frictionIndex is the contact's index in the contact pool, so it is used directly
            // and not through the order array.
            const btScalar totalImpulse = m_tmpSolverContactConstraintPool[friction.m_frictionIndex].m_appliedImpulse;
            if (totalImpulse > btScalar(0)) {
                friction.m_lowerLimit = -(friction.m_friction * totalImpulse);
                friction.m_upperLimit = friction.m_friction * totalImpulse;
                const btScalar residual =
                    Row<kUnit, false>(pool[friction.m_solverBodyIdA], pool[friction.m_solverBodyIdB], friction, frictionScale_[row]);
                leastSquaresResidual = btMax(leastSquaresResidual, residual * residual);
            }
        }
    }

    const int numRolling = m_tmpSolverContactRollingFrictionConstraintPool.size();
    for (int j = 0; j < numRolling; j++) {
        // Rolling rows are taken in pool order, so j serves for both the row and its scale.
        btSolverConstraint& rolling = m_tmpSolverContactRollingFrictionConstraintPool[j];
        const btScalar totalImpulse = m_tmpSolverContactConstraintPool[rolling.m_frictionIndex].m_appliedImpulse;
        if (totalImpulse > btScalar(0)) {
            btScalar magnitude = rolling.m_friction * totalImpulse;
            // Caps the limit at the coefficient itself: with 0.3, a contact impulse of 0.5 allows
            // 0.15, while an impulse of 4 would give 1.2 and is held at 0.3.
            if (magnitude > rolling.m_friction) magnitude = rolling.m_friction;
            rolling.m_lowerLimit = -magnitude;
            rolling.m_upperLimit = magnitude;
            const btScalar residual =
                Row<kUnit, false>(pool[rolling.m_solverBodyIdA], pool[rolling.m_solverBodyIdB], rolling, rollingScale_[j]);
            leastSquaresResidual = btMax(leastSquaresResidual, residual * residual);
        }
    }
    return leastSquaresResidual;
}

// Bullet's split-impulse pass with its row in line.
void Solver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                           btPersistentManifold** manifolds, int numManifolds,
                                                           btTypedConstraint** constraints, int numConstraints,
                                                           const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    // The same fallback as in solveSingleIteration, so one group does not mix inlined rows with
    // replaced ones.
    if (!ScalarRows()) {
        btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
        return;
    }
    if (unit_)
        SplitImpulse<true>(info);
    else
        SplitImpulse<false>(info);
}

// Repeats the penetration rows over the contacts until the largest squared residual of a pass is
// within the threshold or the iterations run out. It relies on the unit flag and contact scales
// from set-up, and shares the contacts' order array with the velocity iterations.
template <bool kUnit>
void Solver::SplitImpulse(const btContactSolverInfo& info) {
    if (!info.m_splitImpulse) return;
    btSolverBody* pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;
    const int numContacts = m_tmpSolverContactConstraintPool.size();
    for (int iteration = 0; iteration < info.m_numIterations; iteration++) {
        // Starts from zero in each pass, so the stopping test judges the latest pass alone.
        btScalar leastSquaresResidual = 0.f;
        for (int j = 0; j < numContacts; j++) {
            const int row = m_orderTmpConstraintPool[j];
            const btSolverConstraint& c = m_tmpSolverContactConstraintPool[row];
            const btScalar residual =
                RowSplitPenetration<kUnit>(pool[c.m_solverBodyIdA], pool[c.m_solverBodyIdB], c, contactScale_[row]);
            leastSquaresResidual = btMax(leastSquaresResidual, residual * residual);
        }
        if (leastSquaresResidual <= info.m_leastSquaresResidualThreshold || iteration >= (info.m_numIterations - 1)) break;
    }
}

}  // namespace cy::detail
