// crashyard: the game. `--headless` plays on a virtual clock without a window.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <fstream>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/math/Random.h"
#include "platform/services/Analytics.h"
#include "platform/services/Log.h"
#include "platform/storage/DataDirectory.h"

namespace {

struct Options {
    bool headless = false;
    unsigned long long seed = 1;
    std::string dataDir;
    long frames = 0;
    double seconds = 0;
};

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

/// Data directory, log file and random seed: the same for the window and headless runs.
bool PrepareRun(const Options& opt) {
    if (!opt.dataDir.empty()) cy::DataDirectory::Set(opt.dataDir);
    const std::string dir = cy::DataDirectory::Get();
    if (!cy::CreateDirectories(dir)) {
        std::cerr << "crashyard: cannot create the data directory " << dir << std::endl;
        return false;
    }
    cy::InitLogging(dir + "/crashyard.log", true);
    cy::Analytics::Get().SetOutputFile(dir + "/analytics.jsonl");
    cy::Random::Seed(opt.seed);
    spdlog::info("Crashyard starting (data directory {}, seed {})", dir, opt.seed);
    return true;
}

int RunHeadless(const Options& opt) {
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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Crashyard: arena car-destruction game", "crashyard"};
    Options opt;
    app.add_flag("--headless", opt.headless, "Run without a window on a virtual clock and print a JSON summary");
    const CLI::Validator wholeNumber(
        [](std::string& v) {
            return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos
                       ? std::string()
                       : "expected a whole number >= 0, got '" + v + "'";
        },
        "UINT");
    app.add_option("--seed", opt.seed, "Random seed for the run")->check(wholeNumber);
    app.add_option("--data-dir", opt.dataDir, "Folder for save files, settings and logs");
    app.add_option("--frames", opt.frames, "Headless: stop after this many frames")->check(CLI::PositiveNumber);
    app.add_option("--seconds", opt.seconds, "Headless: stop after this many simulated seconds")
        ->check(CLI::PositiveNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "crashyard: " << e.what() << " (see --help)" << std::endl;
        return 2;
    }
    if (!opt.headless) {
        std::cerr << "crashyard: the game window is not part of this build yet; run `crashyard --headless`"
                  << std::endl;
        return 1;
    }
    return RunHeadless(opt);
}
