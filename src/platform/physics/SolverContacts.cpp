// The solver's set-up of bodies and contacts: Bullet's convertBodies and convertContact with
// their per-body and per-row functions in line.

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "platform/physics/Solver.h"

namespace cy::detail {

// Bullet's getOrInitSolverBody (as built, without BT_THREADSAFE): nearly every call finds the
// body in the pool already.
inline int Solver::SolverBodyId(btCollisionObject& body, btScalar timeStep) {
    // The companion id is the body's index in the solver body pool, or -1 while it has none. A
    // body that maps to the shared fixed slot keeps -1 and goes through NewSolverBody on each
    // call.
    const int id = body.getCompanionId();
    return id >= 0 ? id : NewSolverBody(body, timeStep);
}

// The rest of it. Bullet's expand() copies a default-made solver body into the new slot before
// initSolverBody sets every member of it: the copy is left out.
int Solver::NewSolverBody(btCollisionObject& body, btScalar timeStep) {
    btRigidBody* rb = btRigidBody::upcast(&body);
    // A kinematic body has no inverse mass but gets a slot of its own, because its velocity must
    // count in the contact rows.
    if (rb && (rb->getInvMass() || rb->isKinematicObject())) {
        // The size is read before the pool grows, so it is the index of the new slot: with 5
        // bodies in the pool the new one is number 5.
        const int id = m_tmpSolverBodyPool.size();
        initSolverBody(&m_tmpSolverBodyPool.expandNonInitializing(), &body, timeStep);
        body.setCompanionId(id);
        return id;
    }
    // Everything else shares one solver body, made the first time it is needed. The index goes
    // into m_fixedBodyId, not into the object's companion id.
    if (m_fixedBodyId < 0) {
        m_fixedBodyId = m_tmpSolverBodyPool.size();
        // With no body given, the slot's m_originalBody is null, which is what SetupContact and
        // SetupFriction test to leave that side's terms at zero.
        initSolverBody(&m_tmpSolverBodyPool.expandNonInitializing(), nullptr, timeStep);
    }
    return m_fixedBodyId;
}

// Bullet's convertBodies with its body set-up through the above.
void Solver::convertBodies(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) {
    // All ids are cleared before the first slot is handed out: an id left from an earlier solve
    // would pass for a valid index into the emptied pool.
    for (int i = 0; i < numBodies; i++) bodies[i]->setCompanionId(-1);
    // One slot for each listed body and one for the shared fixed body, so 10 bodies reserve 11.
    m_tmpSolverBodyPool.reserve(numBodies + 1);
    m_tmpSolverBodyPool.resizeNoInitialize(0);  // Bullet's resize(0): solver bodies need no destructor
    for (int i = 0; i < numBodies; i++) {
        const int bodyId = SolverBodyId(*bodies[i], info.m_timeStep);
        btRigidBody* body = btRigidBody::upcast(bodies[i]);
        // Objects without mass still got their slot above; only the gyroscopic terms are skipped
        // for them.
        if (!body || !body->getInvMass()) continue;
        btSolverBody& solverBody = m_tmpSolverBodyPool[bodyId];
        btVector3 gyroForce(0, 0, 0);
        // The three flags are tested separately, not as alternatives, so a body with several set
        // gets the sum of their terms.
        if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT) {
            gyroForce = body->computeGyroscopicForceExplicit(info.m_maxGyroscopicForce);
            // The explicit function gives a torque, so inverse inertia and time step turn it into
            // a change of angular velocity. The two implicit results below are added as they come.
            solverBody.m_externalTorqueImpulse -= gyroForce * body->getInvInertiaTensorWorld() * info.m_timeStep;
        }
        if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD) {
            gyroForce = body->computeGyroscopicImpulseImplicit_World(info.m_timeStep);
            solverBody.m_externalTorqueImpulse += gyroForce;
        }
        if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY) {
            gyroForce = body->computeGyroscopicImpulseImplicit_Body(info.m_timeStep);
            solverBody.m_externalTorqueImpulse += gyroForce;
        }
    }
}

// Rows are appended in manifold order. The solver works through rows one after another, so a
// different order here can change the simulated result.
void Solver::convertContacts(btPersistentManifold** manifolds, int numManifolds, const btContactSolverInfo& info) {
    for (int i = 0; i < numManifolds; i++) ConvertContact(manifolds[i], info);
}

