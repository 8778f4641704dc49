// Headless play: frames on the virtual clock as fast as the machine allows, then one JSON
// summary on standard output.

#include <chrono>
#include <fstream>
#include <iostream>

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
    std::ifstream in(cy::ContentRoot() + "/scenes/BuildList.json");
    if (!in) return list;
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

int RunHeadless(const RunOptions& opt) {
    if (!PrepareRun(opt)) return 1;
    cy::Engine engine;
    engine.scenes().SetBuildList(ReadBuildList());
    if (!engine.scenes().buildList().empty()) engine.scenes().LoadSceneNow(0);
    const auto wallStart = std::chrono::steady_clock::now();
    long frames = 0;
    const bool bySeconds = opt.seconds > 0;
    const long frameLimit = opt.frames > 0 ? opt.frames : (bySeconds ? 0 : 600);
    while ((frameLimit > 0 && frames < frameLimit) || (bySeconds && engine.unscaledTime() < opt.seconds)) {
        engine.Tick();
        ++frames;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    nlohmann::ordered_json summary;
    summary["seed"] = opt.seed;
    summary["frames"] = frames;
    summary["simulatedSeconds"] = engine.unscaledTime();
    summary["wallSeconds"] = wall;
    summary["scene"] = engine.scenes().activeScene().name();
    std::cout << summary.dump() << std::endl;
    return 0;
}

}  // namespace crashyard
