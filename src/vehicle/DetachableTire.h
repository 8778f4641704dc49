#pragma once
// A wheel's tyre. While the car smokes, every impact notification wears every tyre by 3;
// a worn tyre flies off as a bouncing copy of its rim (at most two by wear; all of them
// when the car explodes), the car drives on on a wheel of 75 % radius and the player is paid.

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/vehicle/EventList.h"

namespace cy {

class Collider;
class DamageManager;
class GameObject;
class PlayerCarManager;
class Rigidbody;
class VehiclePhysics;
class WheelConfigurator;
struct Collision;

enum class TirePosition : int { FL = 0, FR = 1, RL = 2, RR = 3 };

class DetachableTire : public Component {
public:
    /// Wear per impact notification while the car smokes.
    static constexpr int kWearPerImpact = 3;
    static constexpr int kFullHealth = 100;
    /// Radius of a wheel that lost its tyre, as a fraction of its normal radius.
    static constexpr float kBareWheelRadius = 0.75f;
    /// Seconds a flying tyre lives when it is to be removed.
    static constexpr float kFlyingTireLife = 5.f;

    Ref<PlayerCarManager> playerManager;
    Ref<Collider> colliderForImpactEvents;  ///< template data
    Ref<WheelConfigurator> wheelConfigurator;
    /// The physics wheel: index into the car's VehiclePhysics wheels, -1 for none (template data).
    int wheelIndex = -1;
    float initialWheelRadius = 0.35f;  ///< m, template data
    TirePosition tirePosition = TirePosition::FL;  ///< not read
    int totalHealth = kFullHealth;
    int looseHealth = 1;
    bool detached = false;
    Ref<VehiclePhysics> vehicleController;
    Ref<DamageManager> damageManager;
    Ref<GameObject> instantiatedTire;
    Ref<Rigidbody> instantiatedTireRigidBody;
    /// Raised with the new `detached` once the tyre has come off (Detach: the flying copy is
    /// already thrown) or, having been off, is back on (ReAttach).
    EventList<bool> onDetachedChanged;

    void Init();
    void Detach(bool destroyAfter = false);
    void ReAttach();
    void UpdateHealth(int amount);
    void GiveCashForPartByGameMode();
    void DisableAfterTime();
    /// Handler of the car's per-contact impact notification.
    void OnImpactCollider(const Collision& c);

    void OnDestroy() override;

private:
    GameObject* RimModel() const;
    bool CarSmokes() const;

    std::uint32_t impactSub_ = 0;
};

}  // namespace cy
