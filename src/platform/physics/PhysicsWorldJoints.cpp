// PhysicsWorld: hinge joints — making their constraints and breaking them.

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>
#include <glm/gtx/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace cy {

// No constraint is made here: the joint is only marked, and Flush calls BuildJoint once the bodies
// are built. The first activation in this world adds the joint to joints_; later ones find it
// there, because DeactivateJoint leaves the entry in place and only ForgetJoint takes it out.
void PhysicsWorld::ActivateJoint(HingeJoint& j) {
    ApplyPendingReset();
    if (j.world_ != this) {
        j.world_ = this;
        joints_.push_back(&j);
    }
    if (j.active_) return;
    j.active_ = true;
    j.dirty_ = true;
    pending_ = true;
}

// The frames survive in the joint, so switching it on again restores the hinge with the same zero
// angle.
void PhysicsWorld::DeactivateJoint(HingeJoint& j) {
    if (!j.active_) return;
    j.active_ = false;
    DropConstraint(j);
}

void PhysicsWorld::ForgetJoint(HingeJoint& j) {
    DeactivateJoint(j);
    std::erase(joints_, &j);
    j.world_ = nullptr;
}

void PhysicsWorld::MarkJointDirty(HingeJoint& j) {
    j.dirty_ = true;
    pending_ = true;
}

// Bullet's world holds a raw pointer, so the constraint has to be removed there before it is
// freed. Both bodies' back links go with it.
void PhysicsWorld::DropConstraint(HingeJoint& j) {
    if (j.constraint_) {
        if (world_) world_->removeConstraint(j.constraint_.get());
        j.constraint_.reset();
    }
    if (j.bodyA_) std::erase(j.bodyA_->joints_, &j);
    if (j.bodyB_) std::erase(j.bodyB_->joints_, &j);
    j.bodyA_ = j.bodyB_ = nullptr;
}

// dirty_ is cleared first, so a joint that can't be built now waits without a constraint until
// something marks it again. ActivateBody does that for active joints still lacking one.
void PhysicsWorld::BuildJoint(HingeJoint& j) {
    j.dirty_ = false;
    DropConstraint(j);
    if (j.broken_) return;
    Rigidbody* a = j.GetComponent<Rigidbody>();
    if (!a || !a->active_ || !a->inWorld_) return;  // made when the body enters the world
    Rigidbody* b = j.connectedBody_.get();
    // hadConnected_ tells a joint that lost its body from one that never had one. Without it, the
    // lost body would read as null below and the joint would be hinged to the world instead.
    if (j.hadConnected_ && !b) {
        if (j.framesKnown_) spdlog::warn("HingeJoint :: connected body of {} is gone; joint off", j.gameObject().name);
        j.hadConnected_ = false;
        j.framesKnown_ = false;
        j.broken_ = true;
        return;
    }
    if (b == a) {
        spdlog::error("HingeJoint :: {} is connected to its own body", j.gameObject().name);
        return;
    }
    if (b && (!b->active_ || !b->inWorld_)) return;
    if (b) j.hadConnected_ = true;  // also for joints whose body was filled in by content

    const Transform& ta = a->transform();
    if (!j.framesKnown_) {
        // Fix both frames now: the hinge angle is 0 in the pose the joint is made in.
        glm::vec3 axis = j.axis_;
        // Normalising a zero axis would give NaN, so an axis shorter than about 1e-6 becomes x.
        if (glm::dot(axis, axis) < 1e-12f) axis = glm::vec3(1.f, 0.f, 0.f);
        axis = glm::normalize(axis);
        // Body frames carry no scale, so it goes into the anchor: (0, 0.5, 0) at scale 2 becomes
        // (0, 1, 0).
        j.frameAPos_ = j.anchor_ * ta.lossyScale();
        // Bullet's hinge turns about the z axis of its frame, so this rotation takes z onto the
        // wanted axis.
        j.frameARot_ = glm::rotation(glm::vec3(0.f, 0.f, 1.f), axis);
        const glm::vec3 worldPos = ta.position() + ta.rotation() * j.frameAPos_;
        const glm::quat worldRot = ta.rotation() * j.frameARot_;
        if (b) {
            const Transform& tb = b->transform();
            const glm::quat inv = glm::inverse(tb.rotation());
            j.frameBPos_ = inv * (worldPos - tb.position());
            j.frameBRot_ = glm::normalize(inv * worldRot);
        } else {
            j.frameBPos_ = worldPos;
            j.frameBRot_ = worldRot;
        }
        j.framesKnown_ = true;
    }
    // Bullet measures from the principal mass frame, not from the object's transform;
    // principalInv_ converts. RebuildBody changes that frame and therefore marks the body's joints
    // dirty.
    const btTransform frameA = a->principalInv_ * bt::ToBt(j.frameAPos_, j.frameARot_);
    btTransform frameB = bt::ToBt(j.frameBPos_, j.frameBRot_);
    if (b) frameB = b->principalInv_ * frameB;
    btRigidBody& rbB = b ? *b->body_ : btTypedConstraint::getFixedBody();
    j.constraint_ = std::make_unique<btHingeConstraint>(*a->body_, rbB, frameA, frameB, false);
    // Bullet keeps only a pointer to the feedback, so the joint owns it and reuses it over
    // rebuilds.
    if (!j.feedback_) j.feedback_ = std::make_unique<btJointFeedback>();
    j.constraint_->setJointFeedback(j.feedback_.get());
    j.constraint_->enableFeedback(true);
    if (j.useLimits_) {
        // Limits are in degrees and may come swapped: 45 and -30 give lo -30 and hi 45. Left
        // unordered, they would mean a free hinge.
        const float lo = std::min(j.limits_.min, j.limits_.max);
        const float hi = std::max(j.limits_.min, j.limits_.max);
        j.constraint_->setLimit(glm::radians(lo), glm::radians(hi), 0.9f, 0.3f, std::clamp(j.limits_.bounciness, 0.f, 1.f));
    } else {
        j.constraint_->setLimit(1.f, -1.f);  // low above high: free
    }
    world_->addConstraint(j.constraint_.get(), !j.enableCollision_);
    j.bodyA_ = a;
    j.bodyB_ = b;
    a->joints_.push_back(&j);
    if (b) b->joints_.push_back(&j);
    a->body_->activate(true);
}

