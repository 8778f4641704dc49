// Headless play: frames on the virtual clock as fast as the machine allows, then one JSON
// summary on standard output. With --arena: one match in that arena, opened directly, the
// player's car driven by the autopilot, until the result view appears.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "RunOptions.h"
#include "modes/HeadlessMatch.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace crashyard {

namespace {

/// One match of the arena named on the command line. Exit codes: 0 played to a result, 1 the
/// match could not be played or gave no result, 2 the options name what the game lacks.
int RunArenaMatch(const RunOptions& opt) {
    cy::HeadlessMatchOptions match;
    match.arena = opt.arena;
    const std::optional<cy::GameMode> mode = cy::GameModeFromName(opt.mode);
    if (!mode) {
        std::cerr << "crashyard: unknown mode '" << opt.mode << "'" << std::endl;
        return 2;
    }
    match.mode = *mode;
    match.vehicle = opt.vehicle;
    if (opt.matchSeconds > 0) match.matchSeconds = static_cast<float>(opt.matchSeconds);
    if (!opt.quality.empty()) {
        match.quality = cy::DeviceQualityFromName(opt.quality);
        if (!match.quality) {
            std::cerr << "crashyard: unknown device class '" << opt.quality << "'" << std::endl;
            return 2;
        }
    }
    std::vector<cy::SceneInfo> scenes = cy::ReadBuildList();
    const bool known = std::any_of(scenes.begin(), scenes.end(), [&](const cy::SceneInfo& i) { return i.name == opt.arena; });
    if (!known) {
        std::cerr << "crashyard: no arena called '" << opt.arena << "' in the build list" << std::endl;
        return 2;
    }
    if (!PrepareRun(opt)) return 1;
    // Balancing runs play many matches: the console keeps to warnings and errors, the log
    // file has everything.
    for (const spdlog::sink_ptr& sink : spdlog::default_logger()->sinks())
        if (std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(sink) ||
            std::dynamic_pointer_cast<spdlog::sinks::stdout_color_sink_mt>(sink))
            sink->set_level(spdlog::level::warn);

    cy::Engine engine;
    engine.scenes().SetBuildList(std::move(scenes));
    cy::HeadlessMatchSummary s;
    cy::HeadlessMatchError error;
    if (!cy::RunHeadlessMatch(engine, match, s, error)) {
        std::cerr << "crashyard: " << error.message << std::endl;
        return error.badOption ? 2 : 1;
    }
    nlohmann::ordered_json summary;
    summary["result"] = s.result;
    summary["mode"] = s.mode;
    summary["arena"] = s.arena;
    summary["seed"] = opt.seed;
    summary["simulatedSeconds"] = s.simulatedSeconds;
    summary["wallSeconds"] = s.wallSeconds;
    summary["matchCash"] = s.matchCash;
    summary["cashBalance"] = s.cashBalance;
    summary["opponentsSpawned"] = s.opponentsSpawned;
    summary["opponentsDestroyed"] = s.opponentsDestroyed;
    summary["playerDamage"] = s.playerDamage;
    summary["partsDetached"] = s.partsDetached;
    summary["tiresDetached"] = s.tiresDetached;
    summary["analyticsEvents"] = s.analyticsEvents;
    summary["opponentSpawnTimes"] = s.opponentSpawnTimes;
    summary["frames"] = s.frames;
    summary["physicsSteps"] = s.physicsSteps;
    std::cout << summary.dump() << std::endl;
    if (s.result != "win" && s.result != "loss") {
        std::cerr << "crashyard: the match in " << opt.arena << " came to no result" << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace

int RunHeadless(const RunOptions& opt) {
    if (!opt.arena.empty()) return RunArenaMatch(opt);
    if (!PrepareRun(opt)) return 1;
    cy::Engine engine;
    StartScenes(engine, opt);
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
