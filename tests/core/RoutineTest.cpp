#include <gtest/gtest.h>

#include "CoreTestTypes.h"
#include "platform/core/Time.h"

using namespace cy;

namespace {

struct Host : Component {};

Routine MarkAfterGameSeconds(float s, bool& done) {
    co_await WaitSeconds(s);
    done = true;
}
Routine MarkAfterRealSeconds(float s, bool& done) {
    co_await WaitRealSeconds(s);
    done = true;
}

TEST(Routines, GameSecondsStretchUnderTimeScaleRealSecondsDoNot) {
    Engine engine;
    Host* host = CreateGameObject("Host")->AddComponent<Host>();
    bool game = false, real = false;
    host->StartRoutine(MarkAfterGameSeconds(1.f, game));
    host->StartRoutine(MarkAfterRealSeconds(1.f, real));
    Time::SetTimeScale(0.001f);
    engine.RunFrames(70);  // about 1.17 real seconds at 60 Hz
    EXPECT_TRUE(real);
    EXPECT_FALSE(game);
    Time::SetTimeScale(1.f);
    engine.RunFrames(60);
    EXPECT_TRUE(game);
}

TEST(Routines, HostedByTheComponentNotByWhoeverStartedIt) {
    Engine engine;
    Host* host = CreateGameObject("Manager")->AddComponent<Host>();
    GameObject* caller = CreateGameObject("Button");
    bool done = false;
    host->StartRoutine(MarkAfterGameSeconds(0.5f, done));
    caller->SetActive(false);  // the object that asked goes away; the host stays
    engine.RunFor(0.6f);
    EXPECT_TRUE(done);
}

TEST(Routines, EndWhenTheHostIsDeactivatedOrDestroyed) {
    Engine engine;
    Host* a = CreateGameObject("A")->AddComponent<Host>();
    Host* b = CreateGameObject("B")->AddComponent<Host>();
    bool doneA = false, doneB = false;
    a->StartRoutine(MarkAfterGameSeconds(0.5f, doneA));
    b->StartRoutine(MarkAfterGameSeconds(0.5f, doneB));
    a->gameObject().SetActive(false);
    Destroy(&b->gameObject());
    engine.RunFor(1.f);
    EXPECT_FALSE(doneA);
    EXPECT_FALSE(doneB);
    EXPECT_EQ(engine.activeRoutineCount(), 0u);
}

Routine Inner(std::vector<int>& steps) {
    steps.push_back(2);
    co_await WaitSeconds(0.1f);
    steps.push_back(3);
}
Routine Outer(std::vector<int>& steps) {
    steps.push_back(1);
    co_await Inner(steps);
    steps.push_back(4);
    co_await WaitPhysicsStep();
    steps.push_back(5);
    co_await WaitEndOfFrame();
    steps.push_back(6);
}

TEST(Routines, NestedRoutinesAndEveryWait) {
    Engine engine;
    Host* host = CreateGameObject("Host")->AddComponent<Host>();
    std::vector<int> steps;
    host->StartRoutine(Outer(steps));
    EXPECT_EQ(steps, (std::vector<int>{1, 2})) << "runs at once up to the first wait";
    engine.RunFor(0.2f);
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Routines, WaitUntilAndStop) {
    Engine engine;
    Host* host = CreateGameObject("Host")->AddComponent<Host>();
    bool go = false, done = false;
    auto r = [](bool& go, bool& done) -> Routine {
        co_await WaitUntil([&go] { return go; });
        done = true;
    };
    host->StartRoutine(r(go, done));
    engine.RunFrames(3);
    EXPECT_FALSE(done);
    go = true;
    engine.RunFrames(1);
    EXPECT_TRUE(done);

    bool never = false;
    const RoutineId id = host->StartRoutine(MarkAfterGameSeconds(0.1f, never));
    host->StopRoutine(id);
    engine.RunFor(0.3f);
    EXPECT_FALSE(never);
}

TEST(DelayedCalls, InvokeRepeatingAndCancel) {
    Engine engine;
    Host* host = CreateGameObject("Host")->AddComponent<Host>();
    int once = 0, repeated = 0;
    host->Invoke([&] { ++once; }, 0.5f);
    const InvokeId rep = host->InvokeRepeating([&] { ++repeated; }, 0.f, 0.25f);
    engine.RunFor(1.01f);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 5);  // at 0, 0.25, 0.5, 0.75, 1.0
    host->CancelInvoke(rep);
    engine.RunFor(1.f);
    EXPECT_EQ(repeated, 5);
}

}  // namespace
