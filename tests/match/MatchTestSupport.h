/*
 * Builds a small playable arena in code and drives it frame by frame for the match tests.
 * MatchTest sets up the directory, analytics and engine for each test, MakeMenuManagers adds the
 * managers that normally come from the menu, and BuildArena adds the arena itself and wakes the
 * controller last. StartArena chains these steps, after which PlayToGo carries the match through
 * the countdown and RunToSinceGo moves on from there. TestModeManager stands in for the real modes
 * and records when it was started and which opponents it spawned, and tests read those records
 * through the Arena handed back to them.
 */
#pragma once
// Shared by the match-flow tests: a fresh data directory per test (also behind the settings
// store and the analytics file), log and analytics capture, and an arena built in code with
// the real controller, clock, HUD, minimap, references, adverts stand-in and camera rig.

#include "../support/TestSupport.h"
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "data/ProfileManager.h"
#include "hud/CanvasManager.h"
#include "hud/Minimap.h"
#include "match/GameManager.h"
#include "match/GlobalReferences.h"
#include "match/ModeManagerBase.h"
#include "match/TimeManager.h"
#include "match/VehicleCameraSettings.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/services/Analytics.h"
#include "platform/services/Localization.h"
#include "platform/storage/DataDirectory.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/VehicleCameraRig.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "services/AdManager.h"

namespace cy::matchtest {

/// Makes a sound clip of `seconds` known by `name`.
inline void RegisterClip(const std::string& name, float seconds) {
    AudioClip clip;
    clip.name = name;
    clip.length = seconds;
    AudioClips::Register(std::move(clip));
}

using TempDir = testsupport::TempDir;

using LogCapture = testsupport::LogCapture;

/// A mode manager that builds a bare player vehicle and numbered opponents.
struct TestModeManager : ModeManagerBase {
    // When false, this manager leaves the controller's player and camera untouched, but the base
    // start still runs.
    bool createPlayer = true;
    bool playerBody = true;
    bool cameraOffsets = false;  // give the car a VehicleCameraSettings (distance +1, height +0.5)
    int onStartCalls = 0;
    // Stays at -1 until OnStart runs, which tells a mode that was not started from one started at
    // time 0.
    float onStartTime = -1.f;  // game seconds
    int onGameStartedCalls = 0;
    std::vector<int> spawnNumbers;
    std::vector<float> spawnTimes;  // game seconds

