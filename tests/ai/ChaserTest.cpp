// The chaser driver: planning in every physics step with path markers under the waypoint
// parent, the player as its only target, backing off from objects whose root is tagged
// "Player", anti-roll rising with speed, slower righting, and retiring off-screen.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "ai/BotDriving.h"
#include "ai/NodeWayPointManager.h"
#include "ai/NodeWaypoint.h"
#include "ai/VehicleChaseInput.h"
#include "AiTestScene.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/DamageManager.h"

namespace cy::aitest {
namespace {

// Shared scene: a walled floor 60 m square, the player at z = 20, and a waypoint parent that the
// node manager points to. Tests add their own obstacles and create the chaser last, so that its
// first frame runs in the finished scene.
class Chaser : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.SetTargetFrameRate(50);  // one physics step per frame
        FloorAndWalls(30.f);
        surface_ = Surface();
        player_ = CreateGameObject("Player");
        player_->transform().SetPosition({0, 0.5f, 20});
        match_ = Match(player_);
        waypoints_ = CreateGameObject("Waypoints");
        nodes_ = CreateGameObject("NodeWayPointManager")->AddComponent<NodeWayPointManager>();
        nodes_->waypointsParent = &waypoints_->transform();
    }

    // `chasePlayer` is stored before the single frame runs, so the driver's first run already sees
    // it. Tests that pass true can expect the player as target as soon as this returns.
    VehicleChaseInput* MakeChaser(glm::vec3 pos, bool chasePlayer = true, float yaw = 0.f) {
        VehiclePhysics* v = Car("Police", pos, yaw, Layers::BodyAi, "BodyAi");
        OpponentHandling(*v);
        auto* c = v->gameObject().AddComponent<VehicleChaseInput>();
        c->isTest = chasePlayer;
        engine_.RunFrames(1);
        return c;
    }
    int MarkersUnder(const std::string& prefix) const {
        int n = 0;
        // Counts direct children that are active and whose name begins with the prefix; rfind from
        // position 0 can match only at the start.
        for (const Transform* t : waypoints_->transform().children())
            n += t->gameObject().activeSelf() && t->gameObject().name.rfind(prefix, 0) == 0;
        return n;
    }

    // Declared before the engine so that the data directory is set before the engine is built and
    // removed only after it is destroyed.
    TempDataDir data_{"chaser"};
    Engine engine_;
    NavMeshSurface* surface_ = nullptr;
    GameObject* player_ = nullptr;
    GameObject* waypoints_ = nullptr;
    NodeWayPointManager* nodes_ = nullptr;
    MatchSetup match_;
};

TEST_F(Chaser, MarksEveryCornerOfThisStepsPathUnderTheWaypointParent) {
    // The wall spans x = -15 to 15 across the line from the car to the player, so a path has to
    // bend round one end. The mesh is built after it and before the chaser starts planning.
    StaticBox("Wall", {0, 1.5f, 0}, {30, 3, 2});
    surface_->BuildNavMesh();
    VehicleChaseInput* c = MakeChaser({-5, 0.6f, -15});
    ASSERT_EQ(c->currentTarget.get(), &player_->transform());
    ASSERT_EQ(c->navigator->acceleration, 35.f);
    for (int step = 0; step < 30; ++step) {
        engine_.RunFrames(1);
        ASSERT_GE(c->pathPoints.size(), 3u) << "around the end of the wall";
        // Checked before the loop, which indexes both lists by the same number.
        ASSERT_EQ(c->pathTransforms.size(), c->pathPoints.size());
        for (std::size_t i = 0; i < c->pathPoints.size(); ++i) {
            const Transform* m = c->pathTransforms[i].get();
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->gameObject().name, "Police_NEXT_TARGET_" + std::to_string(i));
            EXPECT_EQ(m->parent(), &waypoints_->transform());
            EXPECT_EQ(m->localScale(), glm::vec3(4.f));
            EXPECT_LT(glm::distance(m->position(), c->pathPoints[i]), 1e-4f);
        }
        // Counting under the parent finds markers the driver no longer lists: if a path shrinks
        // from four corners to three, a leftover fourth would make this 4 against 3.
        EXPECT_EQ(MarkersUnder("Police_NEXT_TARGET_"), static_cast<int>(c->pathPoints.size())) << "no stale markers";
        EXPECT_EQ(c->currentSubTarget.get(), c->pathTransforms[1].get());
    }
    // One degree of tolerance, because the angle is computed during the step while the car's
    // position is read after it.
    EXPECT_NEAR(c->targetAngle, bot::AngleTo(c->transform(), c->currentSubTarget->position()), 1.f);

    // Target cleared: it keeps steering at the last marker, which stays where it was.
    const glm::vec3 kept = c->currentSubTarget->position();
    c->currentTarget.reset();
    engine_.RunFrames(10);
    ASSERT_NE(c->currentSubTarget.get(), nullptr);
    EXPECT_EQ(c->currentSubTarget->position(), kept);
    EXPECT_NEAR(c->targetAngle, bot::AngleTo(c->transform(), kept), 1.f);
}

TEST_F(Chaser, WithoutAPathItSteersAtTheTargetAndNoMarkerIsLeft) {
    VehicleChaseInput* c = MakeChaser({0, 0.6f, -20});
    engine_.RunFrames(2);
    // Nothing stands between car and player, so the path is a straight line with just its two
    // ends.
    ASSERT_EQ(c->pathPoints.size(), 2u);
    EXPECT_EQ(MarkersUnder("Police_NEXT_TARGET_"), 2);
    player_->transform().SetPosition({10, 40, 0});  // far above the mesh: no path
    engine_.RunFrames(1);
    EXPECT_TRUE(c->pathPoints.empty());
    // The fallback is the target's own transform, not a marker, so steering does not depend on the
    // markers that are gone.
    EXPECT_EQ(c->currentSubTarget.get(), &player_->transform());
    EXPECT_EQ(MarkersUnder("Police_NEXT_TARGET_"), 0);
}

