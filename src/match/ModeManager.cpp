/*
 * Keeps the chosen game mode and passes it on. A choice is looked up in the mode records, copied
 * into the player list manager, stored on the device and followed by a rebuild of the vehicle
 * list.
 */
#include "match/ModeManager.h"

#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "platform/core/Instance.h"
#include "platform/core/Reflect.h"
#include "platform/services/Input.h"
#include "platform/storage/KeyValueStore.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<ModeManager>("ModeManager")
        .Field("activeGameMode", &ModeManager::activeGameMode)
        .Field("activePlayerType", &ModeManager::activePlayerType)
        .Field("modeSettings", &ModeManager::modeSettings);
    return true;
}();
}  // namespace

ModeManager* ModeManager::Instance() {
    // The claimed registry is preferred; a search takes over when none is claimed or the claimed
    // one is being destroyed.
    if (ModeManager* m = instance_.get(); m && !m->gameObject().isDestroying()) return m;
    return FindInstance<ModeManager>();
}

void ModeManager::Awake() {
    if (!ClaimPersistentInstance(this, instance_)) {
        spdlog::info("DESTROY");
        return;
    }
    spdlog::info("OK");
}

void ModeManager::Update() {
    // Developer shortcut on a hardware keyboard.
    if (Input::Get().GetKeyDown("M")) SetActiveModeIndex(GameMode::Derby);
}

void ModeManager::SetActiveModeIndex(GameMode gameMode) {
    PlayerListManager* lists = PlayerListManager::Instance();
    // The loop doesn't stop at a match, so with duplicate records the last one wins. Without a
    // match the active mode and vehicle family stay as they were.
    for (const ModeSettings& record : modeSettings) {
        if (record.gameMode != gameMode) continue;
        activeGameMode = gameMode;
        activePlayerType = record.playerType;
        if (lists) {
            lists->activeGameMode = gameMode;
            lists->activeModeSettings = record;
        }
    }
    if (!lists) spdlog::error("ModeManager :: no PlayerListManager; the arena will not know the mode");
    // The enum's number is what gets stored, so reordering GameMode would change the meaning of
    // values already saved.
    KeyValueStore::Default().SetInt(kLastUsedGameModeKey, static_cast<int>(gameMode));
    // Has to follow the loop, since the rebuild uses the activePlayerType set there.
    RefreshActivePlayerList();
    // Waiting for the menu's showroom spawner: it shows the new mode's selected vehicle
    // (Spawner::Instance()->SpawnVehicle()) once the menu work lands.
}

void ModeManager::RefreshActivePlayerList() {
    if (PlayerListManager* lists = PlayerListManager::Instance()) lists->RefreshActiveProfileList(activePlayerType);
}

}  // namespace cy
