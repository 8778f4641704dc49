#pragma once
// Shared by the HUD tests: a fresh data directory per test, log capture, and a small arena
// built in code around the game's own HUD template (content/templates/Hud/Hud.json) with the
// real match controller, clock, profile owner, references and adverts stand-in. The mode
// manager is a light one that puts a bare player vehicle on the spot.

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

#include "data/ProfileManager.h"
#include "hud/CanvasManager.h"
#include "hud/Minimap.h"
#include "match/GameManager.h"
#include "match/GlobalReferences.h"
#include "match/ModeManagerBase.h"
#include "match/TimeManager.h"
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
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "services/AdManager.h"
#include "vehicle/DamageManager.h"
#include "vehicle/PlayerCarManager.h"

namespace cy::hudtest {

using TempDir = testsupport::TempDir;

using LogCapture = testsupport::LogCapture;

/// What the player drives in the test arena.
enum class PlayerKind {
    Car,         ///< a car: car manager, damage model, vehicle physics, body, driving input
    WarMachine,  ///< a stand-in war machine: body and driving input, no car manager
    None,        ///< no player vehicle at all
};

/// A mode manager that puts a bare player vehicle on the spot and spawns nobody.
struct HudTestMode : ModeManagerBase {
    PlayerKind kind = PlayerKind::Car;
    int resets = 0;

    void OnStart() override {
        GameManager* gm = GameManager::Instance();
        if (gm && kind != PlayerKind::None) {
            GameObject* car = CreateGameObject("PlayerCar");
            auto* body = car->AddComponent<Rigidbody>();
            body->SetUseGravity(false);
            car->AddComponent<VehicleDrivingInput>()->SetEnabled(false);
            if (kind == PlayerKind::Car) {
                car->AddComponent<VehiclePhysics>();
                auto* damage = car->AddComponent<DamageManager>();
                auto* pcm = car->AddComponent<PlayerCarManager>();
                pcm->damageManager = Ref<DamageManager>(damage);
            }
            gm->playerObject = Ref<GameObject>(car);
        }
        ModeManagerBase::OnStart();
    }
    void ResetPlayer() override { ++resets; }
};

/// The pieces of the arena built by HudTest::StartArena.
struct Arena {
    GameManager* gm = nullptr;
    CanvasManager* hud = nullptr;
    Minimap* minimap = nullptr;
    GlobalReferences* refs = nullptr;
    AdManager* ads = nullptr;
    HudTestMode* mode = nullptr;
    GameObject* Player() const { return gm ? gm->playerObject.get() : nullptr; }
};

class HudTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
    std::unique_ptr<Engine> engine;
    ProfileManager* profile = nullptr;

    void SetUp() override {
        Random::Seed(11);
        DataDirectory::Set(dir.path().string());
        Analytics::Get().SetOutputFile((dir.path() / "analytics.jsonl").string());
        engine = std::make_unique<Engine>();
        Localization::Get().SetLanguage("English");
    }
    void TearDown() override {
        engine.reset();
        Analytics::Get().SetOutputFile("");
        Localization::Get().SetLanguage("English");
        KeyValueStore::Default().Close();
        DataDirectory::Set("");
    }

    static GameObject* Build(const char* json) {
        std::string error;
        GameObject* o = BuildObject(Json::parse(json), "hud test", nullptr, &error);
        EXPECT_NE(o, nullptr) << error;
        return o;
    }

    /// The arena with the game's HUD, run to the end of the set-up frame.
    Arena StartArena(PlayerKind kind = PlayerKind::Car) {
        Arena a;
        profile = Build(R"({"name": "ProfileManager", "template": "Managers/ProfileManager"})")
                      ->GetComponent<ProfileManager>();
        GameObject* gmObject = Build(R"({"name": "GameManager", "template": "Match/GameManager", "active": false})");
        a.gm = gmObject->GetComponent<GameManager>();

        GameObject* modeObject = CreateGameObject("Mode_Derby");
        GameObject* spawns = CreateGameObject("PlayerSpawns", &modeObject->transform());
        CreateGameObject("P0", &spawns->transform());
        modeObject->SetActive(false);
        a.mode = modeObject->AddComponent<HudTestMode>();
        a.mode->kind = kind;
        a.mode->spawnRateTimeAttempt = 1000;
        a.mode->playerSpawnPosParent = Ref<Transform>(&spawns->transform());
        a.gm->gameModes.push_back({GameMode::Derby, Ref<GameObject>(modeObject)});
        a.gm->allModeManagers.emplace_back(a.mode);

        GameObject* startCamera = CreateGameObject("StartCamera");
        startCamera->SetActive(false);
        a.gm->startCamera = Ref<Camera>(startCamera->AddComponent<Camera>());
        a.gm->vehicleCamera = Ref<Camera>(CreateGameObject("VehicleCamera")->AddComponent<Camera>());

        a.hud = Build(R"({"name": "HUD", "template": "Hud/Hud"})")->GetComponent<CanvasManager>();
        a.minimap = a.hud->GetComponentInChildren<Minimap>();
        CreateGameObject("Clock")->AddComponent<TimeManager>();

        GameObject* refsObject = CreateGameObject("GlobalReferences");
        auto* source = refsObject->AddComponent<AudioSource>();
        source->playOnAwake = false;
        a.refs = refsObject->AddComponent<GlobalReferences>();
        a.refs->globalAudioSource2d = Ref<AudioSource>(source);
        a.refs->greenBarSprite = "BarGreen";
        a.refs->yellowBarSprite = "BarYellow";
        a.refs->redBarSprite = "BarRed";
        a.refs->meteorSprite = "BlipMeteor";
        a.refs->meteorTargetSprite = "BlipMeteorTarget";
        a.ads = CreateGameObject("Ads")->AddComponent<AdManager>();

        gmObject->SetActive(true);
        engine->RunFrames(1);
        return a;
    }

    /// Runs frames until `seconds` of real time have passed since `mark` (real seconds).
    void RunToReal(float mark, float seconds) {
        while (Time::unscaledTime() < mark + seconds - 1e-4f) engine->RunFrames(1);
    }
    /// Runs frames until `seconds` of game time have passed since `mark` (game seconds).
    void RunToGame(float mark, float seconds) {
        while (Time::time() < mark + seconds - 1e-4f) engine->RunFrames(1);
    }

    static bool Shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
    template <class W> static bool Shown(const Ref<W>& w) { return w && w->gameObject().activeInHierarchy(); }
};

}  // namespace cy::hudtest
