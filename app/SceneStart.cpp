// Where every run begins: the build list and the first scene.

#include <fstream>
#include <vector>

#include <spdlog/spdlog.h>

#include "RunOptions.h"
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
    // (its test fixture sets the match up without the menu's managers).
    const bool hasMenu = list.size() > 1 && std::ifstream(cy::ContentRoot() + "/" + list[1].path).good();
    if (!hasMenu && list.size() > 2) {
        spdlog::info("No main menu in this build: opening {}", list[2].name);
        return engine.scenes().LoadSceneNow(2);
    }
    return engine.scenes().LoadSceneNow(0);
}

}  // namespace crashyard
