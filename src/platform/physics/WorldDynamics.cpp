#include "platform/physics/WorldDynamics.h"

#include "platform/physics/CompoundChildBoxes.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btConstraintSolver.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#ifdef BT_USE_OLD_DAMPING_METHOD
#error "WorldDynamics::ApplyDamping repeats Bullet's default damping, not its old method"
#endif

namespace cy::detail {

namespace {

bool SameBits(btScalar a, btScalar b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// btRigidBody keeps its "additional damping" switch private without a getter. An explicit
// template instantiation may name a private member, which is how this reads it: a body that
// has it on is damped by Bullet's own applyDamping.
template <bool btRigidBody::*Member>
struct AdditionalDampingAccess {
    friend bool btRigidBody::*AdditionalDamping() { return Member; }
};
bool btRigidBody::*AdditionalDamping();
template struct AdditionalDampingAccess<&btRigidBody::m_additionalDamping>;

// The island manager's manifolds of this step (those that need a response, gathered by its
// buildIslands) are private too: reached the same way.
using ManifoldArray = btAlignedObjectArray<btPersistentManifold*>;
template <ManifoldArray btSimulationIslandManager::*Member>
struct IslandManifoldsAccess {
    friend ManifoldArray btSimulationIslandManager::*IslandManifolds() { return Member; }
};
ManifoldArray btSimulationIslandManager::*IslandManifolds();
template struct IslandManifoldsAccess<&btSimulationIslandManager::m_islandmanifold>;

// Bullet's island of a constraint or manifold: its first object's, or its second's if the
// first is static.
int IslandOf(const btCollisionObject* a, const btCollisionObject* b) { return a->getIslandTag() >= 0 ? a->getIslandTag() : b->getIslandTag(); }
int IslandOf(const btTypedConstraint* c) { return IslandOf(&c->getRigidBodyA(), &c->getRigidBodyB()); }
int IslandOf(const btPersistentManifold* m) { return IslandOf(m->getBody0(), m->getBody1()); }

// The orders Bullet sorts them in, for its quickSort (the same comparisons give the same
// order, ties included).
struct ConstraintByIsland {
    bool operator()(const btTypedConstraint* l, const btTypedConstraint* r) const { return IslandOf(l) < IslandOf(r); }
};
struct ManifoldByIsland {
    bool operator()(const btPersistentManifold* l, const btPersistentManifold* r) const { return IslandOf(l) < IslandOf(r); }
};

// btTransformUtil::integrateTransform operation for operation, in line. The one change: the
// sine and cosine of the half angle come from one sincosf. Bullet's two arguments,
// 0.5 * angle * step and angle * step * 0.5, differ only by where the exact halving happens,
// so they are the same float (checked, and sinf/cosf otherwise); glibc's sincosf gives the
// bits of its sinf and cosf for every float input, in its FMA and its SSE2 variants alike
// (checked over all 2^32 inputs with glibc 2.36).
inline void Integrate(const btTransform& curTrans, const btVector3& linvel, const btVector3& angvel, btScalar timeStep,
                      btTransform& predictedTransform) {
    predictedTransform.setOrigin(curTrans.getOrigin() + linvel * timeStep);
    btVector3 axis;
    btScalar fAngle2 = angvel.length2();
    btScalar fAngle = 0;
    if (fAngle2 > SIMD_EPSILON) fAngle = btSqrt(fAngle2);
    if (fAngle * timeStep > ANGULAR_MOTION_THRESHOLD) fAngle = ANGULAR_MOTION_THRESHOLD / timeStep;
    const btScalar cosArg = fAngle * timeStep * btScalar(0.5);
    btScalar halfCos;
    if (fAngle < btScalar(0.001)) {
        axis = angvel * (btScalar(0.5) * timeStep - (timeStep * timeStep * timeStep) * (btScalar(0.020833333333)) * fAngle * fAngle);
        halfCos = btCos(cosArg);
    } else {
        const btScalar sinArg = btScalar(0.5) * fAngle * timeStep;
        btScalar halfSin;
        if (SameBits(sinArg, cosArg)) {
            sincosf(sinArg, &halfSin, &halfCos);
        } else {
            halfSin = btSin(sinArg);
            halfCos = btCos(cosArg);
        }
        axis = angvel * (halfSin / fAngle);
    }
    btQuaternion dorn(axis.x(), axis.y(), axis.z(), halfCos);
    btQuaternion orn0 = curTrans.getRotation();
    btQuaternion predictedOrn = dorn * orn0;
    predictedOrn.safeNormalize();
    if (predictedOrn.length2() > SIMD_EPSILON)
        predictedTransform.setRotation(predictedOrn);
    else
        predictedTransform.setBasis(curTrans.getBasis());
}

// The compound's own box is protected: read through a type derived from it.
struct CompoundShapeAccess : btCompoundShape {
    static const btVector3& LocalAabbMin(const btCompoundShape& s) { return s.*(&CompoundShapeAccess::m_localAabbMin); }
    static const btVector3& LocalAabbMax(const btCompoundShape& s) { return s.*(&CompoundShapeAccess::m_localAabbMax); }
};

// btCompoundShape::getAabb in two halves: the box around its children in its own frame
// (the same every call), then that box turned into a world box for one pose.
struct CompoundBox {
    btVector3 halfExtents, center;

    explicit CompoundBox(const btCompoundShape& shape) {
        const btVector3& localAabbMin = CompoundShapeAccess::LocalAabbMin(shape);
        const btVector3& localAabbMax = CompoundShapeAccess::LocalAabbMax(shape);
        halfExtents = btScalar(0.5) * (localAabbMax - localAabbMin);
        center = btScalar(0.5) * (localAabbMax + localAabbMin);
        if (!shape.getNumChildShapes()) {  // no children: a point, as Bullet makes it
            halfExtents.setValue(0, 0, 0);
            center.setValue(0, 0, 0);
        }
        const btScalar margin = shape.getMargin();
        halfExtents += btVector3(margin, margin, margin);
    }

    void Aabb(const btTransform& trans, btVector3& aabbMin, btVector3& aabbMax) const {
        btMatrix3x3 abs_b = trans.getBasis().absolute();
        btVector3 worldCenter = trans(center);
        btVector3 extent = halfExtents.dot3(abs_b[0], abs_b[1], abs_b[2]);
        aabbMin = worldCenter - extent;
        aabbMax = worldCenter + extent;
    }
};

}  // namespace

// Bodies that detect no collisions (flying debris) keep out of the broadphase's updates:
// their boxes would only be moved around the tree for pairs the filter then refuses.
// Every query filters them out by their empty group and mask as well.
void WorldDynamics::updateAabbs() {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (!o->isActive()) continue;
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (proxy && proxy->m_collisionFilterGroup == 0 && proxy->m_collisionFilterMask == 0) continue;
        UpdateAabb(*o);
    }
}

// btCollisionWorld::updateSingleAabb with a compound's box worked out once for both poses.
void WorldDynamics::UpdateAabb(btCollisionObject& colObj) {
    const btCollisionShape& shape = *colObj.getCollisionShape();
    const bool predicted = getDispatchInfo().m_useContinuous && colObj.getInternalType() == btCollisionObject::CO_RIGID_BODY &&
                           !colObj.isStaticOrKinematicObject();
    btVector3 minAabb, maxAabb, minAabb2, maxAabb2;
    if (typeid(shape) == typeid(btCompoundShape)) {  // not a type that may box itself otherwise
        const CompoundBox box(static_cast<const btCompoundShape&>(shape));
        box.Aabb(colObj.getWorldTransform(), minAabb, maxAabb);
        if (predicted) box.Aabb(colObj.getInterpolationWorldTransform(), minAabb2, maxAabb2);
    } else {
        shape.getAabb(colObj.getWorldTransform(), minAabb, maxAabb);
        if (predicted) shape.getAabb(colObj.getInterpolationWorldTransform(), minAabb2, maxAabb2);
    }
    // Widened for contact thresholds, and over the predicted pose too, as in Bullet.
    btVector3 contactThreshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    minAabb -= contactThreshold;
    maxAabb += contactThreshold;
    if (predicted) {
        minAabb2 -= contactThreshold;
        maxAabb2 += contactThreshold;
        minAabb.setMin(minAabb2);
        maxAabb.setMax(maxAabb2);
    }
    if (colObj.isStaticObject() || ((maxAabb - minAabb).length2() < btScalar(1e12)))
        m_broadphasePairCache->setAabb(colObj.getBroadphaseHandle(), minAabb, maxAabb, m_dispatcher1);
    else
        updateSingleAabb(&colObj);  // Bullet's own takes the body out of the simulation and reports it
}

// Bullet's pass: damp each moving body, then predict where it goes unhindered (the box
// updates widen each body's box to that pose).
void WorldDynamics::predictUnconstraintMotion(btScalar timeStep) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody& body = *m_nonStaticRigidBodies[i];
        if (body.isStaticOrKinematicObject()) continue;
        ApplyDamping(body, timeStep);
        Integrate(body.getWorldTransform(), body.getLinearVelocity(), body.getAngularVelocity(), timeStep,
                  body.getInterpolationWorldTransform());
    }
}

