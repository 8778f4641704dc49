// Steady play makes no heap allocations in the drivers and their navigation: planning
// steps, driving steps, the crowd's step, picking a new target and backing off.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/CountingNew.h"
#include "AiTestScene.h"
#include "ai/AiNavManager.h"
#include "ai/VehicleBotInput.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/navigation/NavigationSystem.h"

namespace cy::aitest {
namespace {

TEST(AiNoAlloc, PlanningDrivingRetargetingAndBackingOffDoNotAllocate) {
    TempDataDir data("noalloc");
    Random::Seed(5);
    Engine engine;
    engine.SetTargetFrameRate(30);
    ScenarioArena();
    Surface();
    GameObject* player = CreateGameObject("Player");
    player->transform().SetPosition({0, 0.5f, 0});
    MatchSetup m = Match(player);
    std::vector<VehicleBotInput*> bots;
    const glm::vec3 spawns[] = {{-50, 0.6f, -50}, {50, 0.6f, -50}, {-50, 0.6f, 50}, {50, 0.6f, 50}};
    for (int i = 0; i < 4; ++i) {
        bots.push_back(Opponent("Ai" + std::to_string(i), spawns[i], 45.f + 90.f * static_cast<float>(i)));
        m.mode->opponentsGameObjects.emplace_back(&bots.back()->gameObject());
    }
    // A gone opponent in the list: the target pick steps over it.
    GameObject* gone = CreateGameObject("Gone");
    m.mode->opponentsGameObjects.emplace_back(gone);
    Destroy(gone);
    engine.RunFor(2.f);  // meshes built, drivers started and planning
    NavigationSystem& nav = *NavigationSystem::Get();
    GameObject* near = CreateGameObject("Near");

    cytest::CountingNew counting;
    for (int step = 0; step < 50; ++step) {
        for (VehicleBotInput* b : bots) {
            if (step == 10) {
                // Arrived: a new target is drawn in the planning step.
                near->transform().SetPosition(b->transform().position() + glm::vec3(2, 0, 2));
                b->currentTarget = &near->transform();
            }
            if (step % 5 == 0) b->PlanStep();
            if (step == 20) b->DriveBackForAWhile();
            b->DriveStep(0.02f);
        }
        nav.PhysicsStep(0.02f);
        m.nav->GetNextCarWaypoint(nullptr);
    }
    counting.Stop();
    EXPECT_EQ(counting.count(), 0);
    for (VehicleBotInput* b : bots) EXPECT_TRUE(b->throttleBack);
    engine.RunFor(3.1f);
    for (VehicleBotInput* b : bots) EXPECT_FALSE(b->throttleBack) << "the back-off still ends";
}

}  // namespace
}  // namespace cy::aitest
