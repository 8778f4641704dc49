/*
 * Plays one whole match without a player and fills in a summary of it. RunHeadlessMatch checks the
 * options, loads the arena, makes the choices a menu would make, adds an Autopilot and then ticks
 * the engine until a result view shows, the arena goes away or the time runs out. After each tick
 * it reads the counters of the mode manager and lets DetachWatch count parts and tyres that came
 * off. The overrides and subscriptions it sets up are undone on every way out. The helpers at the
 * top read the build list and turn names into enum values.
 */
#include "modes/HeadlessMatch.h"

// [SECTION] Index
//   build list and names of modes and device classes
//   watching the match: opponents spawned, parts and tyres coming off
//   RunHeadlessMatch: choose as the menu would, tap play, drive, wait for the result

#include <chrono>
#include <fstream>
#include <cstdint>
#include <utility>

#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "data/ProfileManager.h"
#include "hud/CanvasManager.h"
#include "match/GameManager.h"
#include "match/ModeManager.h"
#include "match/ModeManagerBase.h"
#include "modes/Autopilot.h"
#include "modes/MatchAutoplay.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Instance.h"
#include "platform/core/Scene.h"
#include "platform/services/Analytics.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Input.h"
#include "vehicle/DamageManager.h"
#include "vehicle/DetachablePart.h"
#include "vehicle/DetachableTire.h"

