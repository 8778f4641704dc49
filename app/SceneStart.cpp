// Where every run begins: the build list and the first scene.

#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "RunOptions.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace crashyard {

namespace {
/// Reads content/scenes/BuildList.json: [{"name": ..., "path": ...}, ...].
std::vector<cy::SceneInfo> ReadBuildList() {
    std::vector<cy::SceneInfo> list;
    const std::string file = cy::ContentRoot() + "/scenes/BuildList.json";
    std::ifstream in(file);
    if (!in) {
        spdlog::error("No build list at {}", file);
        return list;
    }
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_array()) {
        spdlog::error("content/scenes/BuildList.json is not a list of scenes");
        return list;
    }
    for (const auto& e : j)
        if (e.is_object()) list.push_back({e.value("name", ""), e.value("path", "")});
    return list;
}
}  // namespace

bool StartScenes(cy::Engine& engine, const RunOptions&) {
    engine.scenes().SetBuildList(ReadBuildList());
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
