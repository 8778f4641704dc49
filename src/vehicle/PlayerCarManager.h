#pragma once
// Turns a copy of a car template into the showroom car, the player's car or an opponent.
// Every car template carries all components a car can need; a fresh copy has them all
// switched off (and its body kinematic) until its creator calls Init once with the variant:
//
//   Showroom  still, chosen parts and paint, no physics, no damage
//   Player    the player's upgrade levels applied to top speed, drive force and health
//   Ai        stock parts, one random rim set, fixed handling, half health, an AI driver
//
// In the developer test arenas ("Testing", "Testing_Zandor") a car placed in the scene
// sets itself up as the player's car when it first runs.

#include <string>

#include "data/CarProfile.h"
#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class BrakeLights;
class CanvasAI;
class VehicleDamage;
class CustomizationManager;
class DamageManager;
class ParticleManager;
class Rigidbody;
class TyreEffects;
class VehicleAudio;
class VehicleBotInput;
class VehicleDrivingInput;
class VehicleNitro;
class VehiclePhysics;

enum class Tier : int { Tier1 = 0, Tier2 = 1, Tier3 = 2 };

class PlayerCarManager : public Component {
public:
    /// Handling every opponent gets, whatever its template says.
    static constexpr float kAiMaxDriveForce = 5000.f;  ///< N
    static constexpr float kAiMaxSpeedForward = 55.f;  ///< km/h
    static constexpr float kAiTireFriction = 1.3f;

    VariantType activeType = VariantType::Showroom;
    Tier tier = Tier::Tier1;  ///< template data; not read
    CarProfile profile;
    Ref<CustomizationManager> customizationManager;
    Ref<VehiclePhysics> vehicleController;
    Ref<DamageManager> damageManager;
    Ref<Rigidbody> rigidBody;
    Ref<BrakeLights> brakeLights;
    Ref<VehicleDrivingInput> vehicleStandardInput;
    Ref<VehicleAudio> vehicleAudio;
    Ref<TyreEffects> vehicleTireEffects;
    Ref<VehicleDamage> vehicleDamage;
    Ref<ParticleManager> particleManager;
    Ref<CanvasAI> canvasAI;
    Ref<VehicleBotInput> vehicleBotInput;
    Ref<VehicleNitro> vehicleNitro;
    float defaultTireFriction = 1.8f;  ///< tyre friction at the end of the set-up
    int currentSpeedForwardUpgradeIndex = 0;
    int currentDriveForceUpgradeIndex = 0;
    int currentHealthUpgradeIndex = 0;
    float percentageSpeedForward = 0.f;  ///< per-level increase as a fraction
    float percentageDriveForce = 0.f;
    float percentageHealth = 0.f;

    /// Configures the car as `type`; runs once per copy (a second call is logged and ignored).
    void Init(VariantType type = VariantType::Ai);
    /// The car's record file (named after the car object), or the default record.
    CarProfile LoadProfile();
    /// Writes `cp` as the car's record file; false (logged) when it failed.
    bool SaveProfile(const CarProfile& cp);
    /// Looks up the components and switches them all off; the body goes kinematic.
    void GetComponents();
    /// The player's upgrade levels on top speed, drive force and health.
    void ApplyUpgrades();
    /// Children and grandchildren of the root on layer "BodyPlayer" move to "BodyAi".
    void ChangeOnlyThisTransformChildrenLayersToAI();
    /// Tags the root, its direct children and every detachable part's object.
    void SetTags(const std::string& tagString = "BodyPlayer");
    void SwitchToShowRoomVariant();
    void SwitchToPlayerVariant();
    void SwitchToAiVariant();

    bool initialised() const { return initialised_; }

    void Start() override;
    void Update() override;

private:
    bool initialised_ = false;
};

}  // namespace cy
