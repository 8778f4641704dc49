// The opponent driver on a real car, navigation mesh and physics: target changes within
// 10 m, steering at the path's second corner (or straight at a target off the mesh), the
// throttle taken from the dragged agent, the accumulated standstill that starts reversing,
// and the righting of a car on its roof.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "ai/BotDriving.h"
#include "ai/VehicleBotInput.h"
#include "AiTestScene.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/DamageManager.h"

namespace cy::aitest {
namespace {

class BotDriver : public ::testing::Test {
protected:
    void SetUp() override {
        Random::Seed(11);
        engine_.SetTargetFrameRate(30);
        FloorAndWalls(30.f);
        surface_ = Surface();
        player_ = CreateGameObject("Player");
        player_->transform().SetPosition({0, 0.5f, 28});
        match_ = Match(player_);
    }

    /// An opponent at `pos` facing +Z, after its first run.
    VehicleBotInput* Bot(glm::vec3 pos, float yaw = 0.f) {
        VehicleBotInput* b = Opponent("Bot", pos, yaw);
        engine_.RunFrames(1);
        return b;
    }
    GameObject* Marker(glm::vec3 pos) {
        GameObject* go = CreateGameObject("Marker");
        go->transform().SetPosition(pos);
        return go;
    }
    void Seconds(float s) { engine_.RunFor(s); }
    static void Push(VehicleBotInput* b, glm::vec3 v) { b->GetComponent<Rigidbody>()->SetVelocity(v); }