// Bullet's convertContact, statement for statement; rolling friction and anisotropic friction
// (no body of ours has either) go through Bullet's own functions.
void Solver::ConvertContact(btPersistentManifold* manifold, const btContactSolverInfo& info) {
    auto* colObj0 = const_cast<btCollisionObject*>(manifold->getBody0());
    auto* colObj1 = const_cast<btCollisionObject*>(manifold->getBody1());
    // Both ids are looked up before either pointer is taken: SolverBodyId may append to the pool,
    // and a growing pool can move its elements.
    const int idA = SolverBodyId(*colObj0, info.m_timeStep);
    const int idB = SolverBodyId(*colObj1, info.m_timeStep);
    btSolverBody* bodyA = &m_tmpSolverBodyPool[idA];
    btSolverBody* bodyB = &m_tmpSolverBodyPool[idB];
    // No response between two bodies that cannot move.
    if (bodyA->m_invMass.fuzzyZero() && bodyB->m_invMass.fuzzyZero()) return;
    const bool anisotropic = colObj0->hasAnisotropicFriction(btCollisionObject::CF_ANISOTROPIC_FRICTION) ||
                             colObj1->hasAnisotropicFriction(btCollisionObject::CF_ANISOTROPIC_FRICTION);
    // In this mode a contact owns two neighbouring friction rows, the second at m_frictionIndex +
    // 1.
    const bool twoDirections = (info.m_solverMode & SOLVER_USE_2_FRICTION_DIRECTIONS) != 0;
    const int numContacts = manifold->getNumContacts();
    for (int j = 0; j < numContacts; j++) {
        // Held by reference because the friction directions and flags set below are stored in the
        // manifold's point.
        btManifoldPoint& cp = manifold->getContactPoint(j);
        // The negated <= also skips a point whose distance is NaN; a plain > would let it through.
        if (!(cp.getDistance() <= manifold->getContactProcessingThreshold())) continue;

        // Despite its name this is the index of the contact row about to be added. The friction
        // rows store it to find the normal impulse that bounds them.
        const int frictionIndex = m_tmpSolverContactConstraintPool.size();
        // The slot is not initialized, so each field the solver reads has to be set. The reference
        // is used to the end of the loop body, so nothing in between may append to this pool.
        btSolverConstraint& contact = m_tmpSolverContactConstraintPool.expandNonInitializing();
        contact.m_solverBodyIdA = idA;
        contact.m_solverBodyIdB = idB;
        // Bullet writes the solved impulse back through this pointer, which is where the next
        // step's warm start gets it, so the point must stay in place during the solve.
        contact.m_originalContactPoint = &cp;

        const btVector3 relPos1 = cp.getPositionWorldOnA() - colObj0->getWorldTransform().getOrigin();
        const btVector3 relPos2 = cp.getPositionWorldOnB() - colObj1->getWorldTransform().getOrigin();
        btVector3 vel1, vel2;
        // NoDelta leaves out the velocity changes gathered so far, so the warm starts of earlier
        // contacts do not turn this contact's friction direction.
        bodyA->getVelocityInLocalPointNoDelta(relPos1, vel1);
        bodyB->getVelocityInLocalPointNoDelta(relPos2, vel2);
        const btVector3 vel = vel1 - vel2;
        // The velocity is A's relative to B and the normal points towards A, so approach is
        // negative: A falling at 3 onto a floor with an upward normal gives -3.
        const btScalar relVel = cp.m_normalWorldOnB.dot(vel);

        const btScalar relaxation = info.m_sor;
        SetupContact(contact, *bodyA, *bodyB, cp, info, relPos1, relPos2);
        // Taken before the friction rows are appended, so it names the first of them: with 6 rows
        // in the pool this contact gets row 6, and row 7 as well with two directions.
        contact.m_frictionIndex = m_tmpSolverContactFrictionConstraintPool.size();

        // One row resists spinning about the normal, and up to two resist rolling about the
        // tangent axes.
        if (cp.m_combinedRollingFriction > 0.f) {
            addTorsionalFrictionConstraint(cp.m_normalWorldOnB, idA, idB, frictionIndex, cp, cp.m_combinedSpinningFriction, relPos1,
                                           relPos2, colObj0, colObj1, relaxation);
            btVector3 axis0, axis1;
            btPlaneSpace1(cp.m_normalWorldOnB, axis0, axis1);
            axis0.normalize();
            axis1.normalize();
            applyAnisotropicFriction(colObj0, axis0, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            applyAnisotropicFriction(colObj1, axis0, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            applyAnisotropicFriction(colObj0, axis1, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            applyAnisotropicFriction(colObj1, axis1, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            // The anisotropic scaling above can shrink an axis to almost nothing, and a row along
            // it would have no usable direction.
            if (axis0.length() > 0.001)
                addTorsionalFrictionConstraint(axis0, idA, idB, frictionIndex, cp, cp.m_combinedRollingFriction, relPos1, relPos2,
                                               colObj0, colObj1, relaxation);
            if (axis1.length() > 0.001)
                addTorsionalFrictionConstraint(axis1, idA, idB, frictionIndex, cp, cp.m_combinedRollingFriction, relPos1, relPos2,
                                               colObj0, colObj1, relaxation);
        }

        // Scales the direction in place after it was normalized, so it may no longer have unit
        // length when its row is built.
        auto anisotropicFriction = [&](btVector3& direction) {
            if (!anisotropic) return;
            applyAnisotropicFriction(colObj0, direction, btCollisionObject::CF_ANISOTROPIC_FRICTION);
            applyAnisotropicFriction(colObj1, direction, btCollisionObject::CF_ANISOTROPIC_FRICTION);
        };
        // Appends one row per call and links it to the contact row. The row reference must not
        // outlive the call, since the next append can move the pool.
        auto friction = [&](const btVector3& axis, btScalar desiredVelocity, btScalar cfmSlip) {
            btSolverConstraint& row = m_tmpSolverContactFrictionConstraintPool.expandNonInitializing();
            row.m_frictionIndex = frictionIndex;
            SetupFriction(row, axis, idA, idB, *bodyA, *bodyB, cp, relPos1, relPos2, relaxation, info, desiredVelocity, cfmSlip);
        };
        // Stored directions are reused only if the mode allows caching and this point is marked as
        // having them; otherwise they are worked out again.
        if (!(info.m_solverMode & SOLVER_ENABLE_FRICTION_DIRECTION_CACHING) ||
            !(cp.m_contactPointFlags & BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED)) {
            // Removes the normal part of the velocity and leaves the sliding part: velocity (3,
            // -2, 0) with normal (0, 1, 0) has relVel -2, which leaves (3, 0, 0). Its squared
            // length 9 then scales it to (1, 0, 0).
            cp.m_lateralFrictionDir1 = vel - cp.m_normalWorldOnB * relVel;
            const btScalar latRelVel = cp.m_lateralFrictionDir1.length2();
            if (!(info.m_solverMode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION) && latRelVel > SIMD_EPSILON) {
                cp.m_lateralFrictionDir1 *= 1.f / btSqrt(latRelVel);
                anisotropicFriction(cp.m_lateralFrictionDir1);
                friction(cp.m_lateralFrictionDir1, 0.f, 0.f);
                if (twoDirections) {
                    // Perpendicular to both the sliding direction and the normal. It is normalized
                    // again because the first direction may have been scaled.
                    cp.m_lateralFrictionDir2 = cp.m_lateralFrictionDir1.cross(cp.m_normalWorldOnB);
                    cp.m_lateralFrictionDir2.normalize();
                    anisotropicFriction(cp.m_lateralFrictionDir2);
                    friction(cp.m_lateralFrictionDir2, 0.f, 0.f);
                }
            } else {
                // With too little sliding to give a direction, or with that choice switched off,
                // both tangents come from the normal alone.
                btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
                anisotropicFriction(cp.m_lateralFrictionDir1);
                friction(cp.m_lateralFrictionDir1, 0.f, 0.f);
                if (twoDirections) {
                    anisotropicFriction(cp.m_lateralFrictionDir2);
                    friction(cp.m_lateralFrictionDir2, 0.f, 0.f);
                }
                // Only directions that do not depend on velocity are marked for reuse; a sliding
                // direction would be out of date as soon as the motion turned.
                if (twoDirections && (info.m_solverMode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION))
                    cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
            }
        } else {
            // Stored directions go in unscaled, together with the point's own target velocities
            // and softness, where the computed ones use zero for both.
            friction(cp.m_lateralFrictionDir1, cp.m_contactMotion1, cp.m_frictionCFM);
            if (twoDirections) friction(cp.m_lateralFrictionDir2, cp.m_contactMotion2, cp.m_frictionCFM);
        }
        // Bullet's setFrictionConstraintImpulse.
        m_tmpSolverContactFrictionConstraintPool[contact.m_frictionIndex].m_appliedImpulse = 0.f;
        // The second row exists only with two directions; otherwise this index would be another
        // contact's row or lie past the end.
        if (twoDirections) m_tmpSolverContactFrictionConstraintPool[contact.m_frictionIndex + 1].m_appliedImpulse = 0.f;
    }
}

// Bullet's setupContactConstraint, expression for expression (relaxation is info.m_sor).
void Solver::SetupContact(btSolverConstraint& c, btSolverBody& bodyA, btSolverBody& bodyB, btManifoldPoint& cp,
                          const btContactSolverInfo& info, const btVector3& relPos1, const btVector3& relPos2) {
    // Null only for the shared fixed body. A kinematic body is present here with an inverse mass
    // of zero.
    btRigidBody* rb0 = bodyA.m_originalBody;
    btRigidBody* rb1 = bodyB.m_originalBody;
    const btScalar relaxation = info.m_sor;
    const btScalar invTimeStep = btScalar(1) / info.m_timeStep;

    btScalar cfm = info.m_globalCfm;
    btScalar erp = info.m_erp2;
    // Softness set on the point itself wins over its stiffness and damping, and whichever of the
    // two values is not set keeps the global one.
    if ((cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_CFM) || (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_ERP)) {
        if (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_CFM) cfm = cp.m_contactCFM;
        if (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_ERP) erp = cp.m_contactERP;
    } else if (cp.m_contactPointFlags & BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING) {
        // Turns a spring and damper into softness and error correction: step 0.01, stiffness 1000
        // and damping 10 give denom 20, cfm 0.05 and erp 0.5. The floor avoids dividing by zero
        // when both are zero.
        btScalar denom = (info.m_timeStep * cp.m_combinedContactStiffness1 + cp.m_combinedContactDamping1);
        if (denom < SIMD_EPSILON) denom = SIMD_EPSILON;
        cfm = btScalar(1) / denom;
        erp = (info.m_timeStep * cp.m_combinedContactStiffness1) / denom;
    }
    cfm *= invTimeStep;

    const btVector3 torqueAxis0 = relPos1.cross(cp.m_normalWorldOnB);
    const btVector3 torqueAxis1 = relPos2.cross(cp.m_normalWorldOnB);
    // The change of angular velocity per unit of impulse. B's axis is negated because its impulse
    // acts against the normal.
    c.m_angularComponentA = rb0 ? rb0->getInvInertiaTensorWorld() * torqueAxis0 * rb0->getAngularFactor() : btVector3(0, 0, 0);
    c.m_angularComponentB = rb1 ? rb1->getInvInertiaTensorWorld() * -torqueAxis1 * rb1->getAngularFactor() : btVector3(0, 0, 0);
    {
        btScalar denom0 = 0.f;
        btScalar denom1 = 0.f;
        if (rb0) denom0 = rb0->getInvMass() + cp.m_normalWorldOnB.dot(c.m_angularComponentA.cross(relPos1));
        if (rb1) denom1 = rb1->getInvMass() + cp.m_normalWorldOnB.dot((-c.m_angularComponentB).cross(relPos2));
        // The inverse of the velocity change per unit of impulse: two bodies of inverse mass 1 hit
        // through their centres give 1 / 2 at relaxation 1 and cfm 0. ConvertContact's early
        // return keeps both masses from being zero here.
        c.m_jacDiagABInv = relaxation / (denom0 + denom1 + cfm);
    }
    if (rb0) {
        c.m_contactNormal1 = cp.m_normalWorldOnB;
        c.m_relpos1CrossNormal = torqueAxis0;
    } else {
        c.m_contactNormal1.setZero();
        c.m_relpos1CrossNormal.setZero();
    }
    if (rb1) {
        c.m_contactNormal2 = -cp.m_normalWorldOnB;
        c.m_relpos2CrossNormal = -torqueAxis1;
    } else {
        c.m_contactNormal2.setZero();
        c.m_relpos2CrossNormal.setZero();
    }

    btScalar restitution = 0.f;
    // Positive means a gap and negative an overlap, whatever the name suggests.
    const btScalar penetration = cp.getDistance() + info.m_linearSlop;
    {
        // These velocities come from the rigid bodies, without this step's external impulses, so
        // one step of gravity on a resting body does not count as an impact.
        const btVector3 vel1 = rb0 ? rb0->getVelocityInLocalPoint(relPos1) : btVector3(0, 0, 0);
        const btVector3 vel2 = rb1 ? rb1->getVelocityInLocalPoint(relPos2) : btVector3(0, 0, 0);
        const btVector3 vel = vel1 - vel2;
        const btScalar relVel = cp.m_normalWorldOnB.dot(vel);
        c.m_friction = cp.m_combinedFriction;
        // Bullet's restitutionCurve.
        restitution = btFabs(relVel) < info.m_restitutionVelocityThreshold ? btScalar(0.) : cp.m_combinedRestitution * -relVel;
        // Separating bodies must not get a negative bounce: with restitution 0.5 a relVel of -4
        // gives 2, while +4 gives -2 and is cut to 0.
        if (restitution <= btScalar(0.)) restitution = 0.f;
    }

    // Warm starting (Bullet's internalApplyImpulse on each body).
    if (info.m_solverMode & SOLVER_USE_WARMSTARTING) {
        // Starts from the impulse stored on the point, scaled down by the factor, and applies it
        // to the bodies at once so that their delta velocities agree with m_appliedImpulse.
        c.m_appliedImpulse = cp.m_appliedImpulse * info.m_warmstartingFactor;
        if (rb0) {
            const btVector3 linear = c.m_contactNormal1 * bodyA.internalGetInvMass();
            const btScalar impulse = c.m_appliedImpulse;
            bodyA.m_deltaLinearVelocity += linear * impulse * bodyA.m_linearFactor;
            bodyA.m_deltaAngularVelocity += c.m_angularComponentA * (impulse * bodyA.m_angularFactor);
        }
        if (rb1) {
            // The two minus signs cancel out: m_contactNormal2 is already the negated normal, so B
            // is pushed away from A.
            const btVector3 linear = -c.m_contactNormal2 * bodyB.internalGetInvMass();
            const btScalar impulse = -(btScalar)c.m_appliedImpulse;
            bodyB.m_deltaLinearVelocity += linear * impulse * bodyB.m_linearFactor;
            bodyB.m_deltaAngularVelocity += -c.m_angularComponentB * (impulse * bodyB.m_angularFactor);
        }
    } else {
        c.m_appliedImpulse = 0.f;
    }
    c.m_appliedPushImpulse = 0.f;

    {
        // A side without a body is the pool's fixed body: its rows (set to zero above) and its
        // velocities are all +0, so Bullet's sum of products there is +0.
        const btScalar vel1Dotn = rb0 ? c.m_contactNormal1.dot(bodyA.m_linearVelocity + bodyA.m_externalForceImpulse) +
                                            c.m_relpos1CrossNormal.dot(bodyA.m_angularVelocity + bodyA.m_externalTorqueImpulse)
                                      : btScalar(0);
        const btScalar vel2Dotn = rb1 ? c.m_contactNormal2.dot(bodyB.m_linearVelocity + bodyB.m_externalForceImpulse) +
                                            c.m_relpos2CrossNormal.dot(bodyB.m_angularVelocity + bodyB.m_externalTorqueImpulse)
                                      : btScalar(0);
        // B's row holds the negated normal, so the sum is the relative velocity along the normal,
        // here with this step's external impulses included.
        const btScalar relVel = vel1Dotn + vel2Dotn;

        btScalar positionalError = 0.f;
        btScalar velocityError = restitution - relVel;
        // A gap may close within the step: approach at 3, gap 0.01 and step 0.01 leave an error of
        // 3 - 1 = 2, so the bodies still close at 1 and just touch. An overlap of 0.02 with erp
        // 0.2 asks for a separating speed of 0.4 instead.
        if (penetration > 0) {
            positionalError = 0;
            velocityError -= penetration * invTimeStep;
        } else {
            positionalError = -penetration * erp * invTimeStep;
        }
        const btScalar penetrationImpulse = positionalError * c.m_jacDiagABInv;
        const btScalar velocityImpulse = velocityError * c.m_jacDiagABInv;
        // With split impulse, an overlap at or beyond the threshold is corrected through the
        // separate push impulse, so pushing the bodies apart adds nothing to their real velocity.
        if (!info.m_splitImpulse || (penetration > info.m_splitImpulsePenetrationThreshold)) {
            c.m_rhs = penetrationImpulse + velocityImpulse;
            c.m_rhsPenetration = 0.f;
        } else {
            c.m_rhs = velocityImpulse;
            c.m_rhsPenetration = penetrationImpulse;
        }
        c.m_cfm = cfm * c.m_jacDiagABInv;
        // A contact can push but never pull, hence the lower limit of zero.
        c.m_lowerLimit = 0;
        c.m_upperLimit = 1e10f;
    }
}

// Bullet's setupFrictionConstraint, expression for expression.
void Solver::SetupFriction(btSolverConstraint& c, const btVector3& normalAxis, int idA, int idB, const btSolverBody& bodyA,
                           const btSolverBody& bodyB, const btManifoldPoint& cp, const btVector3& relPos1, const btVector3& relPos2,
                           btScalar relaxation, const btContactSolverInfo& info, btScalar desiredVelocity, btScalar cfmSlip) {
    btRigidBody* body0 = bodyA.m_originalBody;
    btRigidBody* body1 = bodyB.m_originalBody;
    c.m_solverBodyIdA = idA;
    c.m_solverBodyIdB = idB;
    c.m_friction = cp.m_combinedFriction;
    c.m_originalContactPoint = nullptr;
    c.m_appliedImpulse = 0.f;
    c.m_appliedPushImpulse = 0.f;

    if (body0) {
        c.m_contactNormal1 = normalAxis;
        const btVector3 torqueAxis = relPos1.cross(c.m_contactNormal1);
        c.m_relpos1CrossNormal = torqueAxis;
        c.m_angularComponentA = body0->getInvInertiaTensorWorld() * torqueAxis * body0->getAngularFactor();
    } else {
        c.m_contactNormal1.setZero();
        c.m_relpos1CrossNormal.setZero();
        c.m_angularComponentA.setZero();
    }
    if (body1) {
        c.m_contactNormal2 = -normalAxis;
        // The axis comes from the normal already negated, so no further minus is needed here,
        // unlike in SetupContact.
        const btVector3 torqueAxis = relPos2.cross(c.m_contactNormal2);
        c.m_relpos2CrossNormal = torqueAxis;
        c.m_angularComponentB = body1->getInvInertiaTensorWorld() * torqueAxis * body1->getAngularFactor();
    } else {
        c.m_contactNormal2.setZero();
        c.m_relpos2CrossNormal.setZero();
        c.m_angularComponentB.setZero();
    }
    {
        btScalar denom0 = 0.f;
        btScalar denom1 = 0.f;
        if (body0) denom0 = body0->getInvMass() + normalAxis.dot(c.m_angularComponentA.cross(relPos1));
        if (body1) denom1 = body1->getInvMass() + normalAxis.dot((-c.m_angularComponentB).cross(relPos2));
        // No softness enters the denominator here; cfmSlip goes into the row unscaled below.
        c.m_jacDiagABInv = relaxation / (denom0 + denom1);
    }
    {
        // Without a body Bullet dots zero rows with zero vectors: +0.
        const btScalar vel1Dotn = body0 ? c.m_contactNormal1.dot(bodyA.m_linearVelocity + bodyA.m_externalForceImpulse) +
                                              c.m_relpos1CrossNormal.dot(bodyA.m_angularVelocity)
                                        : btScalar(0);
        // Only the linear velocity includes this step's external impulse here; SetupContact adds
        // the torque impulse as well.
        const btScalar vel2Dotn = body1 ? c.m_contactNormal2.dot(bodyB.m_linearVelocity + bodyB.m_externalForceImpulse) +
                                              c.m_relpos2CrossNormal.dot(bodyB.m_angularVelocity)
                                        : btScalar(0);
        const btScalar relVel = vel1Dotn + vel2Dotn;
        // A desired velocity of zero asks for the sliding to stop; any other value drives the
        // surfaces past each other at that speed.
        const btScalar velocityError = desiredVelocity - relVel;
        const btScalar velocityImpulse = velocityError * c.m_jacDiagABInv;
        btScalar penetrationImpulse = btScalar(0);
        // An anchored point also pulls back the drift along this axis: a drift of 0.01 with ERP
        // 0.2 and step 0.01 asks for -0.2.
        if (cp.m_contactPointFlags & BT_CONTACT_FLAG_FRICTION_ANCHOR) {
            const btScalar distance = (cp.getPositionWorldOnA() - cp.getPositionWorldOnB()).dot(normalAxis);
            const btScalar positionalError = -distance * info.m_frictionERP / info.m_timeStep;
            penetrationImpulse = positionalError * c.m_jacDiagABInv;
        }
        c.m_rhs = penetrationImpulse + velocityImpulse;
        c.m_rhsPenetration = 0.f;
        c.m_cfm = cfmSlip;
        // These limits hold for a normal impulse of 1. While iterating, the solver scales the
        // coefficient by the contact row's current impulse: friction 0.5 under an impulse of 10
        // allows up to 5 either way.
        c.m_lowerLimit = -c.m_friction;
        c.m_upperLimit = c.m_friction;
    }
}

}  // namespace cy::detail
