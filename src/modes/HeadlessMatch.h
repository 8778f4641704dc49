#pragma once
// One match played without a window: an arena opened directly (its test fixture stands in
// for the menu), the mode and car chosen as the menu would choose them, the HUD's arrows
// play button tapped, the car handed to the Autopilot, frames run on the engine's clock
// until the result view appears. Used by `crashyard --headless --arena ...`, by the tests
// and by the benchmarks.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/GameTypes.h"
#include "platform/core/Scene.h"

namespace cy {

class Engine;

struct HeadlessMatchOptions {
    std::string arena = "Arena_1";       ///< scene name in the build list
    GameMode mode = GameMode::Derby;
    int vehicle = 0;                     ///< index in the mode's vehicle list
    std::optional<float> matchSeconds;   ///< replaces the mode's match length, seconds
    std::optional<DeviceQuality> quality;  ///< forces the device class
    /// Simulated seconds after which a match without a result is given up (0: the match
    /// length plus two minutes, or ten minutes without a time limit).
    float giveUpSeconds = 0.f;
    /// Runs once the arena is loaded, before its first frame (benchmarks tune the scene here).
    std::function<void()> afterLoad;
    /// Runs after every frame.
    std::function<void()> afterFrame;
};

struct HeadlessMatchSummary {
    std::string result;            ///< "win", "loss", or "unfinished" when given up
    std::string mode;
    std::string arena;
    double simulatedSeconds = 0;   ///< from "GO!" to the result view (clock seconds)
    double wallSeconds = 0;        ///< machine time the whole run took
    int matchCash = 0;             ///< cash earned in the match, bonus included
    int cashBalance = 0;           ///< the profile's balance after the payment
    int opponentsSpawned = 0;
    int opponentsDestroyed = 0;
    float playerDamage = 0.f;
    int partsDetached = 0;         ///< body parts that came off any car (each time)
    int tiresDetached = 0;         ///< tyres that came off any car (each time)
    std::vector<std::string> analyticsEvents;  ///< names, in order
    std::vector<double> opponentSpawnTimes;    ///< game seconds after the set-up
    long frames = 0;
    long physicsSteps = 0;         ///< steps driven from "GO!" on
};

/// Why a match could not be played.
struct HeadlessMatchError {
    bool badOption = false;  ///< the options name something the content does not have
    std::string message;
};

/// Plays one match on `engine` (a fresh one, with the build list set). The data directory,
/// the log and the random seed are the caller's.
bool RunHeadlessMatch(Engine& engine, const HeadlessMatchOptions& options, HeadlessMatchSummary& summary,
                      HeadlessMatchError& error);

/// The scenes of content/scenes/BuildList.json ([{"name", "path"}, ...]); empty (logged)
/// when the file is missing or not a list.
std::vector<SceneInfo> ReadBuildList();

/// A device class by name ("Low", "Mid", "High"); none for another name.
std::optional<DeviceQuality> DeviceQualityFromName(const std::string& name);
/// A game mode by name ("Derby", ...; not "None"); none for another name.
std::optional<GameMode> GameModeFromName(const std::string& name);

}  // namespace cy
