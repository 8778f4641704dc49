// The headless driver: it steers the player's car through the same named axes a person's
// controls set, at the nearest opponent that is still alive, and only while a match runs.

#include "ModesTestSupport.h"
#include "modes/Autopilot.h"
#include "platform/core/Transform.h"
#include "vehicle/DamageManager.h"

namespace cy::modestest {
namespace {

class AutopilotTest : public ArenaTest {
protected:
    GameObject* car = nullptr;
    Autopilot* pilot = nullptr;

    void SetUp() override {
        ArenaTest::SetUp();
        LoadArena();
        engine->RunFrames(1);
        car = GameManager::Instance()->playerObject.get();
        ASSERT_NE(car, nullptr);
        pilot = CreateGameObject("Autopilot")->AddComponent<Autopilot>();
    }

    /// An opponent standing at `local` in the player's car's frame (x right, z ahead).
    GameObject* OpponentAt(glm::vec3 local) {
        DerbyManager* derby = Derby();
        derby->SpawnAI(derby->totalSpawnedCars);
        GameObject* bot = derby->opponentsGameObjects.back().get();
        bot->transform().SetPosition(car->transform().TransformPoint(local));
        return bot;
    }

    float Steer() const { return Input::Get().GetAxis("Horizontal"); }
    float Throttle() const { return Input::Get().GetAxis("Vertical"); }
};

TEST_F(AutopilotTest, HoldsTheControlsAtZeroUntilTheMatchRuns) {
    OpponentAt({20.f, 0.f, 20.f});
    Input::Get().SetAxis("Vertical", 1.f);
    engine->RunFrames(2);
    EXPECT_EQ(Steer(), 0.f);
    EXPECT_EQ(Throttle(), 0.f);
    EXPECT_EQ(pilot->physicsSteps, 0);
}

TEST_F(AutopilotTest, SteersAtTheNearestLivingOpponentWithFullThrottle) {
    GameObject* nearLeft = OpponentAt({-15.f, 0.f, 15.f});
    GameObject* farRight = OpponentAt({30.f, 0.f, 30.f});
    GameManager::Instance()->StartGame();
    engine->RunFrames(1);
    EXPECT_EQ(pilot->target.get(), &nearLeft->transform());
    EXPECT_FLOAT_EQ(Steer(), -1.f) << "45 degrees to the left is beyond full lock";
    EXPECT_FLOAT_EQ(Throttle(), 1.f);
    EXPECT_GT(pilot->physicsSteps, 0);

    // A wreck is no target: the next choice is the one still alive.
    nearLeft->GetComponent<DamageManager>()->isAIDead = true;
    EXPECT_EQ(Autopilot::NearestLivingOpponent(*car), &farRight->transform());
    engine->RunFor(pilot->retargetSeconds + 0.1f);
    EXPECT_EQ(pilot->target.get(), &farRight->transform());
    EXPECT_GT(Steer(), 0.f);
}

}  // namespace
}  // namespace cy::modestest
