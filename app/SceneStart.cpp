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
    if (engine.scenes().buildList().empty()) return false;
    return engine.scenes().LoadSceneNow(0);
}

}  // namespace crashyard
