#pragma once
// A hinged panel (door, hood, trunk, bumper): when its DetachablePart comes off it hangs on
// a hinge with limits instead of falling; when the physics engine breaks the hinge the panel
// falls, the car takes extra damage and the player is paid.

#include <cstdint>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class DamageManager;
class GameObject;
class HingeJoint;
class PlayerCarManager;
class Transform;

class HingeJointPart : public Component {
public:
    enum class BodyPart : int { LeftDoor = 0, RightDoor = 1, Trunk = 2, Hood = 3, FrontBumper = 4, RearBumper = 5 };

    /// Break force (N) and torque (N·m) ranges of the hinge.
    static constexpr float kBumperForceMin = 6900.f, kBumperForceMax = 8700.f;
    static constexpr float kBumperTorqueMin = 7250.f, kBumperTorqueMax = 9200.f;
    static constexpr float kPanelForceMin = 4000.f, kPanelForceMax = 6500.f;
    static constexpr float kPanelTorqueMin = 5000.f, kPanelTorqueMax = 7500.f;
    /// Mass of a hanging panel, kg.
    static constexpr float kHangingMass = 10.f;

    Ref<DamageManager> damageManager;
    Ref<PlayerCarManager> playerManager;
    Ref<Transform> initialParent;
    Ref<HingeJoint> hingeJoint;
    Ref<GameObject> hingeAnchor;
    // Template data:
    BodyPart bodyPart = BodyPart::LeftDoor;
    bool useCustomAnchor = false;
    Ref<Transform> customAnchor;
    bool centerAnchor = false;
    bool forceCustomMinMax = false;
    float forcedMin = 0.f;  ///< degrees
    float forcedMax = 0.f;  ///< degrees
    bool forceDifferentAxis = false;
    glm::vec3 forcedAxis{1.f, 0.f, 0.f};  ///< part's local frame

    void AddHingeJoint();
    void GiveCashForPartByGameMode();
    void DisableAfterTime();
    /// Drops a switch-off still pending from a break (the part was put back on).
    void CancelPendingDisable();

    void Start() override;
    void OnJointBreak(float breakForce) override;

private:
    void FindReferences();

    std::uint64_t disableInvoke_ = 0;
};

}  // namespace cy
