// The damage model's two hot paths on the full test car (eight detachable panels, four
// tyres): one processed impact (dent, damage, impact cash) and one ExplodeParts (every part
// and tyre thrown off, the blast on the bodies within 35 m). Reports heap allocations per
// call next to the time.

#define CRASHYARD_COUNT_ALLOCATIONS
#include "AllocationCounter.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "hud/CanvasManager.h"
#include "match/GameManager.h"
#include "match/GlobalReferences.h"
#include "match/ModeManager.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/storage/DataDirectory.h"
#include "platform/vehicle/VehicleImpact.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/DamageManager.h"
#include "vehicle/DetachablePart.h"
#include "vehicle/DetachableTire.h"
#include "vehicle/PlayerCarManager.h"

namespace {

using namespace cy;

/// An arena with a floor, a running match, scene references and ten crates around the car.
class Arena {
public:
    Arena() {
        spdlog::set_level(spdlog::level::warn);
        dir_ = std::filesystem::temp_directory_path() / "cy_bench_damage";
        std::filesystem::create_directories(dir_);
        DataDirectory::Set(dir_.string());
        // The path is derived from this source file's location, so the templates come from the
        // test content in the source tree, which has to be present at run time.
        SetContentRoot((std::filesystem::path(__FILE__).parent_path() / "../tests/vehicle/content").lexically_normal().string());
        // Emptied once the content root is set, so that the car template is loaded from this root
        // and not taken from an earlier one.
        ClearTemplateCache();
        Random::Seed(7);
        engine = std::make_unique<Engine>();
        GameObject* floor = CreateGameObject("Floor");
        floor->layer = Layers::Map;
        floor->tag = "MapFloor";
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
        gm = CreateGameObject("GameManager")->AddComponent<GameManager>();
        // As in an arena reached from the menu: the HUD and the mode registry are there.
        CreateGameObject("HUD")->AddComponent<CanvasManager>();
        CreateGameObject("ModeManager")->AddComponent<ModeManager>();
        CreateGameObject("GlobalReferences")->AddComponent<GlobalReferences>();
        for (int i = 0; i < 10; ++i) {
            GameObject* crate = CreateGameObject("Crate");
            crate->AddComponent<BoxCollider>();
            crate->AddComponent<Rigidbody>()->SetMass(40.f);
            crates_.push_back(crate);
        }
        PlaceCrates();
        // The first frame lets the managers and crates start. The two match fields are set after
        // it, so they win over any value that start-up gives them.
        engine->RunFrame(0.02f);
        gm->inGame = true;
        gm->activeCashMultiplier = 0.f;
    }
    // Tears down in reverse: the engine while its data directory still exists, then the cache and
    // the path. The error_code overload keeps a failed delete from throwing, which in a destructor
    // would end the program.
    ~Arena() {
        engine.reset();
        ClearTemplateCache();
        DataDirectory::Set("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Returns null when the template cannot be loaded, so callers must check. Init runs straight
    // after instantiation, before any frame has been run with the new car.
    GameObject* Car(VariantType type) {
        GameObject* proto = LoadTemplate("Player/Vehicles/TestCar");
        if (!proto) return nullptr;
        // glm takes w first here, so this is the identity rotation.
        GameObject* car = Instantiate(*proto, {0, 0.5f, 0}, glm::quat(1, 0, 0, 0));
        car->name = "TestCar";
        car->GetComponent<PlayerCarManager>()->Init(type);
        return car;
    }
    /// Puts the crates back within the blast's reach, at rest.
    void PlaceCrates() {
        for (std::size_t i = 0; i < crates_.size(); ++i) {
            // A row along x at z = 12, from x = -15 to x = 12. The farthest crate is about 19.2 m
            // from the origin, well inside the 35 m blast.
            crates_[i]->transform().SetPosition({-15.f + 3.f * static_cast<float>(i), 0.5f, 12.f});
            crates_[i]->transform().SetRotation(glm::quat(1, 0, 0, 0));
            auto* rb = crates_[i]->GetComponent<Rigidbody>();
            // The previous explosion may have left the crates moving; without this reset each
            // iteration would start from a different state.
            rb->SetVelocity(glm::vec3(0.f));
            rb->SetAngularVelocity(glm::vec3(0.f));
        }
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->RunFrame(0.02f);
    }

    std::unique_ptr<Engine> engine;
    GameManager* gm = nullptr;

private:
    std::filesystem::path dir_;
    // Not owned; the objects belong to the scene and are only moved about here.
    std::vector<GameObject*> crates_;
};

void BM_ProcessedImpact(benchmark::State& state) {
    Arena arena;
    GameObject* car = arena.Car(VariantType::Player);
    if (!car) {
        state.SkipWithError("no test car template");
        return;
    }
    // Gives the car's components time to start before an impact is sent to them.
    arena.Frames(2);
    auto* vehicle = car->GetComponent<VehiclePhysics>();
    auto* dm = car->GetComponent<DamageManager>();
    // Damage adds up over every iteration on this one car. With an ordinary limit it would be
    // wrecked partway and the remaining iterations would measure something else.
    dm->maxDamage = 1e30f;  // never wrecked
    ProcessedImpact impact;
    impact.localVelocity = {0.f, 0.f, -20.f};  // s = 400
    impact.localPoint = {0.5f, 0.4f, 1.9f};
    impact.worldPoint = impact.localPoint;
    impact.speed = 20.f;
    const long long allocBefore = cybench::Allocations();
    long long calls = 0;
    for (auto _ : state) {
        // Sends the impact straight to the event's listeners, without a collision or a frame, so
        // just their work is timed.
        vehicle->onImpact.Dispatch(impact);
        ++calls;
        benchmark::DoNotOptimize(dm->currentDamage);
    }
    // The fallback to 1 avoids a division by zero when the loop never ran.
    state.counters["allocs/impact"] =
        static_cast<double>(cybench::Allocations() - allocBefore) / static_cast<double>(calls ? calls : 1);
}
BENCHMARK(BM_ProcessedImpact);

// An explosion strips the car, so each iteration needs a fresh one. Building and clearing away
// happen with the timer paused, and only the ExplodeParts call is timed.
void BM_ExplodeParts(benchmark::State& state) {
    Arena arena;
    long long allocs = 0, calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        arena.PlaceCrates();
        GameObject* car = arena.Car(VariantType::Ai);
        if (!car) {
            state.SkipWithError("no test car template");
            return;
        }
        arena.Frames(1);  // the car and its panels join the physics world
        auto* dm = car->GetComponent<DamageManager>();
        std::vector<Ref<GameObject>> debris;
        // Collected before the blast, because the panels are thrown off the car and destroying the
        // car alone would not be enough to remove them.
        for (const auto& p : dm->allDetachableParts) debris.emplace_back(&p->gameObject());
        // Both counter readings fall while the timer is paused, so taking them adds nothing to the
        // measured time.
        const long long before = cybench::Allocations();
        state.ResumeTiming();

        dm->ExplodeParts();

        state.PauseTiming();
        allocs += cybench::Allocations() - before;
        ++calls;
        // The loose tyres can be gathered only now, after the call; a tyre without a spawned
        // object is skipped.
        for (const auto& t : dm->allDetachableTires)
            if (t && t->instantiatedTire) debris.push_back(t->instantiatedTire);
        for (const auto& d : debris)
            if (d) Destroy(d.get());
        Destroy(car);
        // Runs a frame on the destroyed objects before the next iteration puts a new car in the
        // same place.
        arena.Frames(1);
        state.ResumeTiming();
    }
    state.counters["allocs/explosion"] = static_cast<double>(allocs) / static_cast<double>(calls ? calls : 1);
}
BENCHMARK(BM_ExplodeParts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