// The first pass only measures; the second breaks joints and calls handlers. Handlers may change
// joints_ or destroy joints, so the second pass works from handles.
void PhysicsWorld::CheckJoints(float dt) {
    (void)dt;  // Bullet's feedback is already in N and N·m
    brokenJoints_.clear();
    brokenForces_.clear();
    for (HingeJoint* j : joints_) {
        if (!j->constraint_) continue;
        const btJointFeedback& fb = *j->feedback_;
        const btRigidBody& ra = j->constraint_->getRigidBodyA();
        const btVector3 force = fb.m_appliedForceBodyA;
        // The feedback torque is about A's centre of mass; take out the moment of the hinge
        // force to leave the torque the hinge itself exerts.
        const btVector3 pivot = ra.getCenterOfMassTransform() * j->constraint_->getAFrame().getOrigin();
        const btVector3 torque = fb.m_appliedTorqueBodyA - (pivot - ra.getCenterOfMassPosition()).cross(force);
        j->lastForce_ = bt::ToGlm(force);
        j->lastTorque_ = bt::ToGlm(torque);
        const float f = force.length();
        const float t = torque.length();
        const bool byForce = f > j->breakForce_;
        const bool byTorque = t > j->breakTorque_;
        if (byForce || byTorque || !j->constraint_->isEnabled()) {
            brokenJoints_.emplace_back(j);
            // Torque is reported only when it alone passed its limit: force 50 of 100 with torque
            // 12 of 10 reports 12.
            brokenForces_.push_back(byForce || !byTorque ? f : t);
        }
    }
    for (std::size_t i = 0; i < brokenJoints_.size(); ++i) {
        HingeJoint* j = brokenJoints_[i].get();
        if (!j || j->broken_) continue;
        // The joint is already off and marked broken when handlers run, so a flush they cause
        // can't rebuild it.
        DropConstraint(*j);
        j->broken_ = true;
        const float force = brokenForces_[i];
        recipients_.clear();
        for (const auto& comp : j->gameObject().components()) recipients_.emplace_back(comp.get());
        for (Ref<Component>& r : recipients_)
            if (Component* comp = r.get()) comp->OnJointBreak(force);
        if (HingeJoint* still = brokenJoints_[i].get()) Destroy(still);
    }
}

}  // namespace cy
