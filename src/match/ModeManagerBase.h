#pragma once
// Base of the per-mode managers. An arena holds one per mode it offers, each on its own
// object, all switched off until the match controller switches on the active mode's one.
// The base keeps the spawn points, the opponents and their counters, and runs the opponent
// cadence: an attempt 1.5 s after set-up and then every `spawnRateTimeAttempt` s, each adding
// one opponent while fewer than the device class allows are alive.

#include <vector>

#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Reflect.h"

namespace cy {

class GameObject;
class Transform;

class ModeManagerBase : public Component {
public:
    /// Seconds from set-up to the first spawn attempt.
    static constexpr float kFirstSpawnDelay = 1.5f;
    /// Opponents alive at once when no profile owner says otherwise.
    static constexpr int kDefaultAiLimit = 5;

    GameMode thisGameMode = GameMode::Derby;  ///< the mode this manager serves
    bool isDead = false;                      ///< declared; unused
    float maxGameTime = 180.f;                ///< match length, seconds
    float timePassed = 0.f;                   ///< declared; unused
    int maxAiCars = 25;                       ///< opponent limit; overwritten by every attempt
    int currentAiCars = 0;                    ///< opponents alive
    int totalSpawnedCars = 0;                 ///< opponents spawned so far; numbers the next one
    int spawnRateTimeAttempt = 0;             ///< seconds between spawn attempts (scene data)
    int maxHealthPickups = 0;                 ///< pickup limits of this mode
    int maxBoostPickups = 0;
    int maxCoinsPickups = 0;
    int maxAmmoPickups = 0;
    float totalDamageGoal = 0.f;              ///< declared; unused
    float currentTotalDamageInRound = 0.f;    ///< declared; unused
    std::vector<Ref<GameObject>> opponentsGameObjects;  ///< opponents in spawn order
    int destroyedAiVehicles = 0;
    Ref<Transform> playerSpawnPosParent;      ///< its children are the player's spawn points
    Ref<Transform> aiSpawnPosParent;          ///< its children are the opponents' spawn points
    std::vector<Ref<Transform>> usedAiSpawnPositions;  ///< cleared when an attempt finds the limit reached
    std::vector<Ref<Transform>> playerSpawnPositions;
    std::vector<Ref<Transform>> aiSpawnPositions;

    /// Creation handler: spawn points, player-list check, pickup limits, match length.
    void Awake() override;
    /// Set-up, called once by the match controller; variants call it as their last step.
    virtual void OnStart();
    /// Called by the match controller at "GO!".
    virtual void OnGameStarted() {}
    /// Adds one opponent numbered `aiNumber`; the variants count it.
    virtual void SpawnAI(int aiNumber);
    /// Resets the player's vehicle and puts it on a player spawn point (HUD reset button).
    virtual void ResetPlayer();

    /// One spawn attempt; also called directly when a destroyed opponent is removed.
    void RepeatingSpawnAI();
    /// A random player spawn point, never the one used last; null when none is left.
    Transform* GetRandomPlayerSpawnTransform();
    /// A random opponent spawn point, never the one used last; null when none is left.
    Transform* GetRandomAiSpawnTransform();

protected:
    /// Creation steps the variants compose their own handler from.
    void CollectSpawnPoints();
    void CheckPlayerListPresent();
    void PushPickupLimits();
    void CopyMatchLength();

private:
    static Transform* PickSpawnPoint(const std::vector<Ref<Transform>>& points, Ref<Transform>& lastUsed,
                                     const char* kind);

    Ref<Transform> lastUsedPlayerSpawnedPosition;
    Ref<Transform> lastUsedAiSpawnPosition;
    InvokeId spawnInvoke_ = 0;
};

/// Adds the base's content fields to a mode manager type's description, in declaration
/// order (use it rather than Inherit: it does not depend on which file registers first).
template <class T> ComponentType<T>& AddModeManagerBaseFields(ComponentType<T>& type) {
    using B = ModeManagerBase;
    return type.Field("thisGameMode", &B::thisGameMode)
        .Field("isDead", &B::isDead)
        .Field("maxGameTime", &B::maxGameTime)
        .Field("timePassed", &B::timePassed)
        .Field("maxAiCars", &B::maxAiCars)
        .Field("currentAiCars", &B::currentAiCars)
        .Field("totalSpawnedCars", &B::totalSpawnedCars)
        .Field("spawnRateTimeAttempt", &B::spawnRateTimeAttempt)
        .Field("maxHealthPickups", &B::maxHealthPickups)
        .Field("maxBoostPickups", &B::maxBoostPickups)
        .Field("maxCoinsPickups", &B::maxCoinsPickups)
        .Field("maxAmmoPickups", &B::maxAmmoPickups)
        .Field("totalDamageGoal", &B::totalDamageGoal)
        .Field("currentTotalDamageInRound", &B::currentTotalDamageInRound)
        .Field("opponentsGameObjects", &B::opponentsGameObjects)
        .Field("destroyedAiVehicles", &B::destroyedAiVehicles)
        .Field("playerSpawnPosParent", &B::playerSpawnPosParent)
        .Field("aiSpawnPosParent", &B::aiSpawnPosParent)
        .Field("usedAiSpawnPositions", &B::usedAiSpawnPositions)
        .Field("playerSpawnPositions", &B::playerSpawnPositions)
        .Field("aiSpawnPositions", &B::aiSpawnPositions);
}

}  // namespace cy
