// The navigation components on a real engine: a NavMeshSurface built from a scene's static
// colliders (and cached), path queries on the active surface, and NavMeshAgent moving its
// transform with the speed profile drivers rely on.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestScenes.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/navigation/Navigation.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/storage/DataDirectory.h"

namespace cy {
namespace {

using navtest::DistXZ;
using navtest::SegmentHitsSquare;

// Checks the navigation components on a live engine: what a surface gathers, when its mesh comes
// from the cache, which surface is active, and how agents speed up, brake, turn and warp. The
// fixture gives each test its own data directory and engine, and its helpers place box colliders,
// build a surface from them and put agents on it. The order counts: colliders must exist before
// the surface is built, and a built surface before an agent can take a destination. Time advances
// in steps of 0.02 s, so 50 steps are one second and the expected speeds and distances follow from
// plain kinematics.
constexpr float kStep = 0.02f;

class NavComponents : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory carries the test's name, so tests running side by side in separate
        // processes do not share a navigation cache.
        dir_ = std::filesystem::temp_directory_path() /
               ("crashyard-navcomp-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was broken off can leave its directory behind, and a cache file in it would
        // make the first build count as loaded.
        std::filesystem::remove_all(dir_);
        DataDirectory::Set(dir_.string());
        engine_ = std::make_unique<Engine>();
    }
    void TearDown() override {
        // The engine goes first, while its data directory is still set and on disk; removing the
        // directory comes last.
        engine_.reset();
        DataDirectory::Set("");
        std::filesystem::remove_all(dir_);
    }

    // `size` holds full edge lengths: the floor, 1 m thick and centred at y = -0.5, has its top at
    // 0.
    GameObject* Box(const std::string& name, glm::vec3 centre, glm::vec3 size, int layer = Layers::Default) {
        GameObject* go = CreateGameObject(name);
        go->layer = layer;
        go->transform().SetPosition(centre);
        go->AddComponent<BoxCollider>()->SetSize(size);
        return go;
    }
    /// A 60 m floor (top at y = 0) with a 10 m square, 3 m high block in the middle.
    void FloorWithBlock() {
        Box("Floor", {0, -0.5f, 0}, {60, 1, 60});
        Box("Block", {0, 1.5f, 0}, {10, 3, 10});
    }
    // With `build` false the surface has no mesh yet, so the caller can set the layer mask, call
    // the build itself or leave it to the first frame.
    NavMeshSurface* Surface(bool build = true) {
        auto* s = CreateGameObject("NavMesh")->AddComponent<NavMeshSurface>();
        if (build) {
            EXPECT_TRUE(s->BuildNavMesh());
        }
        return s;
    }
    // The object is moved to `pos`, a world position even under a parent, before it gets the agent
    // component. The radius is 0.5 m unless the test changes it afterwards.
    NavMeshAgent* Agent(glm::vec3 pos, float speed, float accel, float stop, Transform* parent = nullptr) {
        GameObject* go = CreateGameObject("Agent", parent);
        go->transform().SetPosition(pos);
        auto* a = go->AddComponent<NavMeshAgent>();
        a->speed = speed;
        a->acceleration = accel;
        a->stoppingDistance = stop;
        a->radius = 0.5f;
        return a;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine_->RunFrame(kStep);
    }

