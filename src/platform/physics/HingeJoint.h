#pragma once
// Hinge between this object's body and a connected body (or the world when none): the two
// turn about one axis through one anchor point. Limits bound the angle; the joint breaks
// when the force or torque holding it together exceeds its break values, after which it
// is removed and OnJointBreak(force) runs once on the components of its object.
//
// The hinge needs a Rigidbody on its object and adds one when there is none.

#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/physics/PhysicsTypes.h"

class btHingeConstraint;
struct btJointFeedback;

namespace cy {

class PhysicsWorld;

class HingeJoint final : public Component {
public:
    HingeJoint();
    ~HingeJoint() override;

    Rigidbody* connectedBody() const { return connectedBody_.get(); }
    void SetConnectedBody(Rigidbody* body);
    /// Hinge point in this object's local frame (object units).
    glm::vec3 anchor() const { return anchor_; }
    void SetAnchor(glm::vec3 local);
    /// Hinge axis in this object's local frame (need not be unit length).
    glm::vec3 axis() const { return axis_; }
    void SetAxis(glm::vec3 local);
    bool useLimits() const { return useLimits_; }
    void SetUseLimits(bool on);
    /// Degrees relative to the pose at the moment the hinge was made. A minimum above the
    /// maximum is read as the range between the two.
    JointLimits limits() const { return limits_; }
    void SetLimits(const JointLimits& l);
    /// Whether this body still collides with the connected body.
    bool enableCollision() const { return enableCollision_; }
    void SetEnableCollision(bool on);
    /// N; the joint breaks when the force holding it exceeds this.
    float breakForce() const { return breakForce_; }
    void SetBreakForce(float newtons);
    /// N·m; the joint breaks when the torque holding it exceeds this.
    float breakTorque() const { return breakTorque_; }
    void SetBreakTorque(float newtonMetres);

    /// Hinge angle in degrees (0 when made).
    float angle() const;
    /// Force (N) and torque (N·m) the joint applied to this body during the last step.
    glm::vec3 currentForce() const { return lastForce_; }
    glm::vec3 currentTorque() const { return lastTorque_; }
    bool isBroken() const { return broken_; }
    /// Raw constraint (null while the joint is not in a world).
    btHingeConstraint* bulletConstraint() const { return constraint_.get(); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend struct PhysicsRegistryAccess;
    void MarkDirty();

    Ref<Rigidbody> connectedBody_;
    glm::vec3 anchor_{0.f};
    glm::vec3 axis_{1.f, 0.f, 0.f};
    bool useLimits_ = false;
    JointLimits limits_{};
    bool enableCollision_ = false;
    float breakForce_ = kInfinity;
    float breakTorque_ = kInfinity;

    // --- state kept by the physics world ---------------------------------------------
    PhysicsWorld* world_ = nullptr;
    bool active_ = false;
    bool dirty_ = true;          // constraint to be (re)made at the next flush
    bool framesKnown_ = false;   // the connected side's frame has been fixed
    bool broken_ = false;
    bool hadConnected_ = false;  // a connected body was set (the joint goes when it goes)
    std::unique_ptr<btHingeConstraint> constraint_;
    std::unique_ptr<btJointFeedback> feedback_;
    Rigidbody* bodyA_ = nullptr;  // bodies the constraint was made with
    Rigidbody* bodyB_ = nullptr;
    // Frames in each side's object frame (unscaled): origin at the anchor, Z along the axis.
    glm::vec3 frameAPos_{0.f};
    glm::quat frameARot_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 frameBPos_{0.f};
    glm::quat frameBRot_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 lastForce_{0.f};
    glm::vec3 lastTorque_{0.f};
};

}  // namespace cy
