#include "platform/physics/WorldDynamics.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace cy::detail {

// Bodies that detect no collisions (flying debris) keep out of the broadphase's updates:
// their boxes would only be moved around the tree for pairs the filter then refuses.
// Every query filters them out by their empty group and mask as well.
void WorldDynamics::updateAabbs() {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (!o->isActive()) continue;
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (proxy && proxy->m_collisionFilterGroup == 0 && proxy->m_collisionFilterMask == 0) continue;
        updateSingleAabb(o);
    }
}

// Bullet predicts every body's motion here to find the few that sweep for continuous
// collision; only bodies with a sweep threshold need it (a body that does not sweep keeps
// its hit fraction at 1 either way).
void WorldDynamics::createPredictiveContacts(btScalar timeStep) {
    releasePredictiveContacts();
    sweeping_.resize(0);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0) sweeping_.push_back(m_nonStaticRigidBodies[i]);
    if (sweeping_.size() > 0) createPredictiveContactsInternal(&sweeping_[0], sweeping_.size(), timeStep);
}

}  // namespace cy::detail