    std::filesystem::path dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(NavComponents, TheSurfaceGathersStaticSolidCollidersOnItsLayersOnly) {
    FloorWithBlock();
    auto* sphere = CreateGameObject("Ball");
    sphere->transform().SetPosition({20, 1, 20});
    sphere->AddComponent<SphereCollider>()->SetRadius(1.f);
    auto* capsule = CreateGameObject("Post");
    capsule->transform().SetPosition({-20, 1, 20});
    capsule->AddComponent<CapsuleCollider>();
    Box("Crate", {20, 0.5f, -20}, {2, 1, 2})->AddComponent<Rigidbody>();      // moves: not map
    Box("Zone", {-20, 0.5f, -20}, {4, 1, 4})->GetComponent<BoxCollider>()->SetIsTrigger(true);
    GameObject* carBody = Box("Car", {10, 0.5f, -10}, {2, 1, 4});
    carBody->AddComponent<Rigidbody>();
    GameObject* bumper = Box("Bumper", {10, 0.5f, -7.5f}, {2, 0.5f, 0.5f});
    bumper->transform().SetParent(&carBody->transform(), true);  // under a body: moves with it
    Box("Ghost", {-10, 0.5f, 10}, {2, 1, 2}, Layers::Debris);
    Box("Off", {10, 0.5f, 10}, {2, 1, 2})->GetComponent<BoxCollider>()->SetEnabled(false);

    // Not built yet, because the mask has to be in place before geometry is collected.
    NavMeshSurface* s = Surface(false);
    // Sets all layer bits except the one for Debris, so the ghost box drops out by its layer
    // alone.
    s->layerMask = ~(1u << Layers::Debris);
    NavGeometry g;
    s->CollectGeometry(g);
    // Floor and block (12 triangles each), sphere and capsule as 8-sided prisms (28 each).
    EXPECT_EQ(g.triangleCount(), 12 + 12 + 28 + 28);

    ASSERT_TRUE(s->BuildNavMesh());
    EXPECT_EQ(NavMeshSurface::Active(), s);
    std::vector<glm::vec3> corners;
    ASSERT_TRUE(Navigation::CalculatePath({-20, 0, -5}, {20, 0, 5}, corners));
    ASSERT_GE(corners.size(), 3u) << "the block is in the way";
    // The 5 is half of the block's 10 m side, and each leg between neighbouring corners has to
    // stay clear of that square.
    for (std::size_t i = 1; i < corners.size(); ++i)
        EXPECT_FALSE(SegmentHitsSquare(corners[i - 1], corners[i], 5.f)) << "leg " << i;
    // What was left out does not block: straight through the crate, the zone and the ghost.
    ASSERT_TRUE(Navigation::CalculatePath({15, 0, -20}, {25, 0, -20}, corners));
    // Two corners are just the start and the end: a straight line over the crate's place at x =
    // 20.
    EXPECT_EQ(corners.size(), 2u);
    ASSERT_TRUE(Navigation::CalculatePath({-25, 0, -20}, {-15, 0, -20}, corners));
    EXPECT_EQ(corners.size(), 2u);
    ASSERT_TRUE(Navigation::CalculatePath({-15, 0, 10}, {-5, 0, 10}, corners));
    EXPECT_EQ(corners.size(), 2u);
    // The sphere's hull does block.
    glm::vec3 onBall;
    // The ball reaches 1 m out from this point, so a search of 0.5 m finds nothing to stand on.
    EXPECT_FALSE(Navigation::SamplePosition({20, 0, 20}, 0.5f, onBall));
}

TEST_F(NavComponents, TheSecondLoadOfAnUnchangedArenaComesFromTheCache) {
    FloorWithBlock();
    NavMeshSurface* first = Surface();
    ASSERT_NE(first->navMesh(), nullptr);
    EXPECT_FALSE(first->navMesh()->loadedFromCache());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "navcache"), {}), 1);
    // Copied out here, because `first` belongs to the engine that is replaced next.
    const int polys = first->navMesh()->polyCount();

    engine_ = std::make_unique<Engine>();  // a fresh run of the same arena
    // The same boxes under the same data directory, so the file the first engine wrote can serve
    // this one.
    FloorWithBlock();
    NavMeshSurface* second = Surface(false);
    engine_->RunFrames(1);  // builds at its first run
    ASSERT_NE(second->navMesh(), nullptr);
    EXPECT_TRUE(second->navMesh()->loadedFromCache());
    EXPECT_EQ(second->navMesh()->polyCount(), polys);
}

TEST_F(NavComponents, WithNothingToBuildFromThereIsNoActiveSurface) {
    NavMeshSurface* s = Surface(false);
    EXPECT_FALSE(s->BuildNavMesh());
    EXPECT_EQ(NavMeshSurface::Active(), nullptr);
    // One point is put in beforehand, so the test notices a failed query that leaves old corners
    // standing.
    std::vector<glm::vec3> corners = {glm::vec3(1.f)};
    EXPECT_FALSE(Navigation::CalculatePath({0, 0, 0}, {5, 0, 5}, corners));
    EXPECT_TRUE(corners.empty());
    NavMeshAgent* a = Agent({0, 0, 0}, 5, 10, 0);
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_FALSE(a->SetDestination({5, 0, 5}));
    Steps(5);
    EXPECT_EQ(a->velocity(), glm::vec3(0.f));
}

TEST_F(NavComponents, TheNewestLiveSurfaceIsTheActiveOne) {
    FloorWithBlock();
    NavMeshSurface* older = Surface();
    NavMeshSurface* newer = Surface();
    EXPECT_EQ(NavMeshSurface::Active(), newer);
    Destroy(&newer->gameObject());
    // This frame lets the destruction take effect before the active surface is asked for again.
    engine_->RunFrames(1);
    EXPECT_EQ(NavMeshSurface::Active(), older);
}

TEST_F(NavComponents, PathQueriesReuseTheCallersStorage) {
    FloorWithBlock();
    Surface();
    std::vector<glm::vec3> corners;
    corners.reserve(64);
    const glm::vec3* storage = corners.data();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Navigation::CalculatePath({-20, 0, -20 + i}, {20, 0, 20}, corners));
    // An unchanged address means that none of the ten queries reallocated or swapped the vector,
    // whose reserved 64 places are enough for these paths.
    EXPECT_EQ(corners.data(), storage);
}

