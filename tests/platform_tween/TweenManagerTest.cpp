/*
 * Drives a tween manager through fixed time steps and checks what the tweens write, when their
 * callbacks run and how they end. A tween made by To reads its start through a getter and writes
 * through a setter, and the returned handle changes or queries it afterwards. RunFor calls Update
 * repeatedly with a step of 1/64 s unless told otherwise, so ends that fall on whole steps can be
 * compared exactly while points in between use a tolerance. Options are chained onto the new tween
 * before the first Update, because the delay, loops and start value take effect from there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TweenTestUtil.h"
#include "platform/math/Color.h"
#include "platform/tween/TweenManager.h"

using namespace cy;
using cytest::kStep;
using cytest::RunFor;
using cytest::Thing;

namespace {

// A float the tweens read and write, counting the writes.
struct Value {
    float v = 0.f;
    // Counts setter calls, so a test can tell "never written" from "written with the same value".
    int writes = 0;
    // Both closures capture this, so a Value must stay at its address and outlive any tween that
    // may still be updated.
    std::function<float()> get() {
        return [this] { return v; };
    }
    std::function<void(float)> set() {
        return [this](float x) {
            v = x;
            ++writes;
        };
    }
};

// The manager is a member, and gtest builds a new fixture for each test, so pool sizes and active
// counts start from nothing.
class TweenManagerTest : public ::testing::Test {
protected:
    Tween FloatTo(Value& x, float end, float duration) { return m.To<float>(x.get(), x.set(), end, duration); }
    TweenManager m;
};

// --- values ------------------------------------------------------------------------------

TEST_F(TweenManagerTest, FloatReachesItsEndExactlyAndEnds) {
    Value x;
    x.v = 2.f;
    Tween t = FloatTo(x, 10.f, 1.f);
    RunFor(m, 0.5f);
    // OutQuad at half time gives 1 - 0.5 * 0.5 = 0.75 of the way, so 2 + 8 * 0.75 = 8.
    EXPECT_NEAR(x.v, 2.f + 8.f * 0.75f, 1e-4f);  // default ease OutQuad
    EXPECT_TRUE(t.IsPlaying());
    RunFor(m, 0.5f);
    EXPECT_EQ(x.v, 10.f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(m.activeCount(), 0u);
}

TEST_F(TweenManagerTest, IntegerTweenWritesRisingWholeNumbersEndingOnTheTarget) {
    // The cash label: 0 -> 100 over 0.5 s, one write per frame at 60 frames per second.
    int shown = 0;
    std::vector<int> written;
    m.To<int>([&] { return shown; },
              [&](int v) {
                  shown = v;
                  written.push_back(v);
              },
              100, 0.5f);
    // 1/60 has no exact binary form, so the run goes on for 36 steps, past the 30 or so that the
    // tween needs, instead of stopping on its end.
    RunFor(m, 0.6f, 1.f / 60.f);
    // About 30 writes are expected; 25 leaves room for rounding and keeps the indexing below
    // valid.
    ASSERT_GE(written.size(), 25u);
    for (std::size_t i = 1; i < written.size(); ++i) EXPECT_GE(written[i], written[i - 1]);
    EXPECT_GT(written[written.size() / 2], 50);  // eased out: well past half by half time
    EXPECT_EQ(written.back(), 100);
}

TEST_F(TweenManagerTest, VectorsColoursAndQuaternions) {
    glm::vec3 p(0.f);
    Color c = Color::White();
    glm::quat q(1.f, 0.f, 0.f, 0.f);
    m.To<glm::vec3>([&] { return p; }, [&](glm::vec3 v) { p = v; }, glm::vec3(1, 2, 3), 1.f).SetEase(Ease::Linear);
    m.To<Color>([&] { return c; }, [&](Color v) { c = v; }, Color::Cyan(), 1.f).SetEase(Ease::Linear);
    m.To<glm::quat>([&] { return q; }, [&](glm::quat v) { q = v; }, glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)),
                    1.f)
        .SetEase(Ease::Linear);
    // At half time with linear ease, p.y is half of 2, red is halfway from 1 to 0, green is 1 at
    // both ends and must not drift, and the rotation is half of 90 degrees.
    RunFor(m, 0.5f);
    EXPECT_NEAR(p.y, 1.f, 1e-5f);
    EXPECT_NEAR(c.r, 0.5f, 1e-5f);
    EXPECT_EQ(c.g, 1.f);
    EXPECT_NEAR(glm::degrees(glm::angle(q)), 45.f, 1e-3f);
    RunFor(m, 0.5f);
    EXPECT_EQ(p, glm::vec3(1, 2, 3));
    EXPECT_EQ(c, Color::Cyan());
}

TEST_F(TweenManagerTest, StartValueIsReadWhenTheDelayEnds) {
    Value x;
    Tween t = FloatTo(x, 10.f, 1.f).SetDelay(1.f).SetEase(Ease::Linear);
    RunFor(m, 0.5f);
    EXPECT_EQ(x.writes, 0);
    x.v = 6.f;  // something else moved it while the tween waited
    // Half of this second uses up the delay and half moves the value, so it goes from the 6 read
    // at the delay's end halfway to 10, which is 8. A start read at creation would give 5.
    RunFor(m, 1.f);
    EXPECT_NEAR(x.v, 8.f, 1e-5f);
    RunFor(m, 0.5f);
    EXPECT_EQ(x.v, 10.f);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenManagerTest, RelativeEndIsAnOffsetFromTheStart) {
    Value x;
    x.v = 3.f;
    FloatTo(x, 2.f, 1.f).SetRelative().SetDelay(0.5f);
    RunFor(m, 0.25f);
    // The offset is added to the value found when the delay ends: 4 + 2 = 6, not 3 + 2 = 5.
    x.v = 4.f;
    RunFor(m, 1.5f);
    EXPECT_EQ(x.v, 6.f);
}

TEST_F(TweenManagerTest, SpeedBasedDurationComesFromTheDistance) {
    Value x;
    Tween t = FloatTo(x, 8.f, 4.f).SetSpeedBased().SetEase(Ease::Linear);  // 4 units/s over 8 units
    RunFor(m, 1.f);
    EXPECT_NEAR(x.v, 4.f, 1e-4f);
    // The duration argument was taken as a speed, so 8 units at 4 per second last 2 s. It is
    // checked after the first run, when the start and so the distance are known.
    EXPECT_FLOAT_EQ(t.Duration(), 2.f);
    RunFor(m, 1.f);
    EXPECT_EQ(x.v, 8.f);
}

// --- loops -------------------------------------------------------------------------------

TEST_F(TweenManagerTest, ThreeYoyoLoopsEndAtTheEndStartEndThenStop) {
    Value x;
    int steps = 0, completes = 0;
    Tween t = FloatTo(x, 10.f, 1.f)
                  .SetLoops(3, LoopType::Yoyo)
                  .SetEase(Ease::Linear)
                  .OnStepComplete([&] { ++steps; })
                  .OnComplete([&] { ++completes; });
    RunFor(m, 1.f);
    EXPECT_EQ(x.v, 10.f);
    RunFor(m, 0.5f);
    EXPECT_NEAR(x.v, 5.f, 1e-5f);  // on its way back
    RunFor(m, 0.5f);
    EXPECT_EQ(x.v, 0.f);
    RunFor(m, 1.f);
    EXPECT_EQ(x.v, 10.f);
    EXPECT_FALSE(t.IsActive());
    // One step callback per loop, the last one included, but a single completion for the whole
    // tween.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(completes, 1);
    RunFor(m, 1.f);
    EXPECT_EQ(x.v, 10.f);
}

TEST_F(TweenManagerTest, RestartLoopsJumpBackAndIncrementalLoopsCarryOn) {
    Value restart, incremental;
    FloatTo(restart, 1.f, 1.f).SetLoops(2, LoopType::Restart).SetEase(Ease::Linear);
    FloatTo(incremental, 1.f, 1.f).SetLoops(-1, LoopType::Incremental).SetEase(Ease::Linear);
    // After 1.25 s both are a quarter into their second loop. Restart begins again from 0 and
    // shows 0.25, while Incremental adds the finished loop and shows 1.25.
    RunFor(m, 1.25f);
    EXPECT_NEAR(restart.v, 0.25f, 1e-5f);
    EXPECT_NEAR(incremental.v, 1.25f, 1e-5f);
    RunFor(m, 2.f);
    EXPECT_EQ(restart.v, 1.f);
    EXPECT_NEAR(incremental.v, 3.25f, 1e-4f);
    // The two Restart loops were over at 2 s, so the endless tween is the one left.
    EXPECT_EQ(m.activeCount(), 1u);
}

TEST_F(TweenManagerTest, LargeStepCrossingSeveralLoopsLandsInTheRightOne) {
    Value x;
    int steps = 0;
    FloatTo(x, 1.f, 0.1f).SetLoops(-1, LoopType::Incremental).SetEase(Ease::Linear).OnStepComplete([&] { ++steps; });
    // A single update of 0.35 s spans three and a half loops of 0.1 s: the value is 3.5, and the
    // step callback still runs once for each of the three loops crossed.
    m.Update(0.35f, 0.35f);
    EXPECT_NEAR(x.v, 3.5f, 1e-4f);
    EXPECT_EQ(steps, 3);
}

// --- time --------------------------------------------------------------------------------

TEST_F(TweenManagerTest, UnscaledTweenRunsAtFullSpeedWhileTheGameIsAlmostStopped) {
    Value real, game;
    FloatTo(real, 1.f, 1.f).SetUpdate(true).SetEase(Ease::Linear);
    FloatTo(game, 1.f, 1.f).SetEase(Ease::Linear);
    // Each update gets 1/64 s of real time but a thousandth of that as game time, so one real
    // second finishes the unscaled tween and moves the other by 0.001.
    RunFor(m, 1.f, kStep, 0.001f);  // paused game: time scale 0.001
    EXPECT_EQ(real.v, 1.f);
    EXPECT_NEAR(game.v, 0.001f, 1e-5f);
    EXPECT_EQ(m.activeCount(), 1u);
}

TEST_F(TweenManagerTest, PausedTweenHoldsAndPlayResumes) {
    Value x;
    Tween t = FloatTo(x, 1.f, 1.f).SetEase(Ease::Linear);
    RunFor(m, 0.25f);
    t.Pause();
    // Time spent paused is not caught up later: 0.25 s before and 0.75 s after make up the full
    // second.
    RunFor(m, 1.f);
    EXPECT_NEAR(x.v, 0.25f, 1e-5f);
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_EQ(m.playingCount(), 0u);
    t.Play();
    RunFor(m, 0.75f);
    EXPECT_EQ(x.v, 1.f);
}

// --- ending ------------------------------------------------------------------------------

TEST_F(TweenManagerTest, KillByIntAndStringIdsTouchesOnlyTheMatchingTweens) {
    Value a, b, c, d;
    FloatTo(a, 1.f, 1.f).SetId(2);
    FloatTo(b, 1.f, 1.f).SetId(2);
    FloatTo(c, 1.f, 1.f).SetId("startRotation");
    // The text "2" and the number 2 are different ids, so killing the number must leave this tween
    // running.
    FloatTo(d, 1.f, 1.f).SetId("2");
    RunFor(m, 0.25f);
    EXPECT_TRUE(m.IsTweening(2));
    EXPECT_EQ(m.Kill(2), 2);
    EXPECT_FALSE(m.IsTweening(2));
    EXPECT_TRUE(m.IsTweening("2"));
    EXPECT_EQ(m.Kill(std::string("startRotation")), 1);
    EXPECT_EQ(m.Kill("nothing"), 0);
    // A plain kill leaves the value where it was, neither finished nor put back.
    const float aStopped = a.v;
    RunFor(m, 1.f);
    EXPECT_EQ(a.v, aStopped);
    EXPECT_LT(c.v, 1.f);
    EXPECT_EQ(d.v, 1.f);
}

TEST_F(TweenManagerTest, KillByTargetLeavesOtherTargetsAndUntargetedTweens) {
    Thing one, two;
    Value a, b, c;
    FloatTo(a, 1.f, 1.f).SetTarget(&one);
    FloatTo(b, 1.f, 1.f).SetTarget(&two);
    FloatTo(c, 1.f, 1.f);
    EXPECT_TRUE(m.IsTweening(&one));
    EXPECT_EQ(m.Kill(&one), 1);
    // A null target must match nothing, though c has no target. The cast makes the argument an
    // object pointer.
    EXPECT_EQ(m.Kill(static_cast<const Object*>(nullptr)), 0);
    EXPECT_FALSE(m.IsTweening(&one));
    RunFor(m, 1.f);
    // Killed before the first update, so making a tween does not write by itself.
    EXPECT_EQ(a.writes, 0);
    EXPECT_EQ(b.v, 1.f);
    EXPECT_EQ(c.v, 1.f);
}

TEST_F(TweenManagerTest, KillWithCompleteJumpsToTheEndAndCallsBack) {
    Value kept, done;
    std::vector<std::string> calls;
    FloatTo(kept, 1.f, 1.f).SetId(1).OnComplete([&] { calls.push_back("kept:complete"); }).OnKill([&] {
        calls.push_back("kept:kill");
    });
    FloatTo(done, 1.f, 1.f).SetId(2).OnComplete([&] { calls.push_back("done:complete"); }).OnKill([&] {
        calls.push_back("done:kill");
    });
    RunFor(m, 0.25f);
    const float before = kept.v;
    m.Kill(1);
    m.Kill(2, true);
    EXPECT_EQ(kept.v, before);
    EXPECT_EQ(done.v, 1.f);
    // The plain kill reports only the kill; the completing one writes the end value and reports
    // completion before the kill.
    EXPECT_EQ(calls, (std::vector<std::string>{"kept:kill", "done:complete", "done:kill"}));
}

TEST_F(TweenManagerTest, CompleteBeforeTheStartReadsTheStartAndLandsOnTheEnd) {
    Value x;
    x.v = 1.f;
    int completes = 0;
    Tween t = FloatTo(x, 2.f, 0.3f).SetRelative().SetDelay(5.f).OnComplete([&] { ++completes; });
    // The delay is skipped, so the start has to be read here for the relative end to work out: 1 +
    // 2 = 3.
    t.Complete();
    EXPECT_EQ(x.v, 3.f);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenManagerTest, CompleteIgnoresInfiniteLoopsButKillEndsThem) {
    Value x;
    Tween t = FloatTo(x, 1.f, 1.f).SetLoops(-1).SetId(9);
    RunFor(m, 0.5f);
    // Endless loops have no last end to jump to, so Complete counts no tween and leaves it
    // running, while the completing kill below still removes it.
    EXPECT_EQ(m.Complete(9), 0);
    EXPECT_TRUE(t.IsActive());
    m.Kill(9, true);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenManagerTest, DestroyedTargetEndsTheTweenWithoutTouchingIt) {
    auto* target = new Thing();
    Value x;
    int callbacks = 0;
    FloatTo(x, 1.f, 1.f)
        .SetTarget(target)
        .OnUpdate([&] { ++callbacks; })
        .OnComplete([&] { ++callbacks; })
        .OnKill([&] { ++callbacks; });
    RunFor(m, 0.5f);
    // Taken before the delete, so a callback run by the delete itself would be noticed as well as
    // one from a later update. Even OnKill stays silent.
    const int writes = x.writes, seen = callbacks;
    delete target;
    RunFor(m, 1.f);
    EXPECT_EQ(x.writes, writes);
    EXPECT_EQ(callbacks, seen);
    EXPECT_EQ(m.activeCount(), 0u);
}

TEST_F(TweenManagerTest, KeptTweenCanBeRewoundAndRestarted) {
    Value x;
    Tween t = FloatTo(x, 1.f, 1.f).SetAutoKill(false).SetEase(Ease::Linear);
    RunFor(m, 1.f);
    // Without auto-kill a finished tween stays active, which is what lets Rewind and Restart work
    // on it.
    EXPECT_TRUE(t.IsComplete());
    EXPECT_TRUE(t.IsActive());
    t.Rewind();
    EXPECT_EQ(x.v, 0.f);
    RunFor(m, 0.5f);
    EXPECT_EQ(x.v, 0.f);  // rewound tweens wait paused
    t.Restart();
    RunFor(m, 0.5f);
    EXPECT_NEAR(x.v, 0.5f, 1e-5f);
    t.Kill();
    EXPECT_FALSE(t.IsActive());
}

// --- pool and handles --------------------------------------------------------------------

TEST_F(TweenManagerTest, FinishedRecordsAreReusedAndOldHandlesGoInert) {
    Value a, b;
    Tween first = FloatTo(a, 1.f, 0.25f);
    RunFor(m, 0.5f);
    ASSERT_FALSE(first.IsActive());
    Tween second = FloatTo(b, 1.f, 1.f);
    EXPECT_EQ(m.poolSize(), 1u);  // same record, new generation
    // Both calls go through the old handle to a record that now belongs to second. If either got
    // through, second would be dead at once or would loop for ever instead of ending below.
    first.Kill();
    first.SetLoops(-1);
    EXPECT_TRUE(second.IsActive());
    RunFor(m, 1.f);
    EXPECT_EQ(b.v, 1.f);
    EXPECT_FALSE(second.IsActive());
}

TEST_F(TweenManagerTest, HandleOutlivingItsManagerIsInert) {
    Tween t;
    {
        TweenManager local;
        Value x;
        t = local.To<float>(x.get(), x.set(), 1.f, 1.f);
        EXPECT_TRUE(t.IsActive());
    }
    EXPECT_FALSE(t.IsActive());
    t.Kill();
    // Setters on a dead handle still return something that can be chained.
    t.SetEase(Ease::Linear).Complete();
}

TEST_F(TweenManagerTest, CallbacksMayKillTheirOwnTweenAndStartOthers) {
    Value x, y;
    // Declared before the tween is made because the callback captures it by reference; it is
    // assigned before the first update can run the callback.
    Tween self;
    int followUps = 0;
    self = FloatTo(x, 1.f, 1.f).OnUpdate([&] {
        // OutQuad passes 0.3 at the eleventh step, about 0.31, so x stops well short of 0.5.
        if (x.v > 0.3f) self.Kill();
    });
    FloatTo(y, 1.f, 0.25f).OnComplete([&] {
        FloatTo(y, 0.f, 0.25f).OnComplete([&] { ++followUps; });
        // Runs inside y's completion callback, so the list of tweens is both added to and cleared
        // during an update. The follow-up never moves y back, which stays at 1.
        m.KillAll();  // also kills the one just made
    });
    RunFor(m, 1.f);
    EXPECT_FALSE(self.IsActive());
    EXPECT_LT(x.v, 0.5f);
    EXPECT_EQ(y.v, 1.f);
    EXPECT_EQ(followUps, 0);
    EXPECT_EQ(m.liveCount(), 0u);
}

TEST_F(TweenManagerTest, MissingGetterOrSetterIsRefused) {
    // A refused tween gives back an inert handle and takes no place in the manager.
    Tween t = m.To<float>(nullptr, [](float) {}, 1.f, 1.f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(m.activeCount(), 0u);
}

}  // namespace
