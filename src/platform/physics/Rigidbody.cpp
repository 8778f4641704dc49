/*
 * Keeps game-side settings for a body and pushes them into a Bullet rigid body held in a physics
 * world. Setters store the value first and touch Bullet only if a body exists, so settings survive
 * while the object is disabled or has not yet joined a world. Collider and centre-of-mass changes
 * are deferred: they mark the body dirty, and queries and forces that depend on the mass frame
 * call Flush first. Bullet's transform sits at the centre of mass on the principal axes, so pose
 * getters convert it back to the object's frame.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/ShapeQueries.h"

namespace cy {

namespace {

// Bullet scales velocity by (1 - damping)^dt each step; drag d means "lose d·dt per step".
float DragToDamping(float drag, float dt) {
    // Inverts Bullet's formula so that one step keeps exactly 1 - drag * dt of the velocity. With
    // drag 0.05 and dt 0.02, keep is 0.999 and the damping is 1 - 0.999^50, about 0.049; Bullet's
    // (1 - 0.049)^0.02 gives 0.999 back. When drag * dt reaches 1, nothing would be kept, so
    // damping is 1 and the power of a negative number is avoided.
    if (drag <= 0.f || dt <= 0.f) return 0.f;
    const float keep = 1.f - drag * dt;
    if (keep <= 0.f) return 1.f;
    return std::clamp(1.f - std::pow(keep, 1.f / dt), 0.f, 1.f);
}

}  // namespace

Rigidbody::Rigidbody() { link_.body = this; }

// The world has to drop its references here, before the members it points to (Bullet body,
// compound, link) are destroyed. The count may rise twice for one body, which is harmless to
// readers who look only for a change.
Rigidbody::~Rigidbody() {
    ++retirements_;
    if (world_) world_->ForgetBody(*this);
}

void Rigidbody::OnEnable() {
    // A body that has joined a world goes back to that same one; the current world is looked up
    // only the first time. With neither, enabling does nothing.
    if (PhysicsWorld* w = world_ ? world_ : PhysicsWorld::Get()) w->ActivateBody(*this);
}

void Rigidbody::OnDisable() {
    if (world_) world_->DeactivateBody(*this);
}

// Before the engine empties the handles to this component: counted here as well as in the
// destructor, so the count has moved by the time any handle reads empty.
void Rigidbody::OnDestroy() { ++retirements_; }

void Rigidbody::Flush() const {
    // The cast lets const getters do the pending work, so a plain read such as position() may
    // alter the Bullet body.
    if (world_ && active_) world_->FlushBody(const_cast<Rigidbody&>(*this));
}

bool Rigidbody::simulated() const { return body_ && inWorld_ && !isKinematic_; }

// --- settings -----------------------------------------------------------------------

void Rigidbody::SetMass(float kg) {
    // The floor matters because Bullet treats a mass of zero as a static body.
    mass_ = std::max(kg, 1e-4f);
    ApplyMassProps();
}

glm::vec3 Rigidbody::velocity() const {
    return body_ && inWorld_ ? bt::ToGlm(body_->getLinearVelocity()) : storedVelocity_;
}

void Rigidbody::SetVelocity(glm::vec3 v) {
    storedVelocity_ = v;
    if (simulated()) {
        body_->setLinearVelocity(bt::ToBt(v));
        // Setting zero velocity does not wake a sleeping body; without the wake-up for other
        // values, Bullet would not integrate the new velocity.
        if (glm::dot(v, v) > 0.f) body_->activate(true);
    }
}

glm::vec3 Rigidbody::angularVelocity() const {
    return body_ && inWorld_ ? bt::ToGlm(body_->getAngularVelocity()) : storedAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(glm::vec3 w) {
    const float len = glm::length(w);
    // Scales the vector and keeps its axis: (0, 14, 0) with a limit of 7 becomes (0, 7, 0). The
    // limit is never negative, so len is above zero whenever this divides.
    if (len > maxAngularVelocity_) w *= maxAngularVelocity_ / len;
    storedAngularVelocity_ = w;
    if (simulated()) {
        body_->setAngularVelocity(bt::ToBt(w));
        if (len > 0.f) body_->activate(true);
    }
}

void Rigidbody::SetDrag(float d) {
    drag_ = std::max(0.f, d);
    // A negative step length marks the damping as out of date. Bullet keeps the old factors until
    // ApplyDamping runs with a real dt.
    dampingDt_ = -1.f;
}

void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = std::max(0.f, d);
    dampingDt_ = -1.f;
}

void Rigidbody::SetMaxAngularVelocity(float w) { maxAngularVelocity_ = std::max(0.f, w); }

void Rigidbody::SetIsKinematic(bool k) {
    if (k == isKinematic_) return;
    isKinematic_ = k;
    // Saved before the velocities are zeroed below. The setters also write these fields while the
    // body is kinematic, and the getters fall back to them once it is out of the world.
    if (body_ && inWorld_ && k) {
        storedVelocity_ = velocity();
        storedAngularVelocity_ = angularVelocity();
    }
    ApplyMassProps();
    if (body_ && inWorld_) {
        // A kinematic body does not move on its own; a released one starts from rest.
        body_->setLinearVelocity(btVector3(0, 0, 0));
        body_->setAngularVelocity(btVector3(0, 0, 0));
        // Bullet derives a kinematic body's velocity from the gap between these two transforms, so
        // closing the gap prevents a false velocity from the earlier motion.
        body_->setInterpolationWorldTransform(body_->getWorldTransform());
        if (world_) world_->RefreshBodyFilter(*this);
    }
}

void Rigidbody::SetUseGravity(bool g) {
    useGravity_ = g;
    // Besides changing gravity, this wakes a dynamic body in the world, so one at rest starts to
    // fall when gravity is turned on.
    ApplyMassProps();
}

void Rigidbody::SetDetectCollisions(bool on) {
    if (on == detectCollisions_) return;
    detectCollisions_ = on;
    if (world_ && active_) world_->RefreshBodyFilter(*this);
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode m) {
    collisionMode_ = m;
    ApplyCcd();
}

// Rebuilds everything that depends on mass, inertia, gravity or the kinematic flag, so callers
// change their field first and then call this. Without a Bullet body it does nothing, and the
// fields simply keep the settings.
void Rigidbody::ApplyMassProps() {
    if (!body_) return;
    const PhysicsWorld* w = world_;
    const glm::vec3 g = w ? w->gravity() : glm::vec3(0.f, -9.81f, 0.f);
    int flags = body_->getCollisionFlags();
    if (isKinematic_) {
        // Zero mass makes Bullet set the static flag, so the corrected flags must be written after
        // this call.
        body_->setMassProps(0.f, btVector3(0, 0, 0));
        // Kinematic, not static: it stays in the list of moving bodies and may be moved.
        flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
        body_->setCollisionFlags(flags);
        body_->setActivationState(DISABLE_DEACTIVATION);
    } else {
        body_->setCollisionFlags(flags & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
        // Inertia is stored per kilogram and scaled here: 0.4 per kg at 2 kg gives 0.8.
        body_->setMassProps(mass_, bt::ToBt(unitInertia_ * mass_));
        body_->setGravity(useGravity_ ? bt::ToBt(g) : btVector3(0, 0, 0));
        // Bullet's ordinary state setter ignores changes while deactivation is disabled, so the
        // state is forced; otherwise a released body could never sleep.
        if (body_->getActivationState() == DISABLE_DEACTIVATION) body_->forceActivationState(ACTIVE_TAG);
        if (inWorld_) body_->activate(true);
    }
    // setMassProps changes only the local inertia. This refreshes the world-space tensor that
    // AddTorque reads.
    body_->updateInertiaTensor();
}

void Rigidbody::ApplyDamping(float dt) {
    if (!body_) return;
    body_->setDamping(DragToDamping(drag_, dt), DragToDamping(angularDrag_, dt));
    dampingDt_ = dt;
}

void Rigidbody::ApplyCcd() {
    if (!body_) return;
    // A zero threshold turns sweeping off in Bullet. An empty compound takes this path too, as it
    // has no bounds to size the sphere from.
    if (collisionMode_ == CollisionDetectionMode::Discrete || !compound_ || compound_->getNumChildShapes() == 0) {
        body_->setCcdMotionThreshold(0.f);
        body_->setCcdSweptSphereRadius(0.f);
        return;
    }
    btVector3 mn, mx;
    compound_->getAabb(btTransform::getIdentity(), mn, mx);
    const btVector3 e = (mx - mn) * 0.5f;
    // Half extents of 0.5, 0.1 and 1 give r = 0.1, hence a threshold of 0.05 and a sphere radius
    // of 0.08. The floor of 0.01 keeps a flat shape from producing zero, which would disable the
    // sweep.
    const float r = std::max(0.01f, std::min({e.x(), e.y(), e.z()}));
    // Sweep once the body moves more than half its thinnest size in one step.
    body_->setCcdMotionThreshold(r * 0.5f);
    body_->setCcdSweptSphereRadius(r * 0.8f);
}

glm::vec3 Rigidbody::centerOfMass() const {
    Flush();
    return comLocal_;
}

void Rigidbody::SetCenterOfMass(glm::vec3 local) {
    customCom_ = true;
    customComLocal_ = local;
    // The new centre reaches comLocal_ when the world catches up, which the getter forces through
    // Flush. An inactive body is not queued, so its getter still returns the previous value.
    if (world_ && active_) world_->MarkBodyDirty(*this);
}

void Rigidbody::ResetCenterOfMass() {
    customCom_ = false;
    if (world_ && active_) world_->MarkBodyDirty(*this);
}

glm::vec3 Rigidbody::worldCenterOfMass() const {
    Flush();
    if (body_ && inWorld_) return bt::ToGlm(body_->getCenterOfMassPosition());
    return transform().position() + transform().rotation() * comLocal_;
}

glm::vec3 Rigidbody::inertiaTensor() const {
    Flush();
    return isKinematic_ ? glm::vec3(0.f) : unitInertia_ * mass_;
}

glm::vec3 Rigidbody::position() const {
    Flush();
    if (!body_ || !inWorld_) return transform().position();
    // Undoes the centre-of-mass offset: with the centre at local (0, 1, 0), no rotation and the
    // body at (0, 5, 0), the object is at (0, 4, 0).
    const btTransform t = body_->getWorldTransform() * principalInv_;
    return bt::PositionOf(t);
}

glm::quat Rigidbody::rotation() const {
    Flush();
    if (!body_ || !inWorld_) return transform().rotation();
    return glm::normalize(bt::RotationOf(body_->getWorldTransform()) * glm::inverse(comRot_));
}

// position() and rotation() in one: the same expressions, and one catch-up where the pair
// ran two (the second never finds anything left to do: nothing between them queues work).
btTransform Rigidbody::pose() const {
    Flush();
    if (!body_ || !inWorld_) return btTransform(bt::ToBt(transform().rotation()), bt::ToBt(transform().position()));
    const btTransform& world = body_->getWorldTransform();
    const btTransform object = world * principalInv_;
    // Taken through quaternions, not from the basis of `object`, so the result matches rotation()
    // exactly.
    const glm::quat q = glm::normalize(bt::RotationOf(world) * glm::inverse(comRot_));
    return btTransform(bt::ToBt(q), object.getOrigin());
}

void Rigidbody::MovePosition(glm::vec3 p) {
    // Only records the target: position() is unchanged by this call, and a second call before the
    // target is used replaces the first.
    hasMoveTarget_ = true;
    movePos_ = p;
}

void Rigidbody::MoveRotation(glm::quat q) {
    hasRotTarget_ = true;
    moveRot_ = glm::normalize(q);
}

// --- forces -------------------------------------------------------------------------

void Rigidbody::AddForce(glm::vec3 force, ForceMode mode) {
    Flush();
    if (!simulated()) return;
    const btVector3 f = bt::ToBt(force);
    // Bullet accepts forces and impulses, so the modes that ignore mass are multiplied by it: an
    // acceleration of 10 on a 2 kg body becomes 20 N. Forces accumulate until the step, while
    // impulses change the velocity at once.
    switch (mode) {
        case ForceMode::Force: body_->applyCentralForce(f); break;
        case ForceMode::Acceleration: body_->applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: body_->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: body_->applyCentralImpulse(f * mass_); break;
    }
    body_->activate(true);
}

void Rigidbody::AddRelativeForce(glm::vec3 force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddForceAtPosition(glm::vec3 force, glm::vec3 worldPoint, ForceMode mode) {
    Flush();
    if (!simulated()) return;
    const btVector3 f = bt::ToBt(force);
    // Bullet expects the lever arm from the centre of mass in world axes, not a world point.
    const btVector3 rel = bt::ToBt(worldPoint) - body_->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: body_->applyForce(f, rel); break;
        case ForceMode::Acceleration: body_->applyForce(f * mass_, rel); break;
        case ForceMode::Impulse: body_->applyImpulse(f, rel); break;
        case ForceMode::VelocityChange: body_->applyImpulse(f * mass_, rel); break;
    }
    body_->activate(true);
}

void Rigidbody::AddTorque(glm::vec3 torque, ForceMode mode) {
    Flush();
    if (!simulated()) return;
    const btVector3 t = bt::ToBt(torque);
    switch (mode) {
        case ForceMode::Force: body_->applyTorque(t); break;
        case ForceMode::Impulse: body_->applyTorqueImpulse(t); break;
        case ForceMode::Acceleration:
        case ForceMode::VelocityChange: {
            // Torque that gives this angular acceleration (or, as an impulse, this change of
            // angular velocity) whatever the inertia.
            const btMatrix3x3 inertia = body_->getInvInertiaTensorWorld().inverse();
            if (mode == ForceMode::Acceleration)
                body_->applyTorque(inertia * t);
            else
                body_->applyTorqueImpulse(inertia * t);
            break;
        }
    }
    body_->activate(true);
}

void Rigidbody::AddRelativeTorque(glm::vec3 torque, ForceMode mode) { AddTorque(rotation() * torque, mode); }

void Rigidbody::AddExplosionForce(float force, glm::vec3 position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    Flush();
    if (!simulated()) return;
    const btVector3 centre = bt::ToBt(position);
    // The point of the body nearest the blast: on its colliders, else its centre of mass.
    btVector3 nearest = body_->getCenterOfMassPosition();
    btScalar best2 = (nearest - centre).length2();
    bool found = false;
    const float search = radius > 0.f ? radius : 1e6f;
    for (int i = 0; i < compound_->getNumChildShapes(); ++i) {
        const btTransform pose = body_->getWorldTransform() * compound_->getChildTransform(i);
        btVector3 cp;
        bool inside = false;
        if (!bt::ClosestPoint(*compound_->getChildShape(i), pose, centre, search, cp, inside)) continue;
        const btScalar d2 = (cp - centre).length2();
        // The first collider hit replaces the centre of mass even if it is farther from the blast;
        // after that only a closer point wins.
        if (!found || d2 < best2) {
            best2 = d2;
            nearest = cp;
            found = true;
        }
    }
    const float distance = std::sqrt(static_cast<float>(best2));
    if (radius > 0.f && distance > radius) return;
    // At distance 4 with radius 10 the scale is 0.6. Distance is measured from the true blast
    // centre, so the upward modifier changes the direction but not the falloff.
    const float scale = radius > 0.f ? 1.f - distance / radius : 1.f;
    // The upward modifier lowers the apparent centre so the blast lifts what it throws.
    btVector3 dir = nearest - (centre - btVector3(0, upwardsModifier, 0));
    // A blast right at the nearest point has no direction, and normalizing it would divide by
    // zero, so the push goes straight up.
    if (dir.length2() < 1e-12f)
        dir = btVector3(0, 1, 0);
    else
        dir.normalize();
    AddForceAtPosition(bt::ToGlm(dir) * (force * scale), bt::ToGlm(nearest), mode);
}

glm::vec3 Rigidbody::GetPointVelocity(glm::vec3 worldPoint) const {
    Flush();
    if (!body_ || !inWorld_) return storedVelocity_;
    // Adds the spin about the centre of mass to the linear velocity: spin (0, 2, 0) at offset (1,
    // 0, 0) adds (0, 0, -2). The fallback above leaves spin out.
    return bt::ToGlm(body_->getVelocityInLocalPoint(bt::ToBt(worldPoint) - body_->getCenterOfMassPosition()));
}

glm::vec3 Rigidbody::GetRelativePointVelocity(glm::vec3 localPoint) const {
    return GetPointVelocity(position() + rotation() * localPoint);
}

bool Rigidbody::IsSleeping() const { return body_ && inWorld_ && body_->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::Sleep() {
    if (!simulated()) return;
    // Velocities are cleared first so that a later wake-up does not resume the old motion.
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    body_->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    if (simulated()) body_->activate(true);
}

Rigidbody::ListenerId Rigidbody::AddContactListener(ContactListener fn, bool includeOngoing) {
    // Ids start at 1 and are not reused after removal, so a stale id cannot remove a newer
    // listener.
    const ListenerId id = nextListener_++;
    listeners_.push_back(std::make_shared<Listener>(Listener{id, std::move(fn), includeOngoing}));
    return id;
}

void Rigidbody::RemoveContactListener(ListenerId id) {
    std::erase_if(listeners_, [id](const std::shared_ptr<Listener>& l) { return l->id == id; });
}

}  // namespace cy
