#pragma once
// The derby: the player's chosen car against computer-driven cars drawn from the same car
// list, spawned while fewer than the device class allows are alive and replaced 10 s after
// each death. Won by outlasting the match clock, lost when the player's car is wrecked.
//
// Its three steps (set-up, the player's car, one opponent) are the pattern the other car
// modes follow with their own differences.

#include <string>

#include "match/ModeManagerBase.h"
#include "platform/core/Object.h"

namespace cy {

class GameObject;
class PlayerCarManager;

class DerbyManager : public ModeManagerBase {
public:
    /// Resource folder of the car templates; a car's template is this + its prefabName.
    static constexpr const char* kVehicleFolder = "Player/Vehicles/";
    /// Settings-store key of the car the menu preselects next time (int, list index).
    static constexpr const char* kLastUsedVehicleIndexKey = "lastUsedVehicleIndex";
    /// Opponents appear this far above their spawn point, metres.
    static constexpr float kAiSpawnLift = 0.35f;

    Ref<PlayerCarManager> player;  ///< the player's car, set at set-up

    /// Creation handler: spawn points, player-list check, match length (the pickup manager
    /// reads its limits from the active manager itself).
    void Awake() override;
    /// The player's car (camera, blip, input held until "GO!"), the car control set on the
    /// HUD, then the base set-up with the spawn cadence.
    void OnStart() override;
    /// One opponent: a random car of the list but its last entry, at an opponent spawn
    /// point, named "BOT_<prefabName>_<aiNumber>".
    void SpawnAI(int aiNumber) override;
    /// The player's selected car at a random player spawn point, named after its list entry
    /// (its record file has that name); null (logged) when it cannot be made.
    virtual PlayerCarManager* CreatePlayerCar();

protected:
    /// Switches the HUD to the car controls: boost shown, fire hidden; the tuning button
    /// shown only when `showTuningButton`.
    static void ShowCarControls(bool showTuningButton);
    /// The created object, the player's car first and then each opponent in turn.
    Ref<GameObject> spawnedPlayerGameObject;
};

}  // namespace cy
