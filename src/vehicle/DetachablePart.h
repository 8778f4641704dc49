#pragma once
// A body panel that comes off (bumper, door, hood, trunk, spoiler, roof piece). Each hit on
// its collider counts; the first hit of a cool-down second also adds random damage to the
// car; the hit after the part's threshold (drawn once, at the car's first hit) makes it come
// off: it falls away, or swings open on its hinge when it has a HingeJointPart.

#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/vehicle/EventList.h"

namespace cy {

class DamageManager;
class GameObject;
class MeshCollider;
class PlayerCarManager;
class Rigidbody;
class Transform;
class VehiclePhysics;
struct Collision;

class DetachablePart : public Component {
public:
    /// Hits a part survives before it comes off, drawn in [min, max].
    static constexpr int kAiHitsMin = 3, kAiHitsMax = 5;
    static constexpr int kPlayerHitsMin = 4, kPlayerHitsMax = 7;
    /// Seconds after a handled hit during which further hits add no damage (game time).
    static constexpr float kCooldownSeconds = 1.f;
    /// Seconds a fallen part stays before it is switched off.
    static constexpr float kDisableDelay = 5.f;

    Ref<PlayerCarManager> playerManager;
    Ref<Transform> thisTransform;
    Ref<Rigidbody> rb;
    Ref<Transform> initialParent;
    glm::vec3 initialLocalPos{0.f};
    glm::quat initialLocalRot{1.f, 0.f, 0.f, 0.f};
    bool detached = false;
    float mass = 0.1f;         ///< not used
    float drag = 0.f;          ///< linear drag of the body added when falling off, 1/s
    float angularDrag = 0.05f; ///< 1/s
    float looseForce = -1.f;   ///< not used
    float breakForce = 25.f;   ///< not used
    Ref<MeshCollider> meshCollider;
    Ref<DamageManager> damageManager;
    bool impacted = false;
    int hitTreshold = 0;
    int currentHitCount = 0;
    /// Raised with the new `detached` once the part has come off (Detach: it falls away or
    /// starts hanging) or, having been off, is back on the car (Reattach, or Init run again).
    EventList<bool> onDetachedChanged;

    /// Gives `o` a convex mesh collider built from its drawn mesh (when the renderer does not
    /// supply one) with the shared car material; returns it.
    static MeshCollider* AddConvexMeshCollider(GameObject& o);

    void Init();
    void Detach();
    void Reattach();
    void DisableAfterTime();
    /// Starts the cool-down: `impacted` clears at the first frame's update that comes
    /// kCooldownSeconds of game time after now (never in this frame), as a routine of the
    /// part waiting that long would: a switched-off part keeps `impacted` set (switching it on
    /// clears it). Kept as a time mark rather than a routine because it starts on a contact,
    /// which should not allocate.
    void ImpactCooldown();
    /// Handler of the car's per-contact impact notification.
    void OnImpactCollider(const Collision& c);

    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Unsubscribe();

    Ref<VehiclePhysics> vehicleController;
    std::uint32_t impactSub_ = 0;
    std::uint64_t disableInvoke_ = 0;
    bool coolingDown_ = false;
    long cooldownFrame_ = 0;    // frame the cool-down started in
    float cooldownEnd_ = 0.f;   // game time it ends at, s
};

}  // namespace cy
