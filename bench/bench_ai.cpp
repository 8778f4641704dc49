// Opponent AI costs in a walled 120 m arena with obstacles on the real navigation mesh:
// one planning step of one opponent (path query to its target and steering), a bare path
// query across the arena, and the AI share of one physics step with 25 opponents (their
// driving and righting checks, the navigation agents' crowd step, and the planning steps
// that fall into that physics step: 25 opponents every 0.1 s = 5 per 0.02 s step).

#define CRASHYARD_COUNT_ALLOCATIONS
#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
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
#include "platform/navigation/Navigation.h"
#include "platform/navigation/NavigationSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/storage/DataDirectory.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/PlayerCarManager.h"

namespace {

using namespace cy;

// The match controller and mode manager without their scene set-up: the drivers only read
// `inGame`, `playerObject` and the opponents list.
class BenchMatch : public GameManager {
public:
    void Start() override {}
};
class BenchMode : public ModeManagerBase {
public:
    void Awake() override {}
};

void Box(glm::vec3 centre, glm::vec3 size, float yawDeg = 0.f) {
    GameObject* go = CreateGameObject("Static");
    // Every static piece goes on the Map layer, apart from the BodyPlayer and BodyAi layers that
    // the cars get below.
    go->layer = Layers::Map;
    go->transform().SetPositionAndRotation(centre, glm::angleAxis(glm::radians(yawDeg), glm::vec3(0, 1, 0)));
    go->AddComponent<BoxCollider>()->SetSize(size);
}

// Builds the same simplified car for the player and the opponents; only the name, position and
// layer differ, so the player's car also gets the opponents' speed and drive-force limits. The
// collider spans y -0.25 to 0.55 around the object's origin, so a car placed at y = 0.6 starts
// with its underside 0.35 m above the floor.
VehiclePhysics* Car(const std::string& name, glm::vec3 pos, int layer) {
    GameObject* go = CreateGameObject(name);
    go->layer = layer;
    go->transform().SetPosition(pos);
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize({1.8f, 0.8f, 4.4f});
    box->SetCenter({0, 0.15f, 0});
    go->AddComponent<Rigidbody>()->SetMass(960.f);
    auto* v = go->AddComponent<VehiclePhysics>();
    for (int i = 0; i < 4; ++i) {
        WheelSettings w;
        // Wheel order is front left, front right, rear left, rear right: even indices take the
        // negative x side and the first two the front axle. Wheel 1, for example, sits at x = 0.8,
        // z = 1.35 and steers.
        w.position = {(i % 2 == 0 ? -0.8f : 0.8f), 0.1f, (i < 2 ? 1.35f : -1.35f)};
        w.steered = i < 2;
        w.driven = true;
        v->wheels.push_back(w);
    }
    v->maxSpeedForward = PlayerCarManager::kAiMaxSpeedForward;
    v->maxDriveForce = PlayerCarManager::kAiMaxDriveForce;
    v->maxSteerAngle = 60.f;
    return v;
}

/// The arena with 25 opponents spread over it, all hunting the player in the middle.
struct Arena {
    std::unique_ptr<Engine> engine;
    // Not owned: these point at components of the scene's objects and must not be used after the
    // engine is reset.
    std::vector<VehicleBotInput*> bots;
    std::filesystem::path dataDir;

