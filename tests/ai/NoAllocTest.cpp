// Steady play makes no heap allocations in the drivers and their navigation: planning
// steps, driving steps, the crowd's step, picking a new target and backing off.

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AiTestScene.h"
#include "ai/AiNavManager.h"
#include "ai/VehicleBotInput.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/navigation/NavigationSystem.h"

namespace {
thread_local bool g_counting = false;
thread_local long g_allocations = 0;
}  // namespace

// Counts every C++ allocation made on this thread while counting is on. Every form of
// operator new is replaced, the no-throw ones too (the standard library's sort buffers
// use them), so each block is freed by the same allocator that made it.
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

    long allocations = 0;
    g_allocations = 0;
    g_counting = true;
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
    g_counting = false;
    allocations = g_allocations;
    EXPECT_EQ(allocations, 0);
    for (VehicleBotInput* b : bots) EXPECT_TRUE(b->throttleBack);
    engine.RunFor(3.1f);
    for (VehicleBotInput* b : bots) EXPECT_FALSE(b->throttleBack) << "the back-off still ends";
}

}  // namespace
}  // namespace cy::aitest