// --- agents ------------------------------------------------------------------------------

TEST_F(NavComponents, AStandardAgentBrakesToRestAtItsStoppingDistance) {
    Box("Floor", {0, -0.5f, 0}, {100, 1, 100});
    Surface();
    // Braking from 15 m/s at 20 m/s² takes 15² / 40 = 5.6 m, so the agent should start to slow
    // near x = 24.4 and rest at x = 30, 10 m short of its goal. That takes about 5.4 s of the 8 s
    // the loop runs.
    NavMeshAgent* a = Agent({-40, 0, 0}, 15.f, 20.f, 10.f);
    ASSERT_TRUE(a->SetDestination({40, 0, 0}));
    EXPECT_TRUE(a->hasPath());
    float topSpeed = 0.f;
    for (int i = 0; i < 400; ++i) {
        Steps(1);
        topSpeed = std::max(topSpeed, glm::length(a->velocity()));
    }
    EXPECT_NEAR(topSpeed, 15.f, 1e-3f);
    EXPECT_NEAR(a->transform().position().x, 30.f, 0.5f);
    EXPECT_LT(glm::length(a->velocity()), 1e-3f);
    EXPECT_FALSE(a->hasPath());
    // The path is finished, yet the distance left to the destination is still reported.
    EXPECT_NEAR(a->remainingDistance(), 10.f, 0.5f);
}

TEST_F(NavComponents, APursuingAgentNeverBrakesForItsDestinationOnlyForTurns) {
    Box("Floor", {0, -0.5f, 0}, {200, 1, 200});
    Surface();
    NavMeshAgent* a = Agent({-80, 0, 0}, 15.f, 20.f, 10.f);
    a->speedProfile = NavSpeedProfile::Pursuit;
    ASSERT_TRUE(a->SetDestination({0, 0, 0}));
    float speedInside = 0.f;
    for (int i = 0; i < 500 && a->transform().position().x < -1.f; ++i) {
        Steps(1);
        // The path ends once the agent is within its stopping distance, so this samples only the
        // last 10 m. Starting from 0, the value also fails the check below if that stretch is
        // never reached.
        if (!a->hasPath()) speedInside = std::max(speedInside, glm::length(a->velocity()));
    }
    EXPECT_NEAR(speedInside, 15.f, 0.01f) << "full speed inside the stopping distance";
    EXPECT_GT(a->transform().position().x, -1.f) << "all the way to the destination";

    // Re-aimed while running: a right angle costs some speed, a U-turn all of it.
    auto lowestAfterReaim = [&](glm::vec3 aim) {
        a->Warp({0, 0, 0});
        a->SetDestination({60, 0, 0});
        // Two seconds at 15 m/s are at most 30 m, well short of the point 10 m before the goal
        // where the path would end.
        Steps(100);  // running along +X at full speed
        EXPECT_NEAR(glm::length(a->velocity()), 15.f, 0.01f);
        a->SetDestination(a->nextPosition() + aim);
        float lowest = 100.f;
        for (int i = 0; i < 100; ++i) {
            Steps(1);
            lowest = std::min(lowest, glm::length(a->velocity()));
        }
        EXPECT_NEAR(glm::length(a->velocity()), 15.f, 0.01f) << "back to full speed";
        return lowest;
    };
    a->Warp({-60, 0, -60});
    // At constant acceleration the velocity moves in a straight line from (15, 0) to (0, 15). Its
    // shortest point is the middle, (7.5, 7.5), with a length of 10.6 m/s.
    EXPECT_NEAR(lowestAfterReaim({0, 0, 50}), 15.f * std::cos(glm::radians(45.f)), 0.5f);
    a->Warp({-60, 0, -60});
    // For a U-turn that line runs through zero. One step changes the velocity by 0.4 m/s, so the
    // samples come close to zero without having to hit it.
    EXPECT_LT(lowestAfterReaim({-50, 0, 0}), 1.5f);
}

