#pragma once
// A car's damage: counted against a maximum while a match runs, shown on the HUD (player)
// or above the car (opponent), with smoke from a threshold and fire at the maximum. The
// player's car at its maximum ends the match; an opponent at its maximum dies exactly once:
// it explodes, pays (or asks the Hitman rules), counts an achievement step, loses its minimap
// blip and is removed 10 s later, which lets the mode spawn a replacement.
//
// Damage comes from each impact the car's deformation component processes (7 on the
// player's car, 16 on others, plus impact cash for the player's hard hits), from hits on
// detachable parts, from parts breaking off, from projectiles (OnProjectileHit) and from
// hazards calling AddDamage.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class VehicleDamage;
class Collider;
class DetachablePart;
class DetachableTire;
class GameObject;
class ParticleManager;
class PlayerCarManager;
class VehiclePhysics;
struct ProcessedImpact;

class DamageManager : public Component {
public:
    /// Damage per processed impact.
    static constexpr int kImpactDamagePlayer = 7;
    static constexpr int kImpactDamageOther = 16;
    /// Damage that Kill() deals.
    static constexpr int kKillDamage = 3000;
    /// Seconds from an opponent's death to its removal (game time).
    static constexpr float kRemovalDelay = 10.f;
    /// Reach of the blast that throws nearby bodies away, m.
    static constexpr float kBlastRadius = 35.f;
    /// Seconds an oil slick keeps the car sliding (real time).
    static constexpr float kOilSeconds = 2.f;

    Ref<PlayerCarManager> playerManager;
    Ref<VehiclePhysics> vehicleController;
    Ref<VehicleDamage> vehicleDamage;
    Ref<ParticleManager> particleManager;
    std::vector<Ref<DetachablePart>> allDetachableParts;
    std::vector<Ref<DetachableTire>> allDetachableTires;
    std::string lastCollisionOtherTag;  ///< recorded, read by no rule
    bool affectedByOil = false;
    bool isAI = false;
    bool isAIDead = false;  ///< never reset
    bool isTargetForHitmanGameMode = false;
    int countOfDetachedTires = 0;
    float currentDamage = 0.f;
    float maxDamage = 800.f;  ///< template data
    int countOfAllowedDetachedTires = 2;
    int addDamageForDetachablePart = 50;
    std::vector<Ref<Collider>> mainVehicleColliders;  ///< template data
    int damageWhenSmokeStarts = 0;
    float defaultTireFriction = 0.f;
    float defaultTireWidth = 0.f;  ///< m
    float defaultMinSlip = 0.f;    ///< m/s
    float defaultMaxSlip = 0.f;    ///< m/s

    /// Cash the player's car earns for a processed impact of squared speed `s` (m²/s²),
    /// before the match bonus: 0 up to 43, then rising to at most 100.
    static int ImpactCash(float s);
    /// A projectile's collider touched `touched`: the car it belongs to (if any) takes
    /// `damage`. Called by the projectile before its own hit handling. True when a car was hit.
    static bool OnProjectileHit(GameObject& touched, int damage);

    /// Whether an award for this car (impact, part, tyre) goes to the player now: only while a
    /// match runs, and in Hitman mode only for the marked target.
    bool AwardsPay() const;

    void Init();
    void GetAllDetachableParts();
    void GetAllDetachableTires();
    void AddDamage(int amount);
    void ParticlesActivateCheck();
    void UpdateAIHealthCanvas();
    void Die();
    void GameModeSpecifics();
    void AfterAIDeath();
    void ExplodeParts();
    void Kill();
    /// Reattaches every part and tyre, takes `damageRepairAmount` off the damage (never
    /// below 0) and relaxes the dents for 2 s. The second parameter selects nothing.
    void Repair(float damageRepairAmount = 100.f, bool onlyReattachSomeParts = false);
    void UpdateDetachedTiresCount(int amount);
    /// 2 s of real time on slick tyres; does not stack or prolong.
    void Oiled();

    void OnDestroy() override;

private:
    void HookDeformation();
    void OnDeformed(const ProcessedImpact& impact);
    Routine OilRoutine();

    Ref<VehicleDamage> hooked_;
    std::uint32_t deformSub_ = 0;
};

}  // namespace cy
