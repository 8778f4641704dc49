// Animator state machines (triggers, exit times, cross-fades) and keyframed clip playback.

#include <gtest/gtest.h>

#include "platform/animation/Animation.h"
#include "platform/animation/Animator.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace cy {
namespace {

// Builds small objects from JSON text, runs the engine for a set time and compares state names,
// flags and child positions with the values the keys give at that moment. Each test has its own
// engine, which must exist before Build is called. A trigger or fade asked for between runs is
// carried forward by the frames that follow, so the checks depend on the exact sequence of
// requests and run times.
struct AnimationTest : ::testing::Test {
    Engine engine;
    GameObject* Build(const std::string& json) {
        std::string err;
        GameObject* go = BuildObject(Json::parse(json), "test", nullptr, &err);
        // EXPECT rather than ASSERT, since googletest's fatal assertions work only in functions
        // returning void.
        EXPECT_NE(go, nullptr) << err;
        return go;
    }
};

// Idle and Attack have a length but no motion, so only Swim moves the fin, at 2 units per second.
// Bite is accepted from Idle alone, Dive from any state.
const char* kShark = R"({"name": "Shark", "components": [{"type": "Animator",
    "defaultState": "Idle",
    "states": [{"name": "Idle", "length": 1},
               {"name": "Attack", "length": 0.5, "loop": false},
               {"name": "Swim", "length": 2,
                "motion": {"length": 2, "curves": [{"path": "Fin", "position": [{"time": 0, "value": [0, 0, 0]},
                                                                               {"time": 2, "value": [4, 0, 0]}]}]}}],
    "transitions": [{"from": "Idle", "trigger": "Bite", "to": "Attack", "duration": 0.1},
                    {"from": "Attack", "to": "Idle", "exitTime": 1, "duration": 0.2},
                    {"from": "Any", "trigger": "Dive", "to": "Swim", "duration": 0}]}],
  "children": [{"name": "Fin"}]})";

TEST_F(AnimationTest, TriggersTakeTheirTransitionAndExitTimesReturn) {
    GameObject* shark = Build(kShark);
    auto* a = shark->GetComponent<Animator>();
    EXPECT_EQ(a->currentStateName(), "Idle");
    engine.RunFor(0.5f);
    EXPECT_NEAR(a->normalizedTime(), 0.5f, 0.02f);

    a->SetTrigger("Bite");
    engine.RunFrames(1);
    // The target counts as the current state from the start of the fade; the state being left is
    // the previous one until the fade ends.
    EXPECT_EQ(a->currentStateName(), "Attack");
    EXPECT_TRUE(a->isInTransition());
    EXPECT_EQ(a->previousStateName(), "Idle");
    EXPECT_FALSE(a->IsTriggerSet("Bite")) << "the transition used the trigger";
    engine.RunFor(0.12f);
    EXPECT_FALSE(a->isInTransition());
    // Brings Attack past its 0.5 s length, where exit time 1 sends it back without a trigger.
    engine.RunFor(0.45f);
    EXPECT_EQ(a->currentStateName(), "Idle") << "back after one pass of Attack";

    // A trigger with no transition from here waits until one applies.
    a->SetTrigger("Dive");
    engine.RunFrames(1);
    EXPECT_EQ(a->currentStateName(), "Swim");
    // Swim has no transition for Bite, so the trigger stays set instead of being lost.
    a->SetTrigger("Bite");
    engine.RunFor(0.5f);
    EXPECT_EQ(a->currentStateName(), "Swim");
    EXPECT_TRUE(a->IsTriggerSet("Bite"));
    // Back in Idle the waiting Bite finally applies, so a single frame leads on to Attack.
    a->Play("Idle");
    engine.RunFrames(1);
    EXPECT_EQ(a->currentStateName(), "Attack");

    a->Play("Idle");
    a->SetTrigger("Bite");
    // Withdrawn before any frame could see it, so Idle must hold.
    a->ResetTrigger("Bite");
    engine.RunFrames(2);
    EXPECT_EQ(a->currentStateName(), "Idle");
}