TEST_F(NavComponents, PursuingAgentsIgnoreEachOther) {
    Box("Floor", {0, -0.5f, 0}, {100, 1, 100});
    Surface();
    NavMeshAgent* a = Agent({-20, 0, 0}, 10.f, 50.f, 0.f);
    NavMeshAgent* b = Agent({20, 0, 0}, 10.f, 50.f, 0.f);
    for (NavMeshAgent* x : {a, b}) {
        x->speedProfile = NavSpeedProfile::Pursuit;
        // With 2 m each, the two would touch from 4 m apart, so any avoidance would show as
        // sideways movement.
        x->radius = 2.f;
    }
    ASSERT_TRUE(a->SetDestination({30, 0, 0}));
    ASSERT_TRUE(b->SetDestination({-30, 0, 0}));
    float sideways = 0.f, slowest = 100.f;
    for (int i = 0; i < 150; ++i) {
        Steps(1);
        sideways = std::max({sideways, std::fabs(a->transform().position().z), std::fabs(b->transform().position().z)});
        // Full speed takes 10 / 50 = 0.2 s, or 10 steps, so the start is left out. They meet at x
        // = 0 after about 2.1 s, well inside the 3 s of the loop.
        if (i > 20) slowest = std::min({slowest, glm::length(a->velocity()), glm::length(b->velocity())});
    }
    EXPECT_LT(sideways, 0.01f) << "straight through each other";
    EXPECT_NEAR(slowest, 10.f, 0.01f);
}

TEST_F(NavComponents, AnAgentWithoutAStoppingDistanceBrakesOntoItsDestination) {
    Box("Floor", {0, -0.5f, 0}, {100, 1, 100});
    Surface();
    NavMeshAgent* a = Agent({-20, 0, 0}, 10.f, 10.f, 0.f);
    ASSERT_TRUE(a->SetDestination({10, 0, 0}));
    float slowestNearEnd = 100.f;
    for (int i = 0; i < 400; ++i) {
        Steps(1);
        // Asking for a path keeps the agent's final rest out of the minimum. Braking at 10 m/s² to
        // stop in 2 m means at most about 6.3 m/s, hence the limit of 7 below.
        if (a->remainingDistance() < 2.f && a->hasPath()) slowestNearEnd = std::min(slowestNearEnd, glm::length(a->velocity()));
    }
    EXPECT_LT(slowestNearEnd, 7.f) << "slowed down ahead of the destination";
    EXPECT_NEAR(a->transform().position().x, 10.f, 0.3f);
    EXPECT_LT(glm::length(a->velocity()), 1e-3f);
}

TEST_F(NavComponents, MovingTheTransformWarpsTheAgentButAMovingParentDoesNot) {
    Box("Floor", {0, -0.5f, 0}, {100, 1, 100});
    Surface();
    GameObject* carrier = CreateGameObject("Carrier");
    carrier->transform().SetPosition({0, 0.5f, 0});
    NavMeshAgent* a = Agent({0, 0.5f, 0}, 8.f, 50.f, 0.f, &carrier->transform());
    ASSERT_TRUE(a->SetDestination({0, 0, 40}));
    Steps(25);  // half a second: at full speed by now
    const glm::vec3 v = a->velocity();
    EXPECT_NEAR(glm::length(v), 8.f, 0.1f);
    // Distance at full speed minus what the start-up costs: 4 - 64 / 100 = 3.36 m.
    EXPECT_NEAR(a->transform().position().z, 0.5f * 8.f - 8.f * 8.f / (2 * 50.f), 0.3f);

    // The carrier moving sideways does not take the agent along.
    carrier->transform().SetPosition({10, 0.5f, 0});
    Steps(1);
    EXPECT_NEAR(a->transform().position().x, 0.f, 0.05f);

    // Put back onto the carrier: warped there at once, velocity and destination kept.
    a->transform().SetLocalPosition(glm::vec3(0.f));
    // No frame runs between the move and these checks, so the warp has to have happened by the
    // time the agent is asked.
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_NEAR(DistXZ(a->nextPosition(), {10, 0, 0}), 0.f, 0.05f);
    EXPECT_NEAR(glm::length(a->velocity()), 8.f, 0.1f);
    Steps(10);
    // Ten steps at 8 m/s are 1.6 m.
    EXPECT_NEAR(DistXZ(a->transform().position(), {10, 0, 0}), 8.f * 10 * kStep, 0.3f) << "went on from the new place";
    EXPECT_TRUE(a->hasPath());
}

TEST_F(NavComponents, AnAgentOffTheMeshStandsStillUntilItsTransformIsBackOverIt) {
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    Surface();
    NavMeshAgent* a = Agent({0, 0, 0}, 5.f, 10.f, 0.f);
    a->transform().SetPosition({0, 20, 0});  // high above the floor
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_FALSE(a->SetDestination({10, 0, 10}));
    Steps(5);
    // Compared exactly: off the mesh the agent neither falls nor gets pulled to the floor.
    EXPECT_EQ(a->transform().position(), glm::vec3(0, 20, 0));
    a->transform().SetPosition({1, 0.5f, 1});
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_TRUE(a->SetDestination({10, 0, 10}));
    Steps(50);
    // One second gives about 3.75 m on the diagonal, some 2.6 m of it along x, so x ends near 3.6.
    EXPECT_GT(a->transform().position().x, 2.f);
}

}  // namespace
}  // namespace cy
