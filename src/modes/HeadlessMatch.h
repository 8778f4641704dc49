#pragma once
// One match played without a window: an arena opened directly (its test fixture stands in
// for the menu), the mode and car chosen as the menu would choose them, the HUD's arrows
// play button tapped, the car handed to the Autopilot, frames run on the engine's clock
// until the result view appears. Used by `crashyard --headless --arena ...`, by the tests
// and by the benchmarks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/GameTypes.h"
#include "platform/core/Object.h"
#include "platform/core/Scene.h"

namespace cy {

class DetachablePart;
class DetachableTire;
class Engine;
class GameObject;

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

/// Counts parts and tyres coming off the cars of a match, each time one comes off (a repaired
/// car can lose a part again). A piece counts at the end of a frame when it is off then and was
/// on at the previous frame's end (or when its car was first seen, for the first frame after).
/// Only the pieces that told of a change in between are looked at, so one that came off and
/// went back on within a frame, or came off and was destroyed with its wreck in the same frame,
/// counts nothing, as a look at every piece would find. Cars are registered once, when first
/// seen; pieces off by then do not count; a destroyed piece simply drops out.
class DetachWatch {
public:
    DetachWatch() = default;
    DetachWatch(const DetachWatch&) = delete;
    DetachWatch& operator=(const DetachWatch&) = delete;
    /// Leaves no handler behind on the pieces still alive.
    ~DetachWatch();

    /// Registers the player's car and opponents not seen before. The mode only appends to its
    /// list of opponents (and drops dead ones): a frame that left both its length and its last
    /// car as they were brought no new one, and the list is not walked.
    void RegisterCars(GameObject* player, const std::vector<Ref<GameObject>>& opponents);
    /// Registers one car (once; later calls for the same car do nothing).
    void Register(GameObject* car);
    /// Adds the pieces that came off since the last call to the two counts.
    void Update(int& partsDetached, int& tiresDetached);

private:
    template <class T> struct Watched {
        Ref<T> piece;
        std::uint32_t sub = 0;
        bool wasDetached = false;  // at the last look
    };
    template <class T> void Watch(T& piece, std::vector<Watched<T>>& list, std::vector<std::size_t>& changed);
    template <class T> static void Count(std::vector<Watched<T>>& list, std::vector<std::size_t>& changed, int& count);
    template <class T> static void Unwatch(std::vector<Watched<T>>& list);

    std::unordered_set<std::uint64_t> seen_;
    std::uint64_t lastPlayer_ = 0;  // instance ids are never 0
    std::size_t opponentCount_ = 0;
    std::uint64_t lastOpponent_ = 0;
    std::vector<Watched<DetachablePart>> parts_;  // every piece ever registered, never reordered
    std::vector<Watched<DetachableTire>> tires_;
    std::vector<std::size_t> changedParts_;  // indices into parts_ that told of a change this frame
    std::vector<std::size_t> changedTires_;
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
