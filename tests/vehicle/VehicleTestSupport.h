#pragma once
// Shared by the vehicle tests: a fresh data directory per test, log capture, and a small
// arena built in code on a real engine (floor, match controller, a mode manager that counts
// its spawn attempts, scene references, minimap) into which copies of the test car template
// (tests/vehicle/content/templates/Player/Vehicles/TestCar.json) are set up as the player's
// car or opponents and driven by real physics steps.

#include "../support/TestSupport.h"
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "data/GenericPlayerProfile.h"
#include "data/PlayerListManager.h"
#include "platform/ui/RectTransform.h"  // hud/Blip.h uses it without including it
#include "hud/Blip.h"
#include "hud/Minimap.h"
#include "match/GameManager.h"
#include "match/GlobalReferences.h"
#include "match/ModeManagerBase.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/storage/DataDirectory.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/DamageManager.h"
#include "vehicle/DetachablePart.h"
#include "vehicle/DetachableTire.h"
#include "vehicle/PlayerCarManager.h"

namespace cy::vehicletest {

inline constexpr const char* kCarTemplate = "Player/Vehicles/TestCar";

using TempDir = testsupport::TempDir;

using LogCapture = testsupport::LogCapture;

/// A mode manager that never spawns by itself and records the attempts it is asked for.
struct CountingMode : ModeManagerBase {
    int onStartCalls = 0;
    std::vector<int> spawnNumbers;
    void OnStart() override { ++onStartCalls; }
    void SpawnAI(int aiNumber) override {
        spawnNumbers.push_back(aiNumber);
        ++totalSpawnedCars;
        ++currentAiCars;
    }
};

/// One set-up copy of the test car and its main components.
struct Car {
    GameObject* object = nullptr;
    PlayerCarManager* pcm = nullptr;
    DamageManager* dm = nullptr;
    VehiclePhysics* vehicle = nullptr;
    Rigidbody* body = nullptr;

    DetachablePart* Part(std::string_view name) const {
        for (const auto& p : dm->allDetachableParts)
            if (p && p->gameObject().name == name) return p.get();
        return nullptr;
    }
    DetachableTire* Tire(int i) const { return dm->allDetachableTires[static_cast<std::size_t>(i)].get(); }
    int TiresOff() const {
        int n = 0;
        for (const auto& t : dm->allDetachableTires) n += t && t->detached ? 1 : 0;
        return n;
    }
};

class VehicleTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
    std::unique_ptr<Engine> engine;
    GameManager* gm = nullptr;
    CountingMode* mode = nullptr;
    GlobalReferences* refs = nullptr;
    Minimap* minimap = nullptr;
    PlayerListManager* lists = nullptr;
    GameObject* floor = nullptr;

    void SetUp() override {
        DataDirectory::Set(dir.path().string());
        savedContentRoot_ = ContentRoot();
        SetContentRoot(std::string(CRASHYARD_TEST_SOURCE_DIR) + "/content");
        ClearTemplateCache();
        Random::Seed(20261222);
        Layers::ResetCollisionMatrix();
        engine = std::make_unique<Engine>();
    }
    void TearDown() override {
        engine.reset();
        ClearTemplateCache();
        SetContentRoot(savedContentRoot_);
        KeyValueStore::Default().Close();
        DataDirectory::Set("");
    }