TEST_F(Chaser, OnlyARootTaggedPlayerMakesItBackOff) {
    VehicleChaseInput* c = MakeChaser({0, 0.6f, -20}, false);
    // The collider sits on an untagged child, so the driver has to look up to the root to find the
    // tag. Boxes at x = 1 and -1 reach in to 0.5 m from the centre line, while the car's side is
    // at 0.9 m, so they touch without any driving.
    auto box = [&](const std::string& tag, float x) {
        GameObject* root = CreateGameObject("Obstacle" + tag);
        root->tag = tag;
        root->transform().SetPosition({x, 0.6f, -20});
        GameObject* child = CreateGameObject("Part", &root->transform());
        child->transform().SetLocalPosition(glm::vec3(0.f));
        child->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
        return root;
    };
    // This case runs first, while no back-off has started that could hide a wrong reaction to it.
    box("BodyPlayer", 1.f);  // the player's car itself: no back-off
    engine_.RunFrames(3);
    EXPECT_FALSE(c->throttleBack);
    box("Player", -1.f);
    engine_.RunFrames(3);
    EXPECT_TRUE(c->throttleBack);
    engine_.RunFor(2.1f);
    EXPECT_FALSE(c->throttleBack) << "2 s of reversing";
}

TEST_F(Chaser, AntiRollRisesWithSpeed) {
    VehicleChaseInput* c = MakeChaser({0, 0.6f, -25});
    VehiclePhysics* v = c->m_vehicle.get();
    engine_.RunFor(2.f);
    // A car standing still would add almost nothing to the anti-roll, and the next check would
    // pass without proving the rise.
    ASSERT_GT(v->ForwardSpeed(), 3.f);
    // The speed term is added to the cached base value: at 5 m/s a factor of 10 would add 0.5.
    EXPECT_NEAR(v->antiRoll, c->antiRollCacheVal + v->ForwardSpeed() / c->antiRollFactor, 0.01f);
}

TEST_F(Chaser, RightsItselfAfter5sOnItsRoofAnd3sMoreEvenWhenDead) {
    VehicleChaseInput* c = MakeChaser({0, 0.55f, -20}, false);
    // Turned over only after the first frame, so the time on the roof starts counting from here.
    c->transform().SetRotation(glm::angleAxis(glm::radians(180.f), glm::vec3(0, 0, 1)));
    // Death stops the righting of an ordinary opponent but not of a chaser.
    c->gameObject().AddComponent<DamageManager>()->isAIDead = true;
    engine_.RunFor(4.9f);
    EXPECT_FALSE(c->resetting);
    engine_.RunFor(0.3f);
    EXPECT_TRUE(c->resetting);
    // About 7.7 s in all: the righting was scheduled near 5 s and is due near 8 s, so this check
    // and the one at 8.3 s bracket it.
    engine_.RunFor(2.5f);
    EXPECT_TRUE(c->resetting) << "3 s after scheduling, not 1";
    engine_.RunFor(0.6f);
    EXPECT_FALSE(c->resetting);
    const float roll = bot::LocalRollDegrees(c->transform());
    // Roll runs from 0 to 360, so 359.5 has to count as half a degree from upright.
    EXPECT_LT(std::min(roll, 360.f - roll), 1.f);
}

TEST_F(Chaser, GetsTheNearestWaypointAsAStartingTarget) {
    // Seen from the chaser at (0, -20), the nodes are about 44.7, 6.7 and 28.3 m away. The nearest
    // is in the middle of the list, so picking simply the first or the last would fail.
    for (glm::vec3 p : {glm::vec3(20, 0, 20), glm::vec3(-3, 0, -14), glm::vec3(-20, 0, 0)}) {
        GameObject* n = CreateGameObject("Node", &waypoints_->transform());
        n->transform().SetPosition(p);
        n->AddComponent<NodeWaypoint>();
    }
    // The nodes were created after the manager, so they are collected before the chaser asks for
    // one.
    nodes_->CollectWaypoints();
    VehicleChaseInput* c = MakeChaser({0, 0.6f, -20}, false);
    c->GetStartingTarget();
    ASSERT_NE(c->nodeTarget.get(), nullptr);
    EXPECT_EQ(c->nodeTarget->transform().position(), glm::vec3(-3, 0, -14));
    EXPECT_EQ(c->currentTarget.get(), &c->nodeTarget->transform());
}

TEST_F(Chaser, ARetiredChaserRemovesItselfOnceNoCameraSeesIt) {
    VehicleChaseInput* c = MakeChaser({0, 0.6f, -20});
    // This reference turns false once the object is destroyed, which allows the last check; `c`
    // must not be used after the removal.
    const Ref<GameObject> object(&c->gameObject());
    c->SetRedundant();
    EXPECT_EQ(c->currentTarget.get(), nullptr);
    // The target is dropped at once but retiring takes 5 s, so the checks fall at 4.9 s and 5.2 s.
    engine_.RunFor(4.9f);
    ASSERT_TRUE(object);
    EXPECT_FALSE(c->isRedundant);
    engine_.RunFor(0.3f);  // retired; no camera in a headless run sees it
    EXPECT_FALSE(object) << "removed";
}

}  // namespace
}  // namespace cy::aitest
