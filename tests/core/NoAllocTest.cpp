// Once warmed up, switching objects off and on and running frames with switched-off
// objects must not allocate (wrecked cars are switched off in the middle of play).

#include <gtest/gtest.h>

#include "../support/CountingNew.h"
#include "CoreTestTypes.h"

namespace cy {
namespace {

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

    cytest::CountingNew counting;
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