namespace cy {

// --- build list and names --------------------------------------------------------------------

std::vector<SceneInfo> ReadBuildList() {
    std::vector<SceneInfo> list;
    const std::string path = ContentRoot() + "/scenes/BuildList.json";
    std::ifstream in(path);
    if (!in) {
        spdlog::error("{} could not be opened", path);
        return list;
    }
    // The last argument turns parse exceptions off: broken JSON gives a discarded value, which is
    // not an array and so ends in the error below.
    const Json j = Json::parse(in, nullptr, false);
    if (!j.is_array()) {
        spdlog::error("{} is not a list of scenes", path);
        return list;
    }
    // Entries that are not objects are dropped, so later ones move up a place in the result. A
    // missing name or path becomes an empty string.
    for (const Json& e : j)
        if (e.is_object()) list.push_back({e.value("name", ""), e.value("path", "")});
    return list;
}


// Compares against ToString, so the accepted spellings are the ones the program prints; an unknown
// name gives nullopt.
std::optional<DeviceQuality> DeviceQualityFromName(const std::string& name) {
    for (DeviceQuality q : {DeviceQuality::Low, DeviceQuality::Mid, DeviceQuality::High})
        if (name == ToString(q)) return q;
    return std::nullopt;
}

// A mode added to the enum has to be added to this list too, or its name is not recognised.
std::optional<GameMode> GameModeFromName(const std::string& name) {
    for (GameMode m : {GameMode::Derby, GameMode::WarMachine, GameMode::BigCar, GameMode::Meteorite,
                       GameMode::Survival, GameMode::CarConfig, GameMode::Hitman})
        if (name == ToString(m)) return m;
    return std::nullopt;
}

// --- watching the match ---------------------------------------------------------------------

DetachWatch::~DetachWatch() {
    // The handlers hold references to this object's lists of changed indexes, so they must be gone
    // before those lists are.
    Unwatch(parts_);
    Unwatch(tires_);
}

// Meant to be called every frame: it walks the opponents only when the list's size or its last car
// differs from the previous call.
void DetachWatch::RegisterCars(GameObject* player, const std::vector<Ref<GameObject>>& opponents) {
    if (player && player->instanceId() != lastPlayer_) {
        lastPlayer_ = player->instanceId();
        Register(player);
    }
    const GameObject* last = opponents.empty() ? nullptr : opponents.back().get();
    const std::uint64_t lastId = last ? last->instanceId() : 0;
    if (opponents.size() == opponentCount_ && lastId == lastOpponent_) return;
    opponentCount_ = opponents.size();
    lastOpponent_ = lastId;
    for (const Ref<GameObject>& o : opponents) Register(o.get());
}

void DetachWatch::Register(GameObject* car) {
    // insert reports false for an id already seen, so no car is subscribed to twice. A car is
    // marked as seen even when it has no DamageManager.
    if (!car || !seen_.insert(car->instanceId()).second) return;
    if (const DamageManager* dm = car->GetComponent<DamageManager>()) {
        for (const Ref<DetachablePart>& p : dm->allDetachableParts)
            if (DetachablePart* part = p.get()) Watch(*part, parts_, changedParts_);
        for (const Ref<DetachableTire>& t : dm->allDetachableTires)
            if (DetachableTire* tire = t.get()) Watch(*tire, tires_, changedTires_);
    }
}

void DetachWatch::Update(int& partsDetached, int& tiresDetached) {
    Count(parts_, changedParts_, partsDetached);
    Count(tires_, changedTires_, tiresDetached);
}

template <class T>
void DetachWatch::Watch(T& piece, std::vector<Watched<T>>& list, std::vector<std::size_t>& changed) {
    // The handlers only note which piece to look at: they run inside contact handling and the
    // damage model, where the piece is still changing.
    const std::size_t index = list.size();
    // Keeps an index because the list may move its elements as it grows; entries are not removed,
    // so the index stays right. The captured reference ties the handler to this DetachWatch
    // object.
    auto note = [&changed, index](bool) { changed.push_back(index); };
    // The state at this moment is the baseline: a piece that is already off is not counted.
    list.push_back({Ref<T>(&piece), piece.onDetachedChanged.Subscribe(note), piece.detached});
}

template <class T>
void DetachWatch::Count(std::vector<Watched<T>>& list, std::vector<std::size_t>& changed, int& count) {
    // A piece noted twice is looked at twice; the second look finds it as the first left it.
    for (const std::size_t i : changed) {
        Watched<T>& w = list[i];
        const T* piece = w.piece.get();
        if (!piece) continue;
        // Counts only the change from attached to detached. A piece that comes off and is put back
        // before the next Update is noted twice but adds 0, as both looks find it attached.
        if (piece->detached && !w.wasDetached) ++count;
        w.wasDetached = piece->detached;
    }
    changed.clear();
}

template <class T> void DetachWatch::Unwatch(std::vector<Watched<T>>& list) {
    // Pieces that no longer exist are skipped.
    for (Watched<T>& w : list)
        if (T* piece = w.piece.get()) piece->onDetachedChanged.Unsubscribe(w.sub);
}

namespace {

/// Memory a device of each class reports (the profile owner classifies by memory).
int MemoryForQuality(DeviceQuality q) {
    switch (q) {
        case DeviceQuality::Low: return 2048;
        case DeviceQuality::Mid: return 4096;
        case DeviceQuality::High: return 8192;
    }
    return 4096;
}

// Returns false so that a caller can record the error and leave in one statement. badOption
// separates a wrong choice by the caller from content that could not be used.
bool Fail(HeadlessMatchError& error, bool badOption, std::string message) {
    error.badOption = badOption;
    error.message = std::move(message);
    return false;
}

bool IsShown(const Ref<GameObject>& view) { return view && view->activeInHierarchy(); }

}  // namespace

// --- RunHeadlessMatch ---------------------------------------------------------------------

bool RunHeadlessMatch(Engine& engine, const HeadlessMatchOptions& opt, HeadlessMatchSummary& s,
                      HeadlessMatchError& error) {
    // Taken before the load, so wallSeconds includes loading time.
    const auto wallStart = std::chrono::steady_clock::now();
    s = HeadlessMatchSummary{};
    s.arena = opt.arena;
    s.mode = ToString(opt.mode);
    // Stays in place when the loop ends without a result view.
    s.result = "unfinished";

    SceneManager& scenes = engine.scenes();
    const int index = scenes.BuildIndexOf(opt.arena);
    if (index < 0) return Fail(error, true, "no arena called '" + opt.arena + "' in the build list");
    // Written as a negated "above 0" so that NaN is refused along with zero and negative lengths.
    if (opt.matchSeconds && !(*opt.matchSeconds > 0.f))
        return Fail(error, true, "the match length must be above 0 seconds");
    // The profile owner classifies the device when it first runs, after the load below.
    if (opt.quality) DeviceInfo::SetSystemMemoryOverride(MemoryForQuality(*opt.quality));
    Input::Get().Reset();

    std::vector<std::string>& events = s.analyticsEvents;
    // Subscribed before the load, so events sent while the arena loads are recorded too.
    const int analyticsSub =
        Analytics::Get().Subscribe([&events](const std::string& name, std::optional<float>) { events.push_back(name); });
    // Undoes the set-up on every return below. The subscription has to end here because its
    // handler writes into the caller's summary, which may not outlive this call by long.
    struct Cleanup {
        int sub;
        bool deviceOverridden;
        ~Cleanup() {
            Analytics::Get().Unsubscribe(sub);
            Input::Get().Reset();
            if (deviceOverridden) DeviceInfo::ClearOverrides();
        }
    } cleanup{analyticsSub, opt.quality.has_value()};

    if (!scenes.LoadSceneNow(index)) return Fail(error, false, "arena '" + opt.arena + "' could not be loaded");

    // --- choose as the menu would ---
    GameManager* gm = GameManager::Instance();
    if (!gm) return Fail(error, false, "arena '" + opt.arena + "' has no match controller (see the log)");
    // Held as a reference and read again after each tick, because a tick may take the arena and
    // its manager away.
    const Ref<ModeManagerBase> managerRef(gm->GetModeManagerByGameMode(opt.mode));
    ModeManagerBase* manager = managerRef.get();
    if (!manager || !gm->GetModeDataByType(opt.mode))
        return Fail(error, true, "arena '" + opt.arena + "' does not offer the mode " + s.mode);
    PlayerListManager* lists = PlayerListManager::Instance();
    if (!lists) return Fail(error, false, "arena '" + opt.arena + "' has no vehicle lists (no test fixture)");
    // With a mode registry the choice goes through it; otherwise the list manager's mode is set
    // directly.
    if (ModeManager* registry = ModeManager::Instance())
        registry->SetActiveModeIndex(opt.mode);
    else
        lists->activeGameMode = opt.mode;
    const int count = static_cast<int>(lists->activeProfiles.size());
    // The list's last entry is the showroom placeholder, not a vehicle one can drive.
    const int drivable = count > 1 ? count - 1 : count;
    // With six entries, vehicles 0 to 4 are accepted; a list of one accepts 0, and an empty list
    // refuses every index.
    if (opt.vehicle < 0 || opt.vehicle >= drivable)
        return Fail(error, true,
                    "no vehicle " + std::to_string(opt.vehicle) + " in the " + s.mode + " list (0.." +
                        std::to_string(drivable - 1) + ")");
    lists->playerIndex = opt.vehicle;
    if (opt.matchSeconds) manager->maxGameTime = *opt.matchSeconds;
    if (opt.afterLoad) opt.afterLoad();

    Autopilot* pilot = CreateGameObject("Autopilot")->AddComponent<Autopilot>();
    const Ref<Autopilot> pilotRef(pilot);
    // An explicit limit wins. Otherwise a 180 s match is given 300 s, and a mode without a time
    // limit 600 s.
    const float giveUp = opt.giveUpSeconds > 0.f       ? opt.giveUpSeconds
                         : manager->maxGameTime > 0.f ? manager->maxGameTime + 120.f
                                                      : 600.f;
    // Two clocks are kept: unscaled time for giving up and for the match length, engine time for
    // the spawn times.
    const double loadedAt = engine.unscaledTime();
    const double setUpAt = engine.time();  // the set-up runs in the first frame
    double goAt = -1.0;
    DetachWatch watch;
    int spawnsSeen = 0;

    // --- play ---
    for (;;) {
        engine.Tick();
        ++s.frames;
        if (opt.afterFrame) opt.afterFrame();
        // Looked up again because the tick may have replaced or removed what the earlier pointers
        // referred to.
        gm = GameManager::Instance();
        manager = managerRef.get();
        if (!gm || !manager) break;  // the arena went away
        CanvasManager* hud = CanvasManager::Instance();
        // The arrows control set, tapped as soon as the starting view offers it (the same
        // tap as a window run's --autoplay).
        if (hud) MatchAutoplay::TapPlayWhenOffered(*gm, *hud);
        // Set once, in the first frame that finds the match in play; the negative start value
        // means it has not begun.
        if (goAt < 0.0 && gm->inGame) goAt = engine.unscaledTime();

        // Catches up with the manager's total: if it goes from 2 to 4 in one tick, two equal times
        // are added, one for each car.
        for (; spawnsSeen < manager->totalSpawnedCars; ++spawnsSeen)
            s.opponentSpawnTimes.push_back(engine.time() - setUpAt);
        // New cars are registered before the count, so their pieces are watched from the frame in
        // which they first appear here.
        watch.RegisterCars(gm->playerObject.get(), manager->opponentsGameObjects);
        watch.Update(s.partsDetached, s.tiresDetached);

        const bool won = hud && IsShown(hud->gameWonView);
        const bool lost = hud && IsShown(hud->gameLostView);
        if (won || lost) {
            s.result = won ? "win" : "loss";
            break;
        }
        // Checked after the result views, so a result in the last allowed frame still counts.
        if (engine.unscaledTime() - loadedAt > giveUp) {
            spdlog::error("HeadlessMatch :: no result after {} s; giving up", giveUp);
            break;
        }
    }

    // --- what the match came to ---
    const double endAt = engine.unscaledTime();
    // A match that never got into play reports 0 seconds.
    s.simulatedSeconds = goAt >= 0.0 ? endAt - goAt : 0.0;
    if (gm) {
        s.matchCash = gm->currentSessionCash;
        if (GameObject* car = gm->playerObject.get())
            if (const DamageManager* dm = car->GetComponent<DamageManager>()) s.playerDamage = dm->currentDamage;
    }
    if (ProfileManager* profile = ProfileManager::Instance()) s.cashBalance = profile->playerProfile.cashBalance;
    // The loop can end with either pointer null, so the fields that depend on it then keep their
    // initial values.
    if (manager) {
        s.opponentsSpawned = manager->totalSpawnedCars;
        s.opponentsDestroyed = manager->destroyedAiVehicles;
    }
    if (const Autopilot* p = pilotRef.get()) s.physicsSteps = p->physicsSteps;
    s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // True means the run took place, not that the match was decided: giving up also ends here,
    // with the result "unfinished".
    return true;
}

}  // namespace cy