    /// Frames of one physics step (0.02 s) each.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->RunFrame(0.02f);
    }
    void Seconds(float s) { Frames(static_cast<int>(std::lround(s / 0.02f))); }

    /// The player's selected vehicle as the arena sees it, with the three upgrade slots.
    void SelectVehicle(int speedLevel, float speedPerc, int forceLevel, float forcePerc, int healthLevel,
                       float healthPerc) {
        if (!lists) lists = CreateGameObject("PlayerListManager")->AddComponent<PlayerListManager>();
        auto gpp = std::make_shared<GenericPlayerProfile>();
        gpp->profileName = "TestCar";
        gpp->isUnlocked = true;
        auto slot = [&](const char* name, int level, float perc) {
            GenericProfileAttribute a;
            a.aType = GenericAttributeType::Upgrade;
            a.aName = name;
            a.aIndex = level;
            a.aMaxIndex = 3;
            a.aPerc = perc;
            gpp->values.push_back(a);
        };
        slot("speedForward", speedLevel, speedPerc);
        slot("driveForce", forceLevel, forcePerc);
        slot("health", healthLevel, healthPerc);
        lists->activeProfiles = {gpp};
        lists->playerIndex = 0;
    }

    /// Floor, match controller with one mode manager, scene references and minimap; the
    /// match is running after this (with no cash bonus, so awards read as they are).
    void BuildArena(bool running = true) {
        floor = CreateGameObject("Floor");
        floor->layer = Layers::Map;
        floor->tag = "MapFloor";
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({400, 1, 400});

        GameObject* modeObject = CreateGameObject("Mode_Derby");
        modeObject->SetActive(false);
        mode = modeObject->AddComponent<CountingMode>();
        mode->thisGameMode = GameMode::Derby;

        GameObject* gmObject = CreateGameObject("GameManager");
        gmObject->SetActive(false);
        gm = gmObject->AddComponent<GameManager>();
        gm->gameModes.push_back({GameMode::Derby, Ref<GameObject>(modeObject)});
        gm->allModeManagers.emplace_back(mode);
        gmObject->SetActive(true);

        refs = CreateGameObject("GlobalReferences")->AddComponent<GlobalReferences>();
        GameObject* holder = CreateGameObject("Templates");
        holder->SetActive(false);
        refs->explosionCarPrefab = Ref<GameObject>(CreateGameObject("CarExplosion", &holder->transform()));
        refs->carExplosionAC = "car_explosion";

        GameObject* blip = CreateGameObject("Blip", &holder->transform());
        blip->AddComponent<Blip>()->blipImage = Ref<Image>(blip->AddComponent<Image>());
        GameObject* mapObject = CreateGameObject("Minimap");
        mapObject->SetActive(false);
        minimap = mapObject->AddComponent<Minimap>();
        minimap->BlipPrefab = Ref<GameObject>(blip);
        mapObject->SetActive(true);
        Frames(1);
        gm->activeCashMultiplier = 0.f;
        gm->inGame = running;
    }

    /// A copy of the test car at `pos`, set up as `type`. `prepare` may change the
    /// template before the copy is made (fields are copied from it).
    Car SpawnCar(VariantType type, glm::vec3 pos = {0, 0.5f, 0}, float yawDeg = 0.f, const std::string& name = "TestCar") {
        GameObject* proto = LoadTemplate(kCarTemplate);
        EXPECT_NE(proto, nullptr);
        Car c;
        c.object = Instantiate(*proto, pos, glm::angleAxis(glm::radians(yawDeg), glm::vec3(0, 1, 0)));
        c.object->name = name;
        c.pcm = c.object->GetComponent<PlayerCarManager>();
        c.dm = c.object->GetComponent<DamageManager>();
        c.vehicle = c.object->GetComponent<VehiclePhysics>();
        c.body = c.object->GetComponent<Rigidbody>();
        c.pcm->Init(type);
        if (type == VariantType::Player && c.pcm->vehicleStandardInput) c.pcm->vehicleStandardInput->SetEnabled(false);
        return c;
    }
    /// The template's prototype, to change before copies are made.
    GameObject* Prototype() { return LoadTemplate(kCarTemplate); }

    /// A box flying at `velocity` (m/s) from `pos`.
    GameObject* Throw(const std::string& name, glm::vec3 pos, glm::vec3 velocity, float mass = 20.f,
                      glm::vec3 size = glm::vec3(0.4f)) {
        GameObject* go = CreateGameObject(name);
        go->transform().SetPosition(pos);
        go->AddComponent<BoxCollider>()->SetSize(size);
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(mass);
        rb->SetUseGravity(false);
        rb->SetVelocity(velocity);
        return go;
    }

private:
    std::string savedContentRoot_;
};

}  // namespace cy::vehicletest