    // The car is built, placed and handed to the controller before the base start runs, so the
    // base begins with the player already there. With no controller instance the player is skipped
    // and only the base start happens.
    void OnStart() override {
        ++onStartCalls;
        onStartTime = Time::time();
        GameManager* gm = GameManager::Instance();
        if (createPlayer && gm) {
            GameObject* car = CreateGameObject("PlayerCar");
            car->AddComponent<VehicleDrivingInput>();
            // BuildArena makes no ground, so with gravity on the car would fall away from its
            // spawn point and position checks would drift.
            if (playerBody) car->AddComponent<Rigidbody>()->SetUseGravity(false);
            if (cameraOffsets) {
                auto* offsets = car->AddComponent<VehicleCameraSettings>();
                offsets->distanceOffset = 1.f;
                offsets->heightOffset = 0.5f;
            }
            // The pick can be null, for example when there is no PlayerListManager; the car then
            // stays where it was created.
            if (Transform* p = GetRandomPlayerSpawnTransform())
                car->transform().SetPositionAndRotation(p->position(), p->rotation());
            gm->playerObject = Ref<GameObject>(car);
            gm->SetCamera(nullptr, true);
            gm->ApplyCameraSetting(0);
            // The car cannot be driven until other code turns this input on again; nothing in this
            // class does.
            car->GetComponent<VehicleDrivingInput>()->SetEnabled(false);
        }
        ModeManagerBase::OnStart();
    }
    void OnGameStarted() override { ++onGameStartedCalls; }
    // Notes the number and game time, then raises both counters and the list together, because
    // RemoveOpponent and the limit checks in the tests rely on them agreeing. The bot is a bare
    // object left where it was created: no spawn point is picked, so a test that needs
    // usedAiSpawnPositions filled has to do that itself.
    void SpawnAI(int aiNumber) override {
        spawnNumbers.push_back(aiNumber);
        spawnTimes.push_back(Time::time());
        GameObject* bot = CreateGameObject(fmt::format("BOT_{}", aiNumber));
        ++totalSpawnedCars;
        opponentsGameObjects.emplace_back(bot);
        ++currentAiCars;
    }
    /// What the damage model does 10 s after an opponent's death.
    void RemoveOpponent(std::size_t i) {
        // The index must be valid. The list entry and the count go down before the new attempt, so
        // the attempt sees a free place: with a limit of 3 and 3 cars, the count drops to 2 and
        // the attempt brings it back to 3 at once.
        Destroy(opponentsGameObjects[i].get());
        opponentsGameObjects.erase(opponentsGameObjects.begin() + static_cast<long>(i));
        --currentAiCars;
        RepeatingSpawnAI();
    }
};

/// The pieces of an arena built by MatchTest::BuildArena.
struct Arena {
    // Plain pointers that own nothing. Those whose ArenaOptions flag is off stay null, so a test
    // that leaves a piece out must not follow its pointer.
    GameManager* gm = nullptr;
    CanvasManager* hud = nullptr;
    Minimap* minimap = nullptr;
    TimeManager* clock = nullptr;
    GlobalReferences* refs = nullptr;
    AdManager* ads = nullptr;
    VehicleCameraRig* rig = nullptr;
    GameObject* startCamera = nullptr;
    GameObject* vehicleCamera = nullptr;
    std::vector<TestModeManager*> modes;  // one per GameMode except None, in enum order
    // Gives null for GameMode::None, which gets no manager.
    TestModeManager* Mode(GameMode m) const {
        for (auto* x : modes)
            if (x->thisGameMode == m) return x;
        return nullptr;
    }
};

// The defaults give a complete arena; a test switches off single pieces to see how the rest copes
// without them. Leaving out the rig still creates both cameras and the rig's object, just without
// the rig component.
struct ArenaOptions {
    bool hud = true;
    bool minimap = true;
    bool clock = true;
    bool refs = true;
    bool ads = true;
    bool rig = true;
    int spawnRate = 5;      // spawnRateTimeAttempt of every mode manager
    float maxGameTime = 180.f;
    bool modesLeftOn = false;  // mode objects switched on in the scene by mistake
};

class MatchTest : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, so the folder outlives the log capture and the
    // engine.
    TempDir dir;
    LogCapture log;
    std::unique_ptr<Engine> engine;
    // Filled by the listener from SetUp, which keeps the name and drops the value sent with it.
    std::vector<std::string> events;  // analytics design events, in order
    int analyticsSub = 0;
    // Both manager pointers stay null until MakeMenuManagers runs, and also when it is told to
    // leave that manager out.
    ProfileManager* profile = nullptr;
    PlayerListManager* lists = nullptr;

    // The directory, the analytics file and the listener are in place before the engine is made,
    // so an event sent during its creation already lands in this test's folder and list.
    void SetUp() override {
        Random::Seed(7);  // the same spawn points and explosions whatever ran before
        DataDirectory::Set(dir.path().string());
        Analytics::Get().SetOutputFile((dir.path() / "analytics.jsonl").string());
        analyticsSub = Analytics::Get().Subscribe(
            [this](const std::string& name, std::optional<float>) { events.push_back(name); });
        engine = std::make_unique<Engine>();
        Localization::Get().SetLanguage("English");
    }
    // The engine goes first, while the listener and directory still belong to this test, so that
    // objects being destroyed can still report. The listener must be removed before the fixture
    // dies because it holds a pointer to it. The settings store is closed before the directory it
    // lives in is cleared.
    void TearDown() override {
        engine.reset();
        Analytics::Get().Unsubscribe(analyticsSub);
        Analytics::Get().SetOutputFile("");
        Localization::Get().SetLanguage("English");
        KeyValueStore::Default().Close();
        DataDirectory::Set("");
    }

