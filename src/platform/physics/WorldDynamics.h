#pragma once
// Bullet's discrete dynamics world with some per-step passes narrowed to the bodies that need them.

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

namespace cy::detail {

/// btDiscreteDynamicsWorld stepping the same physics. Bodies that detect no collisions (an
/// empty filter group and mask: flying debris) keep out of the broadphase's per-step box
/// updates; every other body steps exactly as in Bullet.
class WorldDynamics final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void updateAabbs() override;

protected:
    void createPredictiveContacts(btScalar timeStep) override;

private:
    btAlignedObjectArray<btRigidBody*> sweeping_;  // this step's bodies with a sweep threshold
};

}  // namespace cy::detail
