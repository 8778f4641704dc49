/*
 * Holds a hinge's settings and passes its lifecycle on to the physics world, which owns the work
 * of making the constraint. Most setters store a value and mark the joint dirty, so several
 * changes before a flush can share one rebuild.
 */
#include "platform/physics/HingeJoint.h"

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/constants.hpp>

#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace cy {

HingeJoint::HingeJoint() = default;

HingeJoint::~HingeJoint() {
    if (world_) world_->ForgetJoint(*this);
}

void HingeJoint::Awake() {
    if (!GetComponent<Rigidbody>()) gameObject().AddComponent<Rigidbody>();
}

void HingeJoint::OnEnable() {
    // A world already remembered wins over the current one; with neither, enabling does nothing.
    if (PhysicsWorld* w = world_ ? world_ : PhysicsWorld::Get()) w->ActivateJoint(*this);
}

void HingeJoint::OnDisable() {
    if (world_) world_->DeactivateJoint(*this);
}

void HingeJoint::MarkDirty() {
    if (world_) world_->MarkJointDirty(*this);
}

void HingeJoint::SetConnectedBody(Rigidbody* body) {
    // If the reference reads null while hadConnected_ is still true, passing null gets through and
    // clears the flag.
    if (body == connectedBody_.get() && (body != nullptr) == hadConnected_) return;
    connectedBody_ = body;
    hadConnected_ = body != nullptr;
    framesKnown_ = false;
    MarkDirty();
}

void HingeJoint::SetAnchor(glm::vec3 local) {
    anchor_ = local;
    framesKnown_ = false;
    MarkDirty();
}

void HingeJoint::SetAxis(glm::vec3 local) {
    axis_ = local;
    framesKnown_ = false;
    MarkDirty();
}

void HingeJoint::SetUseLimits(bool on) {
    useLimits_ = on;
    MarkDirty();
}

void HingeJoint::SetLimits(const JointLimits& l) {
    // framesKnown_ stays as it is, so new limits don't ask for the connected side's frame again.
    limits_ = l;
    MarkDirty();
}

void HingeJoint::SetEnableCollision(bool on) {
    enableCollision_ = on;
    MarkDirty();
}

void HingeJoint::SetBreakForce(float newtons) { breakForce_ = newtons; }

void HingeJoint::SetBreakTorque(float newtonMetres) { breakTorque_ = newtonMetres; }

float HingeJoint::angle() const {
    // Flushing first lets pending changes reach constraint_ before it is read.
    if (world_) world_->Flush();
    if (!constraint_) return 0.f;
    return glm::degrees(static_cast<float>(constraint_->getHingeAngle()));
}

}  // namespace cy
