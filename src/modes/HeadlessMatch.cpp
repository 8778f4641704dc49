#include "modes/HeadlessMatch.h"

// [SECTION] Index
//   build list and names of modes and device classes
//   watching the match: opponents spawned, parts and tyres coming off
//   RunHeadlessMatch: choose as the menu would, tap play, drive, wait for the result

#include <chrono>
#include <fstream>
#include <cstdint>
#include <unordered_set>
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
    const Json j = Json::parse(in, nullptr, false);
    if (!j.is_array()) {
        spdlog::error("{} is not a list of scenes", path);
        return list;
    }
    for (const Json& e : j)
        if (e.is_object()) list.push_back({e.value("name", ""), e.value("path", "")});
    return list;
}


std::optional<DeviceQuality> DeviceQualityFromName(const std::string& name) {
    for (DeviceQuality q : {DeviceQuality::Low, DeviceQuality::Mid, DeviceQuality::High})
        if (name == ToString(q)) return q;
    return std::nullopt;
}

std::optional<GameMode> GameModeFromName(const std::string& name) {
    for (GameMode m : {GameMode::Derby, GameMode::WarMachine, GameMode::BigCar, GameMode::Meteorite,
                       GameMode::Survival, GameMode::CarConfig, GameMode::Hitman})
        if (name == ToString(m)) return m;
    return std::nullopt;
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

// --- watching the match ---------------------------------------------------------------------

/// Counts parts and tyres coming off every car of the match, each time one comes off (a
/// repaired car can lose a part again). Cars are registered once, when first seen.
class DetachWatch {
public:
    /// Registers the player's car and opponents not seen before. The mode only appends to its
    /// list of opponents (and drops dead ones): a frame that left both its length and its last
    /// car as they were brought no new one, and the list is not walked.
    void RegisterCars(GameObject* player, const std::vector<Ref<GameObject>>& opponents) {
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
    void Update(int& partsDetached, int& tiresDetached) {
        Count(parts_, partsDetached);
        Count(tires_, tiresDetached);
    }

private:
    void Register(GameObject* car) {
        if (!car || !seen_.insert(car->instanceId()).second) return;
        if (const DamageManager* dm = car->GetComponent<DamageManager>()) {
            for (const Ref<DetachablePart>& p : dm->allDetachableParts)
                if (p) parts_.push_back({p, p->detached});
            for (const Ref<DetachableTire>& t : dm->allDetachableTires)
                if (t) tires_.push_back({t, t->detached});
        }
    }

    template <class T> struct Watched {
        Ref<T> piece;
        bool wasDetached;
    };
    // Pieces that are gone (a wreck's parts are thrown and destroyed) leave the list, which
    // would otherwise hold every piece of every car of the match and be walked each frame.
    template <class T> static void Count(std::vector<Watched<T>>& list, int& count) {
        std::erase_if(list, [&count](Watched<T>& w) {
            const T* piece = w.piece.get();
            if (!piece) return true;
            if (piece->detached && !w.wasDetached) ++count;
            w.wasDetached = piece->detached;
            return false;
        });
    }

    std::unordered_set<std::uint64_t> seen_;
    std::uint64_t lastPlayer_ = 0;    // instance ids are never 0
    std::size_t opponentCount_ = 0;
    std::uint64_t lastOpponent_ = 0;
    std::vector<Watched<DetachablePart>> parts_;
    std::vector<Watched<DetachableTire>> tires_;
};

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
    const auto wallStart = std::chrono::steady_clock::now();
    s = HeadlessMatchSummary{};
    s.arena = opt.arena;
    s.mode = ToString(opt.mode);
    s.result = "unfinished";

    SceneManager& scenes = engine.scenes();
    const int index = scenes.BuildIndexOf(opt.arena);
    if (index < 0) return Fail(error, true, "no arena called '" + opt.arena + "' in the build list");
    if (opt.matchSeconds && !(*opt.matchSeconds > 0.f))
        return Fail(error, true, "the match length must be above 0 seconds");
    // The profile owner classifies the device when it first runs, after the load below.
    if (opt.quality) DeviceInfo::SetSystemMemoryOverride(MemoryForQuality(*opt.quality));
    Input::Get().Reset();

    std::vector<std::string>& events = s.analyticsEvents;
    const int analyticsSub =
        Analytics::Get().Subscribe([&events](const std::string& name, std::optional<float>) { events.push_back(name); });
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
    const Ref<ModeManagerBase> managerRef(gm->GetModeManagerByGameMode(opt.mode));
    ModeManagerBase* manager = managerRef.get();
    if (!manager || !gm->GetModeDataByType(opt.mode))
        return Fail(error, true, "arena '" + opt.arena + "' does not offer the mode " + s.mode);
    PlayerListManager* lists = PlayerListManager::Instance();
    if (!lists) return Fail(error, false, "arena '" + opt.arena + "' has no vehicle lists (no test fixture)");
    if (ModeManager* registry = ModeManager::Instance())
        registry->SetActiveModeIndex(opt.mode);
    else
        lists->activeGameMode = opt.mode;
    const int count = static_cast<int>(lists->activeProfiles.size());
    // The list's last entry is the showroom placeholder, not a vehicle one can drive.
    const int drivable = count > 1 ? count - 1 : count;
    if (opt.vehicle < 0 || opt.vehicle >= drivable)
        return Fail(error, true,
                    "no vehicle " + std::to_string(opt.vehicle) + " in the " + s.mode + " list (0.." +
                        std::to_string(drivable - 1) + ")");
    lists->playerIndex = opt.vehicle;
    if (opt.matchSeconds) manager->maxGameTime = *opt.matchSeconds;
    if (opt.afterLoad) opt.afterLoad();

    Autopilot* pilot = CreateGameObject("Autopilot")->AddComponent<Autopilot>();
    const Ref<Autopilot> pilotRef(pilot);
    const float giveUp = opt.giveUpSeconds > 0.f       ? opt.giveUpSeconds
                         : manager->maxGameTime > 0.f ? manager->maxGameTime + 120.f
                                                      : 600.f;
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
        gm = GameManager::Instance();
        manager = managerRef.get();
        if (!gm || !manager) break;  // the arena went away
        CanvasManager* hud = CanvasManager::Instance();
        // The arrows control set, tapped as soon as the starting view offers it (the same
        // tap as a window run's --autoplay).
        if (hud) MatchAutoplay::TapPlayWhenOffered(*gm, *hud);
        if (goAt < 0.0 && gm->inGame) goAt = engine.unscaledTime();

        for (; spawnsSeen < manager->totalSpawnedCars; ++spawnsSeen)
            s.opponentSpawnTimes.push_back(engine.time() - setUpAt);
        watch.RegisterCars(gm->playerObject.get(), manager->opponentsGameObjects);
        watch.Update(s.partsDetached, s.tiresDetached);

        const bool won = hud && IsShown(hud->gameWonView);
        const bool lost = hud && IsShown(hud->gameLostView);
        if (won || lost) {
            s.result = won ? "win" : "loss";
            break;
        }
        if (engine.unscaledTime() - loadedAt > giveUp) {
            spdlog::error("HeadlessMatch :: no result after {} s; giving up", giveUp);
            break;
        }
    }

    // --- what the match came to ---
    const double endAt = engine.unscaledTime();
    s.simulatedSeconds = goAt >= 0.0 ? endAt - goAt : 0.0;
    if (gm) {
        s.matchCash = gm->currentSessionCash;
        if (GameObject* car = gm->playerObject.get())
            if (const DamageManager* dm = car->GetComponent<DamageManager>()) s.playerDamage = dm->currentDamage;
    }
    if (ProfileManager* profile = ProfileManager::Instance()) s.cashBalance = profile->playerProfile.cashBalance;
    if (manager) {
        s.opponentsSpawned = manager->totalSpawnedCars;
        s.opponentsDestroyed = manager->destroyedAiVehicles;
    }
    if (const Autopilot* p = pilotRef.get()) s.physicsSteps = p->physicsSteps;
    s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return true;
}

}  // namespace cy
