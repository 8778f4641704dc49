// Where every run begins: the build list and the first scene.

#include <vector>

#include <spdlog/spdlog.h>

#include "RunOptions.h"
#include "match/MainMenuScene.h"
#include "modes/HeadlessMatch.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace crashyard {

bool StartScenes(cy::Engine& engine, const RunOptions&) {
    engine.scenes().SetBuildList(cy::ReadBuildList());
    const auto& list = engine.scenes().buildList();
    if (list.empty()) return false;
    // The main menu is not part of every build yet: then play the first arena directly
    // (its test fixture sets the match up without the menu's managers). The arenas' main
    // menu buttons go the same way.
    const int menu = cy::MainMenuDestination(list);
    if (menu != cy::kMainMenuBuildIndex) {
        spdlog::info("No main menu in this build: opening {}", list[static_cast<std::size_t>(menu)].name);
        return engine.scenes().LoadSceneNow(menu);
    }
    return engine.scenes().LoadSceneNow(0);
}

}  // namespace crashyard