TEST_F(AnimationTest, CrossFadeBlendsTheMotionAndUnknownStatesAreRefused) {
    GameObject* shark = Build(kShark);
    auto* a = shark->GetComponent<Animator>();
    Transform* fin = shark->transform().Find("Fin");
    ASSERT_TRUE(a->CrossFade("Swim", 0.f));
    // One second into Swim's two: halfway from 0 to 4.
    engine.RunFor(1.f);
    EXPECT_NEAR(fin->localPosition().x, 2.f, 0.05f) << "the state's keys move the fin";

    ASSERT_TRUE(a->CrossFade("Idle", 0.5f));
    // The names change within the call itself, before any frame runs.
    EXPECT_EQ(a->currentStateName(), "Idle");
    EXPECT_EQ(a->previousStateName(), "Swim");
    engine.RunFor(0.25f);
    EXPECT_NEAR(a->transitionProgress(), 0.5f, 0.05f);
    // Idle leaves the fin alone: halfway back to its rest place from Swim's pose at ~1.25 s.
    EXPECT_NEAR(fin->localPosition().x, 0.5f * 2.5f, 0.1f);
    // 0.55 s in total, just past the 0.5 s fade.
    engine.RunFor(0.3f);
    EXPECT_FALSE(a->isInTransition());

    // Both streams are captured, so the check doesn't depend on which one the log writes to.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(a->CrossFade("Fly", 0.2f));
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Fly"), std::string::npos);
    EXPECT_EQ(a->currentStateName(), "Idle");
}

TEST_F(AnimationTest, SwitchingOnStartsInTheDefaultState) {
    GameObject* shark = Build(kShark);
    auto* a = shark->GetComponent<Animator>();
    a->Play("Swim");
    a->SetTrigger("Bite");
    shark->SetActive(false);
    shark->SetActive(true);
    // No frame has run since the switch, so the reset happens inside SetActive: both the state and
    // the pending trigger are gone.
    EXPECT_EQ(a->currentStateName(), "Idle");
    EXPECT_FALSE(a->IsTriggerSet("Bite"));
}

// FastSwim moves the body and Attack3 only scales it, so during a fade the body's position tells
// how much FastSwim still counts.
const char* kSwimmer = R"({"name": "Shark", "components": [{"type": "Animation", "clip": "FastSwim",
    "clips": [{"name": "FastSwim", "length": 1, "wrapMode": "Loop",
               "curves": [{"path": "Body", "position": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [2, 0, 0]}]}]},
              {"name": "Attack3", "length": 0.5, "wrapMode": "Once",
               "curves": [{"path": "Body", "scale": [{"time": 0, "value": [1, 1, 1]}, {"time": 0.5, "value": [2, 2, 2]}]},
                          {"path": "", "rotation": [{"time": 0, "value": [0, 0, 0]}, {"time": 0.5, "value": [0, 90, 0]}]}]}]}],
  "children": [{"name": "Body"}]})";

TEST_F(AnimationTest, ClipsPlayLoopAndCrossFade) {
    GameObject* shark = Build(kSwimmer);
    auto* anim = shark->GetComponent<Animation>();
    Transform* body = shark->transform().Find("Body");
    EXPECT_TRUE(anim->IsPlaying("FastSwim")) << "playAutomatically";
    engine.RunFor(0.5f);
    EXPECT_NEAR(body->localPosition().x, 1.f, 0.05f);
    // 1.25 s of a one-second loop wraps to 0.25 s, which gives x = 0.5.
    engine.RunFor(0.75f);
    EXPECT_NEAR(body->localPosition().x, 0.5f, 0.05f) << "looped back round";

    ASSERT_TRUE(anim->CrossFade("Attack3", 0.f));
    EXPECT_TRUE(anim->IsPlaying("Attack3"));
    // Longer than Attack3's 0.5 s, so the clip has ended by itself.
    engine.RunFor(0.6f);
    EXPECT_FALSE(anim->isPlaying()) << "a Once clip ends";
    EXPECT_NEAR(body->localScale().x, 2.f, 1e-4f) << "and keeps its last pose";
    EXPECT_NEAR(shark->transform().eulerAngles().y, 90.f, 0.01f);

    ASSERT_TRUE(anim->Play("FastSwim"));
    engine.RunFor(0.5f);
    ASSERT_TRUE(anim->CrossFade("Attack3", 0.2f));
    // FastSwim has gone on to about 0.6 s, where x is 1.2; half weight makes it about 0.6, inside
    // the wide bounds below.
    engine.RunFor(0.1f);
    // Halfway through the fade: the body is half way from FastSwim's pose to its rest place.
    EXPECT_GT(body->localPosition().x, 0.3f);
    EXPECT_LT(body->localPosition().x, 1.f);
    // 0.25 s in total ends the 0.2 s fade while Attack3 is still playing.
    engine.RunFor(0.15f);
    EXPECT_NEAR(body->localPosition().x, 0.f, 1e-4f) << "fade done: only Attack3 poses";
    EXPECT_FALSE(anim->CrossFade("Nope", 0.1f));
}

}  // namespace
}  // namespace cy
