// Once warmed up, switching objects off and on and running frames with switched-off
// objects must not allocate (wrecked cars are switched off in the middle of play).

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "CoreTestTypes.h"

namespace {
thread_local bool g_counting = false;
thread_local long g_allocations = 0;
}  // namespace

// Counts every C++ allocation made on this thread while counting is on. The replaced
// operators pair malloc with free on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (g_counting) ++g_allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace cy {
namespace {

struct Counting {
    Counting() {
        g_allocations = 0;
        g_counting = true;
    }
    ~Counting() { g_counting = false; }
    long count() const { return g_allocations; }
};

// Updates every frame and physics step, so it stays in the engine's hook lists.
struct Ticking : Component {
    int updates = 0;
    void Update() override { ++updates; }
    void FixedUpdate() override {}
    void LateUpdate() override {}
};

/// A root with `parts` children of two levels, each ticking.
GameObject* MakeCar(int parts) {
    GameObject* car = CreateGameObject("Car");
    car->AddComponent<Ticking>();
    for (int i = 0; i < parts; ++i) {
        GameObject* part = CreateGameObject("Part", &car->transform());
        part->AddComponent<Ticking>();
        part->AddComponent<cytest::Sample>();
        CreateGameObject("Bolt", &part->transform())->AddComponent<Ticking>();
    }
    return car;
}

TEST(CoreNoAlloc, SwitchingObjectsOffAndOnAndRunningWithThemOff) {
    Engine engine;
    std::vector<GameObject*> cars;
    for (int i = 0; i < 6; ++i) cars.push_back(MakeCar(12));
    engine.RunFrames(3);
    // Warm up: the first switching grows lists that keep their room afterwards.
    for (GameObject* car : cars) car->SetActive(false);
    engine.RunFrames(2);
    for (GameObject* car : cars) car->SetActive(true);
    engine.RunFrames(2);

    Counting counting;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < cars.size(); i += 2) cars[i]->SetActive(false);
        engine.RunFrames(3);
        for (std::size_t i = 0; i < cars.size(); i += 2) cars[i]->SetActive(true);
        engine.RunFrames(3);
    }
    EXPECT_EQ(counting.count(), 0);
    const auto* ticking = cars[0]->GetComponent<Ticking>();
    const auto* steady = cars[1]->GetComponent<Ticking>();
    EXPECT_EQ(steady->updates - ticking->updates, 9) << "updates only while on";
}

}  // namespace
}  // namespace cy