    TempDataDir data_{"bot"};
    Engine engine_;
    NavMeshSurface* surface_ = nullptr;
    GameObject* player_ = nullptr;
    MatchSetup match_;
};

TEST_F(BotDriver, ATargetCloserThan10mIsReplacedAtTheNextPlanningStep) {
    VehicleBotInput* b = Bot({0, 0.6f, -20});
    ASSERT_NE(b->navigator.get(), nullptr);
    EXPECT_EQ(b->navigatorObject->name, "Navigator");
    EXPECT_EQ(b->currentTarget.get(), &player_->transform()) << "no opponents listed: the player";

    GameObject* far = Marker({0, 0.5f, -5});  // 15 m ahead
    b->currentTarget = &far->transform();
    Seconds(0.25f);
    EXPECT_EQ(b->currentTarget.get(), &far->transform());

    GameObject* near = Marker(b->transform().position() + glm::vec3(3, 0, 4));  // 5 m away
    b->currentTarget = &near->transform();
    b->PlanStep();
    EXPECT_EQ(b->currentTarget.get(), &player_->transform()) << "chosen again at once, used from the next step";
}

TEST_F(BotDriver, SteersAtTheSecondCornerOfThePath) {
    StaticBox("Wall", {0, 1.5f, 0}, {30, 3, 2});  // between the car and its target
    surface_->BuildNavMesh();
    VehicleBotInput* b = Bot({-5, 0.6f, -15});
    b->currentTarget = &Marker({-5, 0.5f, 15})->transform();
    b->PlanStep();
    ASSERT_GE(b->pathPoints.size(), 3u) << "around the end of the wall";
    EXPECT_EQ(b->pathVectors, b->pathPoints);
    EXPECT_NEAR(b->targetAngle, bot::AngleTo(b->transform(), b->pathPoints[1]), 1e-4f);
    EXPECT_GT(std::fabs(b->targetAngle), 20.f) << "not straight at the target behind the wall";
}

TEST_F(BotDriver, APathWithNoCornersSteersStraightAtTheTarget) {
    VehicleBotInput* b = Bot({0, 0.6f, -20});
    // 30 m above the floor: no mesh anywhere near it, so no path at all.
    const glm::vec3 here = b->transform().position();
    b->currentTarget = &Marker(here + glm::vec3(10.f, 30.f, 17.320508f))->transform();
    b->PlanStep();
    EXPECT_TRUE(b->pathPoints.empty());
    EXPECT_NEAR(b->targetAngle, 30.f, 0.5f);
    engine_.RunFrames(1);
    VehiclePhysics* v = b->m_vehicle.get();
    EXPECT_NEAR(v->steerInput, b->targetAngle / v->maxSteerAngle, 1e-5f);
}

TEST_F(BotDriver, TheThrottleFollowsHowFastTheDraggedAgentMoves) {
    VehicleBotInput* b = Bot({0, 0.6f, -25});
    VehiclePhysics* v = b->m_vehicle.get();
    NavMeshAgent* agent = b->navigator.get();
    EXPECT_FLOAT_EQ(agent->speed, v->MaxSpeedForwardMs());
    EXPECT_EQ(agent->acceleration, 20.f);
    EXPECT_EQ(agent->stoppingDistance, 10.f);
    EXPECT_EQ(agent->radius, 2.f);
    EXPECT_EQ(agent->avoidancePriority, 99);
    EXPECT_EQ(v->rollingResistance, 1.f);

    Seconds(0.15f);  // the first plan: the agent starts from rest
    EXPECT_LT(v->throttleInput, 0.5f);
    EXPECT_NEAR(v->brakeInput, 1.f - v->throttleInput, 1e-5f);
    Seconds(2.0f);  // the agent runs ahead at its top speed
    EXPECT_NEAR(v->throttleInput, 1.f, 1e-3f);
    EXPECT_NEAR(v->brakeInput, 0.f, 1e-3f);
    EXPECT_GT(v->ForwardSpeed(), 5.f);
    EXPECT_NEAR(v->throttleInput, bot::AgentSpeed(agent) / v->MaxSpeedForwardMs(), 1e-5f);
}

TEST_F(BotDriver, TwoStandstillsOf2sSeparatedByDrivingStartReversing) {
    VehicleBotInput* b = Bot({0, 0.6f, 0});
    // No planning and an agent at rest: nothing pulls the car, it stands on the brake.
    b->useNavigator = false;
    b->navigator->ResetPath();
    Seconds(1.0f);
    b->currentThrottleBackTime = 0.f;
    Seconds(2.0f);
    EXPECT_NEAR(b->currentThrottleBackTime, 2.f, 0.05f);
    EXPECT_FALSE(b->throttleBack);

    for (int i = 0; i < 30; ++i) {  // a second of driving
        Push(b, {0, 0, 6});
        engine_.RunFrames(1);
    }
    const float afterDriving = b->currentThrottleBackTime;
    EXPECT_NEAR(afterDriving, 2.f, 0.05f) << "moving does not clear the standstill time";
    EXPECT_FALSE(b->throttleBack);

    float waited = 0.f;
    while (!b->throttleBack && waited < 3.f) {
        engine_.RunFrames(1);
        waited += engine_.NominalFrameSeconds();
    }
    ASSERT_TRUE(b->throttleBack);
    EXPECT_LT(waited, 2.f) << "the second standstill only had to add up to 3 s";
    EXPECT_GE(b->currentThrottleBackTime, 3.f);
    engine_.RunFrames(1);
    EXPECT_EQ(b->m_vehicle->throttleInput, -1.f);
    EXPECT_EQ(b->m_targetThrottle, -1.f);

    Seconds(3.1f);
    EXPECT_FALSE(b->throttleBack);
    EXPECT_LT(b->currentThrottleBackTime, 0.5f) << "cleared when the reversing ended";
}

TEST_F(BotDriver, ASecondBackOffWhileReversingEndsWithTheFirst) {
    VehicleBotInput* b = Bot({0, 0.6f, 0});
    b->DriveBackForAWhile();
    Seconds(1.5f);
    b->DriveBackForAWhile();
    Seconds(1.6f);  // 3.1 s after the first call
    EXPECT_FALSE(b->throttleBack);
}

TEST_F(BotDriver, EveryBackOffEndsAReversingWhenItsOwnThreeSecondsAreUp) {
    VehicleBotInput* b = Bot({0, 0.6f, 0});
    b->useNavigator = false;
    b->navigator->ResetPath();
    // Six calls half a second apart while reversing: six ends pending, 3 s after each call
    // (more than are ever pending in play).
    for (int i = 0; i < 6; ++i) {
        b->DriveBackForAWhile();
        Seconds(0.5f);
    }
    Seconds(0.1f);  // 3.1 s after the first call
    ASSERT_FALSE(b->throttleBack) << "the first end";
    // Backing off again between two of the old ends: the next old end stops it.
    for (int i = 0; i < 5; ++i) {
        Seconds(0.15f);
        b->DriveBackForAWhile();
        Seconds(0.3f);
        EXPECT_FALSE(b->throttleBack) << "ended by the end of call " << i + 2;
        Seconds(0.05f);
    }
    // Once every pending end is spent (the last, of the call at 5.25 s, at 8.25 s), a new
    // call reverses for its full 3 s.
    Seconds(2.9f);
    ASSERT_FALSE(b->throttleBack);
    b->DriveBackForAWhile();
    Seconds(2.8f);
    EXPECT_TRUE(b->throttleBack);
    Seconds(0.3f);
    EXPECT_FALSE(b->throttleBack);
}

class Righting : public BotDriver {
protected:
    /// An opponent lying on its roof, facing +Z.
    VehicleBotInput* OnItsRoof(glm::vec3 pos) {
        VehicleBotInput* b = Opponent("Bot", pos, 0.f);
        b->transform().SetRotation(glm::angleAxis(glm::radians(180.f), glm::vec3(0, 0, 1)));
        engine_.RunFrames(1);
        return b;
    }
    static float Roll(const VehicleBotInput* b) { return bot::LocalRollDegrees(b->transform()); }
};

TEST_F(Righting, ACarSlidingOnItsRoofIsRightedOnlyOnceAt5msOrSlower) {
    VehicleBotInput* b = OnItsRoof({0, 0.55f, -25});
    for (int i = 0; i < 120; ++i) {  // 4 s sliding at 6 m/s
        Push(b, {0, 0, 6});
        engine_.RunFrames(1);
        ASSERT_GT(b->m_vehicle->ForwardSpeed(), 5.f);
    }
    EXPECT_FALSE(b->resetting);
    EXPECT_EQ(b->waitTimeToReset, 0.f);
    EXPECT_NEAR(Roll(b), 180.f, 10.f);

    // Slowed down: 3 s on the roof schedule the righting, 1 s later it happens.
    float t = 0.f;
    while (!b->resetting && t < 5.f) {
        engine_.RunFrames(1);
        t += engine_.NominalFrameSeconds();
    }
    ASSERT_TRUE(b->resetting);
    EXPECT_NEAR(t, 3.f, 0.35f) << "includes the moment the slide takes to drop to 5 m/s";
    const float yBefore = b->transform().position().y;
    float y = yBefore;
    while (b->resetting && t < 8.f) {
        y = b->transform().position().y;
        engine_.RunFrames(1);
        t += engine_.NominalFrameSeconds();
    }
    ASSERT_FALSE(b->resetting);
    EXPECT_NEAR(b->transform().position().y - y, 2.f, 0.1f) << "lifted by 2 m";
    EXPECT_LT(std::min(Roll(b), 360.f - Roll(b)), 1.f) << "back on its wheels";
    EXPECT_EQ(b->waitTimeToReset, 0.f);
}

TEST_F(Righting, ADeadCarIsNeverRighted) {
    VehicleBotInput* b = OnItsRoof({0, 0.55f, -25});
    b->gameObject().AddComponent<DamageManager>()->isAIDead = true;
    Seconds(15.f);
    EXPECT_TRUE(b->resetting) << "scheduled once and left marked";
    EXPECT_NEAR(Roll(b), 180.f, 10.f);
}

TEST_F(Righting, LyingMeansARollBetween60And300DegreesWhateverTheYawAndPitch) {
    // Rolls either side of both limits and of the quick upright test's bound (53 degrees),
    // under pitches up to nose-down and nose-up: it must never disagree with the roll.
    GameObject* car = CreateGameObject("Tilted");
    Transform& t = car->transform();
    int lying = 0, checked = 0;
    for (float yaw : {0.f, 37.f, 200.f})
        for (float pitch : {0.f, 25.f, -50.f, 80.f, -89.9f})
            for (float roll : {0.f, 45.f, 53.f, 59.f, 61.f, 90.f, 180.f, 270.f, 299.f, 301.f, 307.f, 330.f})
                {
                    const glm::quat q = glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)) *
                                        glm::angleAxis(glm::radians(pitch), glm::vec3(1, 0, 0)) *
                                        glm::angleAxis(glm::radians(roll), glm::vec3(0, 0, 1));
                    t.SetLocalRotation(q);
                    const float r = bot::LocalRollDegrees(t);
                    const bool want = r > bot::kLyingRollMin && r < bot::kLyingRollMax;
                    ASSERT_EQ(bot::IsLying(t), want) << "yaw " << yaw << " pitch " << pitch << " roll " << roll;
                    lying += want;
                    ++checked;
                }
    EXPECT_GT(lying, checked / 4);
    EXPECT_LT(lying, checked);
}

}  // namespace
}  // namespace cy::aitest
