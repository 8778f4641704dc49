#include "modes/TestGameConfig.h"

#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "match/ModeManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<TestGameConfig>("TestGameConfig");
    return true;
}();
}  // namespace

PlayerListManager* TestGameConfig::OwnPlayerList() const {
    if (transform().childCount() == 0) return nullptr;
    return transform().GetChild(0)->gameObject().GetComponent<PlayerListManager>();
}

void TestGameConfig::Awake() {
    PlayerListManager* own = OwnPlayerList();
    PlayerListManager* present = PlayerListManager::Instance();
    if (present && present != own) {
        spdlog::info("TestGameConfig :: the run's managers are already present; fixture switched off");
        gameObject().SetActive(false);
        return;
    }
    if (!own) {
        spdlog::error("TestGameConfig :: the fixture's first child has no PlayerListManager");
        return;
    }
    spdlog::info("TestGameConfig :: arena opened without the main menu; the fixture serves it");
    SelectFixtureMode(*own);
}

void TestGameConfig::SelectFixtureMode(PlayerListManager& lists) {
    // What the menu does when a mode is picked, without remembering it on the device: the
    // lists learn the mode and its settings, and the player's family becomes the active list.
    // The managers under the fixture have not woken yet, so the lists are gathered here.
    lists.FetchActiveLists();
    if (ModeManager* modes = ModeManager::Instance()) {
        bool found = false;
        for (const ModeSettings& record : modes->modeSettings)
            if (record.gameMode == modes->activeGameMode) {
                lists.activeGameMode = record.gameMode;
                lists.activeModeSettings = record;
                modes->activePlayerType = record.playerType;
                found = true;
            }
        if (!found)
            spdlog::error("TestGameConfig :: the mode registry has no settings for {}", ToString(modes->activeGameMode));
    } else {
        spdlog::warn("TestGameConfig :: no mode registry; playing {} with the lists' own settings",
                     ToString(lists.activeGameMode));
    }
    lists.RefreshActiveProfileList(lists.activeModeSettings.playerType);
}

}  // namespace cy