    Arena() {
        spdlog::set_level(spdlog::level::warn);
        dataDir = std::filesystem::temp_directory_path() / "crashyard-bench-ai";
        std::filesystem::remove_all(dataDir);
        DataDirectory::Set(dataDir.string());
        // A fixed seed makes everything drawn from this generator repeat from run to run, which
        // keeps results comparable.
        Random::Seed(1);
        engine = std::make_unique<Engine>();
        engine->SetTargetFrameRate(30);
        // A centre at y = -0.5 and a height of 1 put the floor's top at y = 0. The walls are
        // centred at 60.5 and 1 m thick, so their inner faces lie at 60 and leave 120 m between
        // them.
        Box({0, -0.5f, 0}, {122, 1, 122});
        Box({0, 1, 60.5f}, {122, 2, 1});
        Box({0, 1, -60.5f}, {122, 2, 1});
        Box({60.5f, 1, 0}, {1, 2, 122});
        Box({-60.5f, 1, 0}, {1, 2, 122});
        Box({-25, 1.5f, -25}, {10, 3, 6});
        Box({25, 1.5f, -25}, {6, 3, 10}, 30.f);
        Box({-25, 1.5f, 25}, {8, 3, 8}, 45.f);
        Box({25, 1.5f, 25}, {12, 3, 4});
        Box({0, 2, -35}, {3, 4, 3});
        Box({0, 2, 35}, {3, 4, 3});
        Box({-40, 0.6f, 0}, {2, 1.2f, 16});
        Box({40, 0.6f, 0}, {2, 1.2f, 16});
        CreateGameObject("NavMesh")->AddComponent<NavMeshSurface>();

        VehiclePhysics* player = Car("Player", {0, 0.6f, 0}, Layers::BodyPlayer);
        auto* match = CreateGameObject("GameManager")->AddComponent<BenchMatch>();
        // BenchMatch::Start does nothing, so the match state has to be filled in by hand, before
        // the first frame starts the drivers.
        match->inGame = true;
        match->playerObject = &player->gameObject();
        auto* mode = CreateGameObject("Mode")->AddComponent<BenchMode>();
        match->activeGameplayModeManager = mode;
        CreateGameObject("AiNavManager")->AddComponent<AiNavManager>();
        for (int i = 0; i < 25; ++i) {
            // A 5 by 5 grid with 25 m spacing, the column from i % 5 and the row from i / 5. For i
            // = 7 that gives x = 0, z = -25; i = 12 gives the origin, where the player already
            // stands.
            const float x = -50.f + 25.f * static_cast<float>(i % 5), z = -50.f + 25.f * static_cast<float>(i / 5);
            if (i == 12) continue;  // the player's spot
            VehiclePhysics* v = Car("Ai" + std::to_string(i), {x, 0.6f, z}, Layers::BodyAi);
            v->gameObject().AddComponent<PlayerCarManager>();
            bots.push_back(v->gameObject().AddComponent<VehicleBotInput>());
            mode->opponentsGameObjects.emplace_back(&v->gameObject());
        }
        // One more so there are 25 opponents.
        VehiclePhysics* v = Car("Ai25", {10, 0.6f, 12}, Layers::BodyAi);
        v->gameObject().AddComponent<PlayerCarManager>();
        bots.push_back(v->gameObject().AddComponent<VehicleBotInput>());
        mode->opponentsGameObjects.emplace_back(&v->gameObject());
        engine->RunFrames(2);  // mesh built, drivers started, agents on the crowd
        // Set after the start-up frames, so it replaces whatever target those frames left and
        // every planning step heads for the player.
        for (VehicleBotInput* b : bots) b->currentTarget = &player->transform();
    }
    // The engine goes first, while the data directory is still set and present; only then is the
    // path cleared and the directory deleted.
    ~Arena() {
        engine.reset();
        DataDirectory::Set("");
        std::filesystem::remove_all(dataDir);
    }
};

void BM_PlanningStep(benchmark::State& state) {
    Arena arena;
    std::size_t k = 0;
    for (VehicleBotInput* b : arena.bots) b->PlanStep();  // reach steady-state capacity
    // Read after the arena is built and every bot has planned once, so set-up and first-time
    // buffer growth stay out of the count.
    const long long before = cybench::Allocations();
    for (auto _ : state) {
        // Takes the bots in turn, so the result averages short and long routes. No frame runs in
        // this loop, so the physics does not move the cars between steps.
        VehicleBotInput* b = arena.bots[k++ % arena.bots.size()];
        b->PlanStep();
        benchmark::DoNotOptimize(b->targetAngle);
    }
    state.counters["allocs/step"] =
        static_cast<double>(cybench::Allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlanningStep);

void BM_PathAcrossTheArena(benchmark::State& state) {
    Arena arena;
    std::vector<glm::vec3> corners;
    // Room for 64 corners is reserved before counting starts, so a path of up to that length does
    // not make this vector grow during the measurement.
    corners.reserve(64);
    // Each straight line is blocked, so each query has to route around something: the diagonals
    // run through the boxes centred at ±25, the x line through the low walls at x = ±40, and the z
    // line through the pillars at z = ±35.
    const glm::vec3 ends[4][2] = {{{-50, 0, -50}, {50, 0, 50}},
                                  {{50, 0, -50}, {-50, 0, 50}},
                                  {{-55, 0, 0}, {55, 0, 0}},
                                  {{0, 0, -55}, {0, 0, 55}}};
    std::size_t k = 0;
    const long long before = cybench::Allocations();
    for (auto _ : state) {
        const auto& e = ends[k++ % 4];
        benchmark::DoNotOptimize(Navigation::CalculatePath(e[0], e[1], corners));
    }
    state.counters["allocs/query"] =
        static_cast<double>(cybench::Allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PathAcrossTheArena);

void BM_AiPerPhysicsStep25(benchmark::State& state) {
    Arena arena;
    // Fetched once the Arena exists, because the pointer is dereferenced without a check.
    NavigationSystem& nav = *NavigationSystem::Get();
    constexpr float kDt = 0.02f;
    std::size_t k = 0;
    for (VehicleBotInput* b : arena.bots) b->PlanStep();
    const long long before = cybench::Allocations();
    for (auto _ : state) {
        for (VehicleBotInput* b : arena.bots) b->DriveStep(kDt);
        nav.PhysicsStep(kDt);
        // k carries on between iterations, so five iterations, or 0.1 s of simulated time, plan
        // for all 25 bots exactly once.
        for (int i = 0; i < 5; ++i) arena.bots[k++ % arena.bots.size()]->PlanStep();
    }
    state.counters["allocs/step"] =
        static_cast<double>(cybench::Allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AiPerPhysicsStep25)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