    // Compares whole names, so a longer event that merely starts with this text is not counted.
    int CountEvents(std::string_view name) const {
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }
    // Picks out both kinds of cash event by prefix and keeps them in the order they were sent, so
    // tests can compare the sequence as well as the content.
    std::vector<std::string> CashEvents() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.starts_with("ZKT_ARENA_CASH_") || e.starts_with("ZKT_ALLTIMECASH_")) out.push_back(e);
        return out;
    }

    /// The menu's run-long managers, as they are when an arena loads.
    void MakeMenuManagers(GameMode mode, bool withProfile = true, bool withLists = true) {
        if (withProfile) {
            GameObject* o = CreateGameObject("ProfileManager");
            // The object stays off while the settings are filled in, so the manager wakes with its
            // rows present rather than with empty lists.
            o->SetActive(false);
            profile = o->AddComponent<ProfileManager>();
            // The last number, 3, is the opponent limit. It is the same in each row so that the
            // limit does not depend on the quality picked for the machine running the tests.
            profile->qualitySettings = {{DeviceQuality::Low, 0.5f, 3}, {DeviceQuality::Mid, 0.5f, 3},
                                        {DeviceQuality::High, 0.5f, 3}};
            profile->sessionCountSettings = {{1, 1.f}, {2, 0.75f}, {3, 0.5f}};
            o->SetActive(true);
        }
        if (withLists) lists = CreateGameObject("PlayerListManager")->AddComponent<PlayerListManager>();
        // One frame lets the managers start. The mode is written after it, so nothing they do
        // while starting can overwrite the mode the test asked for.
        engine->RunFrames(1);
        if (lists) lists->activeGameMode = mode;
    }

    /// Builds the arena's objects; the controller first runs at the next frame.
    Arena BuildArena(const ArenaOptions& opt = {}) {
        Arena a;
        std::string error;
        // The controller comes from the real content template but is created switched off, because
        // its creation handler should not run until the modes, cameras and other pieces below
        // exist.
        Json entry = Json::parse(R"({"name": "GameManager", "template": "Match/GameManager", "active": false})");
        GameObject* gmObject = BuildObject(entry, "test arena", nullptr, &error);
        EXPECT_NE(gmObject, nullptr) << error;
        a.gm = gmObject->GetComponent<GameManager>();

        // Hitman is taken as the last mode: one added after it in the enum would get no manager
        // here until this bound is moved.
        for (int m = 0; m <= static_cast<int>(GameMode::Hitman); ++m) {
            if (static_cast<GameMode>(m) == GameMode::None) continue;
            GameObject* o = CreateGameObject(std::string("Mode_") + ToString(static_cast<GameMode>(m)));
            GameObject* players = CreateGameObject("PlayerSpawns", &o->transform());
            GameObject* bots = CreateGameObject("AiSpawns", &o->transform());
            // Player points lie on the x axis and opponent points on the z axis, at 0, 10 and 20.
            // Two different points of one kind are thus at least 10 units apart, which lets a test
            // tell by distance that a car has changed its place.
            for (int i = 0; i < 3; ++i) {
                CreateGameObject(fmt::format("P{}", i), &players->transform())
                    ->transform()
                    .SetLocalPosition({10.f * static_cast<float>(i), 0.f, 0.f});
                CreateGameObject(fmt::format("A{}", i), &bots->transform())
                    ->transform()
                    .SetLocalPosition({0.f, 0.f, 10.f * static_cast<float>(i)});
            }
            // Off before the component is added, so the manager does not wake before its mode,
            // period and spawn parents are set.
            o->SetActive(false);
            auto* mm = o->AddComponent<TestModeManager>();
            mm->thisGameMode = static_cast<GameMode>(m);
            mm->spawnRateTimeAttempt = opt.spawnRate;
            mm->maxGameTime = opt.maxGameTime;
            mm->playerSpawnPosParent = Ref<Transform>(&players->transform());
            mm->aiSpawnPosParent = Ref<Transform>(&bots->transform());
            a.modes.push_back(mm);
            // The controller gets each mode twice, as a mode-to-object pair here and as a manager
            // reference below; the two lists have to describe the same objects.
            a.gm->gameModes.push_back({mm->thisGameMode, Ref<GameObject>(o)});
            a.gm->allModeManagers.emplace_back(mm);
        }

        a.startCamera = CreateGameObject("StartCamera");
        a.startCamera->SetActive(false);
        a.startCamera->transform().SetPosition({0.f, 20.f, -30.f});
        auto* startCam = a.startCamera->AddComponent<Camera>();
        // The rig sits on its own object and moves the vehicle camera, which the controller
        // switches off until the start camera has flown to it.
        GameObject* rigObject = CreateGameObject("CameraRig");
        a.vehicleCamera = CreateGameObject("VehicleCamera");
        auto* carCam = a.vehicleCamera->AddComponent<Camera>();
        // Without the rig, both a.rig and the controller's reference to it stay empty, while the
        // two cameras below are assigned either way.
        if (opt.rig) {
            a.rig = rigObject->AddComponent<VehicleCameraRig>();
            a.rig->cameraTransform = Ref<Transform>(&a.vehicleCamera->transform());
            a.gm->vehicleCameraController = Ref<VehicleCameraRig>(a.rig);
        }
        a.gm->vehicleCamera = Ref<Camera>(carCam);
        a.gm->startCamera = Ref<Camera>(startCam);

        if (opt.hud) a.hud = BuildHud();
        if (opt.minimap) {
            GameObject* o = CreateGameObject("Minimap");
            auto* group = o->AddComponent<CanvasGroup>();
            a.minimap = o->AddComponent<Minimap>();
            a.minimap->minimapCG = Ref<CanvasGroup>(group);
        }
        if (opt.clock) a.clock = CreateGameObject("Clock")->AddComponent<TimeManager>();
        if (opt.refs) {
            GameObject* refsObject = CreateGameObject("GlobalReferences");
            auto* source = refsObject->AddComponent<AudioSource>();
            // Keeps the source silent until code asks for a sound, so one-shot counts start from
            // zero.
            source->playOnAwake = false;
            a.refs = refsObject->AddComponent<GlobalReferences>();
            a.refs->globalAudioSource2d = Ref<AudioSource>(source);
            // The clips are registered before their names are assigned, so a lookup by name finds
            // them from the first use.
            RegisterClip("test_countdown", 10.f);
            RegisterClip("test_countdown_done", 10.f);
            a.refs->countdown1AC = "test_countdown";
            a.refs->countdownDoneAC = "test_countdown_done";
            GameObject* holder = CreateGameObject("Templates");  // kept out of play, like loaded templates
            holder->SetActive(false);
            GameObject* boom = CreateGameObject("Explosion", &holder->transform());
            GameObject* carBoom = CreateGameObject("CarExplosion", &holder->transform());
            a.refs->explosionPrefab = Ref<GameObject>(boom);
            a.refs->explosionCarPrefab = Ref<GameObject>(carBoom);
        }
        if (opt.ads) a.ads = CreateGameObject("Ads")->AddComponent<AdManager>();
        // Done before the controller wakes, so it meets modes that are already running, as it
        // would in a wrongly saved scene.
        if (opt.modesLeftOn)
            for (TestModeManager* m : a.modes) m->gameObject().SetActive(true);
        gmObject->SetActive(true);  // creation handler with everything in place
        return a;
    }

    /// Arena plus menu managers, run to the end of the set-up frame.
    Arena StartArena(GameMode mode, const ArenaOptions& opt = {}) {
        // The menu managers come first because spawn point picks need the PlayerListManager. The
        // single frame at the end lets the controller and the chosen mode start, so the manager's
        // onStartTime is set on return.
        MakeMenuManagers(mode);
        Arena a = BuildArena(opt);
        engine->RunFrames(1);
        return a;
    }

    /// From set-up through the countdown to the end of the frame of "GO!".
    void PlayToGo(Arena& a) {
        a.gm->pickedControls = true;
        a.gm->StartSemaphore();
        // The cap of 200 frames turns a countdown that does not finish into a failed assertion
        // instead of an endless loop. That assertion leaves only this helper: the calling test
        // carries on, with goTime unchanged.
        for (int frames = 0; !a.gm->inGame && frames < 200; ++frames) engine->RunFrames(1);
        ASSERT_TRUE(a.gm->inGame);
        goTime = Time::unscaledTime();
    }
    /// Real (unscaled) time of the frame of "GO!", set by PlayToGo.
    float goTime = 0.f;
    /// Runs frames until `seconds` of real time have passed since the real time `mark`
    /// (unlike a row of RunFor calls, whose frame overshoots add up).
    void RunTo(float mark, float seconds) {
        while (Time::unscaledTime() < mark + seconds - 1e-4f) engine->RunFrames(1);
    }
    // Needs PlayToGo first, since goTime is 0 before it. Times count from "GO!" and not from the
    // previous call: asking for 2 and then 5 ends at 5 s, not 7. RunTo treats a frame within
    // 0.0001 s of the target as having reached it, so rounding does not cost an extra frame.
    void RunToSinceGo(float seconds) { RunTo(goTime, seconds); }