// btRigidBody::applyDamping: each velocity scaled by powf(1 - damping, step). powf is a pure
// function, so a factor computed for one body is the factor for every body with that damping.
// (The velocity setters also count a revision nobody reads.)
void WorldDynamics::ApplyDamping(btRigidBody& body, btScalar timeStep) {
    if (body.*AdditionalDamping()) {
        body.applyDamping(timeStep);
        return;
    }
    body.setLinearVelocity(body.getLinearVelocity() * DampingFactor(btScalar(1) - body.getLinearDamping(), timeStep));
    body.setAngularVelocity(body.getAngularVelocity() * DampingFactor(btScalar(1) - body.getAngularDamping(), timeStep));
}

btScalar WorldDynamics::DampingFactor(btScalar base, btScalar timeStep) {
    if (!SameBits(timeStep, powStep_)) {
        for (PowEntry& e : powCache_) e.used = false;
        powStep_ = timeStep;
    }
    for (const PowEntry& e : powCache_)
        if (e.used && SameBits(e.base, base)) return e.result;
    PowEntry& e = powCache_[powNext_];
    powNext_ = (powNext_ + 1) % powCache_.size();
    e = PowEntry{base, btPow(base, timeStep), true};
    return e.result;
}

// Bullet predicts every body's motion here to find the few that sweep for continuous
// collision; only convex bodies with a sweep threshold need it (a body that does not sweep
// keeps its hit fraction at 1 either way).
void WorldDynamics::createPredictiveContacts(btScalar timeStep) {
    releasePredictiveContacts();
    sweeping_.resize(0);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getCcdSquareMotionThreshold() == 0) continue;
        // Bullet sweeps only convex shapes: for any other (every compound) it predicts the
        // motion and drops it, and only the hit fraction is reset.
        if (body->getCollisionShape()->isConvex())
            sweeping_.push_back(body);
        else
            body->setHitFraction(1.f);
    }
    if (sweeping_.size() > 0) createPredictiveContactsInternal(&sweeping_[0], sweeping_.size(), timeStep);
}

