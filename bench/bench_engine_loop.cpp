// Cost of one engine frame with 1,000 objects whose components update every frame and
// physics step, and the heap allocations of a steady-state frame (goal: none).

#define CRASHYARD_COUNT_ALLOCATIONS
#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"

namespace {

struct Spinner : cy::Component {
    float speed = 90.f;
    float travelled = 0.f;
    void Update() override {
        transform().Rotate({0.f, speed * 0.016f, 0.f});
        travelled += transform().position().x * 0.001f;
    }
    void FixedUpdate() override { transform().Translate({0.f, 0.f, 0.01f}); }
};

struct Ticker : cy::Component {
    int ticks = 0;
    void Start() override { StartRoutine(Loop()); }
    cy::Routine Loop() {
        for (;;) {
            co_await cy::WaitSeconds(0.1f);
            ++ticks;
        }
    }
};

void BuildScene(int count) {
    for (int i = 0; i < count; ++i) {
        cy::GameObject* o = cy::CreateGameObject("Spinner");
        o->transform().SetPosition({static_cast<float>(i % 40), 0.f, static_cast<float>(i / 40)});
        o->AddComponent<Spinner>();
        // A child per object, as cars and props have, so world poses follow parents.
        cy::GameObject* child = cy::CreateGameObject("Part", &o->transform());
        child->transform().SetLocalPosition({0.f, 1.f, 0.f});
        if (i % 10 == 0) o->AddComponent<Ticker>();
    }
}

void BM_EngineFrame1000Objects(benchmark::State& state) {
    cy::Engine engine;
    BuildScene(1000);
    engine.SetTargetFrameRate(30);
    engine.RunFrames(60);  // let everything start and the routines settle
    long long allocs = 0;
    long long frames = 0;
    for (auto _ : state) {
        const long long before = cybench::Allocations();
        engine.Tick();
        allocs += cybench::Allocations() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(frames));
    state.counters["objects"] = static_cast<double>(engine.liveObjectCount());
}
BENCHMARK(BM_EngineFrame1000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
