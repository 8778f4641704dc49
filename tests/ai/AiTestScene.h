#pragma once
// Scenes built in code for the AI tests, on a real engine with real physics, vehicles and
// navigation: a walled floor with box obstacles and a NavMeshSurface, box cars on four
// raycast wheels set up with the opponents' handling, and the match pieces the drivers
// read (a match controller, an active mode manager listing the opponents, AiNavManager).

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "ai/AiNavManager.h"
#include "ai/VehicleBotInput.h"
#include "match/GameManager.h"
#include "match/ModeManagerBase.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/storage/DataDirectory.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/PlayerCarManager.h"

namespace cy::aitest {

/// A fresh data directory for the navigation cache, removed afterwards.
class TempDataDir {
public:
    explicit TempDataDir(const std::string& tag) {
        // The process id keeps tests run side by side apart: under the address checker every
        // process puts its objects at the same addresses.
        dir_ = std::filesystem::temp_directory_path() /
               ("crashyard-ai-" + tag + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        DataDirectory::Set(dir_.string());
    }
    ~TempDataDir() {
        DataDirectory::Set("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
};

/// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
        spdlog::default_logger()->sinks().push_back(sink_);
    }
    ~LogCapture() { std::erase(spdlog::default_logger()->sinks(), sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    /// How many lines are exactly `text`.
    int Count(std::string_view text) const {
        int n = 0;
        for (const auto& msg : sink_->last_raw()) n += std::string_view(msg.payload.data(), msg.payload.size()) == text;
        return n;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

/// The match controller without its scene set-up (no HUD, cameras or mode objects here):
/// the drivers only read `inGame`, `playerObject` and `activeGameplayModeManager`.
class BareMatch : public GameManager {
public:
    void Start() override {}
};

/// A mode manager that only lists opponents (no spawn points or player lists here).
class BareMode : public ModeManagerBase {
public:
    void Awake() override {}
};

inline GameObject* StaticBox(const std::string& name, glm::vec3 centre, glm::vec3 size, float yawDeg = 0.f) {
    GameObject* go = CreateGameObject(name);
    go->layer = Layers::Map;
    go->transform().SetPositionAndRotation(centre, glm::angleAxis(glm::radians(yawDeg), glm::vec3(0, 1, 0)));
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
}

/// A floor of 2 * half metres square (top at y = 0), walled 2 m high.
inline void FloorAndWalls(float half) {
    GameObject* floor = StaticBox("Floor", {0, -0.5f, 0}, {2 * half + 2, 1, 2 * half + 2});
    floor->tag = "MapFloor";
    StaticBox("WallN", {0, 1, half + 0.5f}, {2 * half + 2, 2, 1});
    StaticBox("WallS", {0, 1, -half - 0.5f}, {2 * half + 2, 2, 1});
    StaticBox("WallE", {half + 0.5f, 1, 0}, {1, 2, 2 * half + 2});
    StaticBox("WallW", {-half - 0.5f, 1, 0}, {1, 2, 2 * half + 2});
}

/// The ~120 m arena of the scenario: walls and eight obstacles of different shapes, the
/// middle left open around the player's spawn.
inline void ScenarioArena() {
    FloorAndWalls(60.f);
    StaticBox("Block1", {-25, 1.5f, -25}, {10, 3, 6});
    StaticBox("Block2", {25, 1.5f, -25}, {6, 3, 10}, 30.f);
    StaticBox("Block3", {-25, 1.5f, 25}, {8, 3, 8}, 45.f);
    StaticBox("Block4", {25, 1.5f, 25}, {12, 3, 4});
    StaticBox("Pillar1", {0, 2, -35}, {3, 4, 3});
    StaticBox("Pillar2", {0, 2, 35}, {3, 4, 3});
    StaticBox("Barrier1", {-40, 0.6f, 0}, {2, 1.2f, 16});
    StaticBox("Barrier2", {40, 0.6f, 0}, {2, 1.2f, 16});
}

inline NavMeshSurface* Surface() {
    GameObject* go = CreateGameObject("NavMesh");
    return go->AddComponent<NavMeshSurface>();
}

/// Wheels in the car object's frame; the body box sits 0.15 m above the object origin.
inline std::vector<WheelSettings> CarWheels() {
    std::vector<WheelSettings> wheels;
    for (int i = 0; i < 4; ++i) {
        WheelSettings w;
        w.position = {(i % 2 == 0 ? -0.8f : 0.8f), 0.1f, (i < 2 ? 1.35f : -1.35f)};
        w.steered = i < 2;
        w.driven = true;
        wheels.push_back(w);
    }
    return wheels;
}

/// A 1200 kg box car on four wheels at `pos` (object origin; 0.6 m stands it on y = 0).
inline VehiclePhysics* Car(const std::string& name, glm::vec3 pos, float yawDeg, int layer, const std::string& tag) {
    GameObject* go = CreateGameObject(name);
    go->layer = layer;
    go->tag = tag;
    go->transform().SetPositionAndRotation(pos, glm::angleAxis(glm::radians(yawDeg), glm::vec3(0, 1, 0)));
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize({1.8f, 0.8f, 4.4f});
    box->SetCenter({0, 0.15f, 0});
    go->AddComponent<Rigidbody>()->SetMass(1200.f);
    auto* v = go->AddComponent<VehiclePhysics>();
    v->wheels = CarWheels();
    return v;
}

/// The handling every opponent gets when the vehicle set-up makes it an opponent.
inline void OpponentHandling(VehiclePhysics& v) {
    v.maxDriveForce = PlayerCarManager::kAiMaxDriveForce;
    v.maxSpeedForward = PlayerCarManager::kAiMaxSpeedForward;
    v.tireFriction = PlayerCarManager::kAiTireFriction;
    v.maxSteerAngle *= 2.f;
    v.aerodynamicDownforce = 0.25f;
    v.tractionControl = true;
    v.tractionControlRatio = 1.f;
    v.brakeAssist = true;
    v.brakeAssistRatio = 1.f;
    v.steeringLimit = true;
    v.steeringLimitRatio = 0.9f;
    v.steeringAssist = true;
    v.steeringAssistRatio = 1.f;
    if (Rigidbody* rb = v.GetComponent<Rigidbody>()) rb->SetMass(rb->mass() * 0.8f);
}

/// An opponent car with its driver, as the vehicle set-up leaves it (GetTarget called).
inline VehicleBotInput* Opponent(const std::string& name, glm::vec3 pos, float yawDeg) {
    VehiclePhysics* v = Car(name, pos, yawDeg, Layers::BodyAi, "BodyAi");
    OpponentHandling(*v);
    v->gameObject().AddComponent<PlayerCarManager>();
    auto* bot = v->gameObject().AddComponent<VehicleBotInput>();
    bot->antiRollFactor = 0.05f;
    bot->useNavigator = true;
    bot->GetTarget();
    return bot;
}

/// The match pieces the drivers read.
struct MatchSetup {
    BareMatch* match = nullptr;
    BareMode* mode = nullptr;
    AiNavManager* nav = nullptr;
};

inline MatchSetup Match(GameObject* player, bool inGame = true) {
    MatchSetup m;
    GameObject* go = CreateGameObject("GameManager");
    m.match = go->AddComponent<BareMatch>();
    m.match->inGame = inGame;
    m.match->playerObject = player;
    m.mode = CreateGameObject("DerbyManager")->AddComponent<BareMode>();
    m.match->activeGameplayModeManager = m.mode;
    m.nav = CreateGameObject("AiNavManager")->AddComponent<AiNavManager>();
    return m;
}

}  // namespace cy::aitest
