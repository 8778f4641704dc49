#pragma once
// Bullet's discrete dynamics world with some per-step passes narrowed to the bodies that need them.

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <array>

namespace cy::detail {

/// btDiscreteDynamicsWorld stepping the same physics. Bodies that detect no collisions (an
/// empty filter group and mask: flying debris) keep out of the broadphase's per-step box
/// updates; the box updates, the motion prediction and the integration run Bullet's arithmetic
/// in line, with the damping factors remembered between bodies and a compound's own box worked
/// out once per body, and the islands go to the solver without Bullet's per-island callback;
/// every body steps exactly as in Bullet.
class WorldDynamics final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void updateAabbs() override;
    /// Bullet's, with compounds' child boxes shared by the pair algorithms (CompoundChildBoxes.h).
    void performDiscreteCollisionDetection() override;
    void solveConstraints(btContactSolverInfo& solverInfo) override;

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void createPredictiveContacts(btScalar timeStep) override;
    void integrateTransforms(btScalar timeStep) override;

private:
    /// Hands the gathered islands to the solver as one group (Bullet's processConstraints).
    void SolveBatch(btContactSolverInfo& solverInfo);
    /// Bullet's updateSingleAabb for `colObj`: its box, widened over its predicted pose.
    void UpdateAabb(btCollisionObject& colObj);
    /// Bullet's applyDamping for `body` over `timeStep` seconds, with powf's results reused.
    void ApplyDamping(btRigidBody& body, btScalar timeStep);
    /// powf(base, timeStep), remembered for the last few bases (bodies share their drag).
    btScalar DampingFactor(btScalar base, btScalar timeStep);

    struct PowEntry {
        btScalar base = 0, result = 0;
        bool used = false;
    };
    std::array<PowEntry, 8> powCache_{};
    btScalar powStep_ = 0;  // the time step the cached factors are for (s)
    unsigned powNext_ = 0;  // the entry the next new base replaces

    btAlignedObjectArray<btCollisionObject*> batchBodies_;        // islands gathered for the solver
    btAlignedObjectArray<btPersistentManifold*> batchManifolds_;  // their contact manifolds
    btAlignedObjectArray<btTypedConstraint*> batchConstraints_;   // their joints
    btAlignedObjectArray<btRigidBody*> sweeping_;  // this step's convex bodies with a sweep threshold
};

}  // namespace cy::detail