// Bullet's integrateTransformsInternal body by body, in the same order. A convex body with a
// sweep threshold goes through Bullet's own code (its motion may be clamped by a sweep test
// against the bodies moved before it); any other body never takes that branch (Bullet sweeps
// convex shapes only), so it is integrated in line and moved to its new pose.
void WorldDynamics::integrateTransforms(btScalar timeStep) {
    if (m_applySpeculativeContactRestitution) {  // a pass of Bullet's after the integration
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        return;
    }
    const bool sweeps = getDispatchInfo().m_useContinuous;
    btTransform predicted;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody& body = *m_nonStaticRigidBodies[i];
        if (sweeps && body.getCcdSquareMotionThreshold() != 0 && body.getCollisionShape()->isConvex()) {
            integrateTransformsInternal(&m_nonStaticRigidBodies[i], 1, timeStep);
            continue;
        }
        body.setHitFraction(1.f);
        if (!body.isActive() || body.isStaticOrKinematicObject()) continue;
        Integrate(body.getWorldTransform(), body.getLinearVelocity(), body.getAngularVelocity(), timeStep, predicted);
        body.proceedToTransform(predicted);
    }
}

// Bullet's solveConstraints with its island manager's processIslands and its solver callback
// folded into one loop: the same islands (sleeping ones skipped), gathered into the same
// groups of bodies, manifolds and joints in the same order, handed to the solver at the
// same batch sizes. Bullet finds an island's joints by scanning all of them; both the joints
// and the islands are sorted by island, so one cursor finds the same ones. Other modes
// (unsplit islands, per-island solving, deterministic pair order) step in Bullet's code.
void WorldDynamics::solveConstraints(btContactSolverInfo& solverInfo) {
    btSimulationIslandManager& islands = *m_islandManager;
    if (!islands.getSplitIslands() || solverInfo.m_minimumSolverBatchSize <= 1 ||
        getDispatchInfo().m_deterministicOverlappingPairs) {
        btDiscreteDynamicsWorld::solveConstraints(solverInfo);
        return;
    }
    m_sortedConstraints.resize(m_constraints.size());
    for (int i = 0; i < m_constraints.size(); ++i) m_sortedConstraints[i] = m_constraints[i];
    m_sortedConstraints.quickSort(ConstraintByIsland());
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), m_dispatcher1->getNumManifolds());

    islands.buildIslands(m_dispatcher1, this);  // island sleep states, the manifolds to solve
    ManifoldArray& manifolds = islands.*IslandManifolds();
    manifolds.quickSort(ManifoldByIsland());
    const btUnionFind& unionFind = islands.getUnionFind();
    const int numElements = unionFind.getNumElements();
    const int numManifolds = manifolds.size();
    const int numConstraints = m_sortedConstraints.size();
    batchBodies_.resize(0);
    batchManifolds_.resize(0);
    batchConstraints_.resize(0);
    int manifold = 0;    // the first manifold not yet given to an island
    int constraint = 0;  // the first joint of an island not yet reached
    for (int start = 0, end = 0; start < numElements; start = end) {
        const int islandId = unionFind.getElement(start).m_id;
        bool sleeping = true;
        for (end = start; end < numElements && unionFind.getElement(end).m_id == islandId; ++end)
            if (m_collisionObjects[unionFind.getElement(end).m_sz]->isActive()) sleeping = false;
        // As in Bullet, an island's manifolds are only looked for at the first one not yet
        // taken (one that belongs to no island holds every later one back).
        int islandManifolds = 0;
        if (manifold < numManifolds && IslandOf(manifolds[manifold]) == islandId) {
            islandManifolds = 1;
            while (manifold + islandManifolds < numManifolds && IslandOf(manifolds[manifold + islandManifolds]) == islandId)
                ++islandManifolds;
        }
        if (!sleeping) {
            for (int e = start; e < end; ++e) batchBodies_.push_back(m_collisionObjects[unionFind.getElement(e).m_sz]);
            for (int k = 0; k < islandManifolds; ++k) batchManifolds_.push_back(manifolds[manifold + k]);
            while (constraint < numConstraints && IslandOf(m_sortedConstraints[constraint]) < islandId) ++constraint;
            for (; constraint < numConstraints && IslandOf(m_sortedConstraints[constraint]) == islandId; ++constraint)
                batchConstraints_.push_back(m_sortedConstraints[constraint]);
            if (batchConstraints_.size() + batchManifolds_.size() > solverInfo.m_minimumSolverBatchSize) SolveBatch(solverInfo);
        }
        manifold += islandManifolds;
    }
    SolveBatch(solverInfo);
    m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
}

void WorldDynamics::SolveBatch(btContactSolverInfo& solverInfo) {
    m_constraintSolver->solveGroup(batchBodies_.size() ? &batchBodies_[0] : nullptr, batchBodies_.size(),
                                   batchManifolds_.size() ? &batchManifolds_[0] : nullptr, batchManifolds_.size(),
                                   batchConstraints_.size() ? &batchConstraints_[0] : nullptr, batchConstraints_.size(),
                                   solverInfo, getDebugDrawer(), m_dispatcher1);
    batchBodies_.resize(0);
    batchManifolds_.resize(0);
    batchConstraints_.resize(0);
}

void WorldDynamics::performDiscreteCollisionDetection() {
    const NarrowphaseScope scope(getNumCollisionObjects());
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
}

}  // namespace cy::detail