private:
    CanvasManager* BuildHud() {
        GameObject* root = CreateGameObject("HUD");
        // The root is off until the references below are filled in, so CanvasManager wakes with
        // its views, texts and buttons connected.
        root->SetActive(false);
        auto* hud = root->AddComponent<CanvasManager>();
        // Enters each view in allViews as well as returning it. A view made without this helper
        // would be missing from that list, and so from whatever the HUD does to its views as a
        // group.
        auto view = [&](const char* name) {
            GameObject* v = CreateGameObject(name, &root->transform());
            v->AddComponent<CanvasGroup>();
            hud->allViews.emplace_back(v);
            return v;
        };
        // This helper and the two after it create plain children that are not entered in allViews;
        // they show and hide with the parent they are given.
        auto text = [&](const char* name, GameObject* parent) {
            return Ref<Text>(CreateGameObject(name, &parent->transform())->AddComponent<Text>());
        };
        auto image = [&](const char* name, GameObject* parent) {
            return Ref<Image>(CreateGameObject(name, &parent->transform())->AddComponent<Image>());
        };
        auto button = [&](const char* name, GameObject* parent) {
            return Ref<Button>(CreateGameObject(name, &parent->transform())->AddComponent<Button>());
        };
        hud->startingView = Ref<GameObject>(view("StartingView"));
        GameObject* play = view("GameplayView");
        hud->gameplayView = Ref<GameObject>(play);
        hud->pauseView = Ref<GameObject>(view("PauseView"));
        GameObject* won = view("GameWonView");
        hud->gameWonView = Ref<GameObject>(won);
        GameObject* lost = view("GameLostView");
        hud->gameLostView = Ref<GameObject>(lost);
        GameObject* cut = view("CutSceneView");
        hud->cutSceneView = Ref<GameObject>(cut);
        hud->currentCashText = text("Cash", play);
        hud->timeLeftText = text("TimeLeft", play);
        hud->filledImage = image("Filled", play);
        // The formatted name is a temporary, but it lives until the whole call ends, which is long
        // enough for the pointer passed to image.
        for (int i = 0; i < 4; ++i) hud->semaphoresList.push_back(image(fmt::format("Light{}", i).c_str(), play));
        // Hangs on the root rather than on a view, so switching a view off does not hide the
        // notification.
        hud->middleNotificationText = text("Middle", root);
        hud->restartGameWonButton = button("RestartWon", won);
        hud->returnToMainMenuGameWonButton = button("MenuWon", won);
        hud->cashEarnedOnWon = text("CashWon", won);
        hud->restartGameLostButton = button("RestartLost", lost);
        hud->returnToMainMenuGameLostButton = button("MenuLost", lost);
        hud->cashEarnedOnLost = text("CashLost", lost);
        hud->trophyImage = image("Trophy", cut);
        hud->skullImage = image("Skull", cut);
        // The two fades, the particles and the confetti are each switched off on their own, so
        // turning the root on at the end does not show them.
        GameObject* fadeIn = CreateGameObject("FadeIn", &root->transform());
        fadeIn->SetActive(false);
        hud->fadeIn = Ref<GameObject>(fadeIn);
        GameObject* fadeOut = CreateGameObject("FadeOut", &root->transform());
        fadeOut->SetActive(false);
        hud->fadeOut = Ref<GameObject>(fadeOut);
        GameObject* particles = CreateGameObject("BottomBarParticles", &root->transform());
        particles->SetActive(false);
        hud->bottomBarParticles = Ref<GameObject>(particles);
        GameObject* confetti = CreateGameObject("Confetti", &root->transform());
        confetti->SetActive(false);
        hud->confettiTemplate = Ref<GameObject>(confetti);
        root->SetActive(true);
        return hud;
    }
};

}  // namespace cy::matchtest
