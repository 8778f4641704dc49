/*
 * Checks sequences, which place tweens, intervals and callbacks on one timeline played by a
 * TweenManager. The tests build a timeline, advance the manager by hand with RunFor, and then look
 * at the animated floats, the callback counts and the manager's own counts. Delays, loops,
 * nesting, killing, completing and destroyed targets are each checked for how they shift or end
 * that timeline.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TweenTestUtil.h"
#include "platform/tween/TweenManager.h"

using namespace cy;
using cytest::kStep;
using cytest::RunFor;
using cytest::Thing;

namespace {

// Each test gets a fresh manager. The tweens refer to locals of the test body, which are gone
// before `m` is destroyed, so the manager must not be updated after the body returns.
class SequenceTest : public ::testing::Test {
protected:
    // Linear tween of `x` to `end` over `duration`, counting reads of the start value.
    Tween Lin(float& x, float end, float duration) {
        // The getter counts its calls, which lets a test see when the start value is taken. `x` is
        // held by reference and must outlive the tween.
        return m.To<float>(
                    [&x, this] {
                        ++reads;
                        return x;
                    },
                    [&x](float v) { x = v; }, end, duration)
            .SetEase(Ease::Linear);
    }
    TweenManager m;
    int reads = 0;
};

TEST_F(SequenceTest, CallbackAfterAnIntervalFiresOnceWhenItsTimeIsReached) {
    int fired = 0;
    float firedAt = -1.f, clock = 0.f;
    Sequence s = m.CreateSequence().AppendInterval(10.f).AppendCallback([&] {
        ++fired;
        firedAt = clock;
    });
    for (int i = 0; i < 64 * 11; ++i) {
        // The clock moves before the update, so the callback records the end of the step in which
        // it fires.
        clock += kStep;
        m.Update(kStep, kStep);
    }
    EXPECT_EQ(fired, 1);
    EXPECT_FLOAT_EQ(firedAt, 10.f);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, AppendJoinAndInsertPlaceTweensOnTheTimeline) {
    float a = 0.f, b = 0.f, c = 0.f, d = 0.f;
    std::vector<std::string> order;
    // The timeline is a from 0 to 1, b from 1 to 2, c from 1 to 1.5 because Join shares the start
    // of the last appended tween, and d from 0.25 to 0.75. The insertions do not lengthen it, so
    // it lasts 2 seconds.
    Sequence s = m.CreateSequence()
                     .Append(Lin(a, 1.f, 1.f))
                     .Append(Lin(b, 1.f, 1.f))
                     .Join(Lin(c, 2.f, 0.5f))
                     .Insert(0.25f, Lin(d, 1.f, 0.5f))
                     .InsertCallback(1.5f, [&] { order.push_back("mid"); })
                     .OnComplete([&] { order.push_back("done"); });
    EXPECT_FLOAT_EQ(s.Duration(), 2.f);
    RunFor(m, 0.5f);
    EXPECT_NEAR(a, 0.5f, 1e-5f);
    // d started at 0.25, so at 0.5 it is halfway through its half second.
    EXPECT_NEAR(d, 0.5f, 1e-5f);
    EXPECT_EQ(b, 0.f);
    EXPECT_EQ(reads, 2);  // b and c have not started, so their start values are not read yet
    b = 0.2f;             // moved before its turn: the tween starts from here
    RunFor(m, 1.f);
    EXPECT_EQ(a, 1.f);
    EXPECT_EQ(d, 1.f);
    // At 1.5 seconds b is halfway from its new start to 1: 0.2 + 0.8 * 0.5 = 0.6.
    EXPECT_NEAR(b, 0.6f, 1e-5f);
    EXPECT_EQ(c, 2.f);
    EXPECT_EQ(order, std::vector<std::string>{"mid"});
    RunFor(m, 0.5f);
    EXPECT_EQ(b, 1.f);
    EXPECT_EQ(order, (std::vector<std::string>{"mid", "done"}));
    // Finishing must release the nested tweens along with the sequence.
    EXPECT_EQ(m.liveCount(), 0u);
}

TEST_F(SequenceTest, PrependIntervalAndDelaysShiftTheTimeline) {
    float a = 0.f;
    int fired = 0;
    Sequence s = m.CreateSequence().Append(Lin(a, 1.f, 1.f).SetDelay(0.5f)).InsertCallback(0.f, [&] { ++fired; });
    s.PrependInterval(1.f).SetDelay(0.5f);
    // The prepended second, the nested delay of 0.5 and the tween's own second make 2.5; the
    // sequence's own delay is not part of its duration.
    EXPECT_FLOAT_EQ(s.Duration(), 2.5f);
    RunFor(m, 0.25f);
    EXPECT_EQ(fired, 0);
    RunFor(m, 1.75f);  // 0.5 delay + 1 interval + 0.5 nested delay
    // Prepending moved the callback from 0 to 1 on the timeline, which the sequence's delay turns
    // into 1.5 seconds of play.
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(a, 0.f);
    RunFor(m, 0.5f);
    EXPECT_NEAR(a, 0.5f, 1e-5f);
}

TEST_F(SequenceTest, RestartLoopsRewindTheirTweensAndRepeatCallbacks) {
    float a = 0.f;
    int fired = 0;
    Sequence s = m.CreateSequence().Append(Lin(a, 1.f, 1.f)).AppendCallback([&] { ++fired; }).SetLoops(3);
    RunFor(m, 1.25f);
    // The first pass ended at 1 second and fired the callback; the second has run for 0.25.
    EXPECT_NEAR(a, 0.25f, 1e-5f);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(reads, 1);  // the start value is read once
    RunFor(m, 2.f);
    EXPECT_EQ(a, 1.f);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, YoyoLoopsPlayTheTimelineBackwards) {
    float a = 0.f, b = 0.f;
    int fired = 0;
    m.CreateSequence()
        .Append(Lin(a, 1.f, 1.f))
        .Append(Lin(b, 1.f, 1.f))
        .InsertCallback(0.5f, [&] { ++fired; })
        .SetLoops(2, LoopType::Yoyo);
    RunFor(m, 2.5f);  // forwards to the end, then half a second back
    // At 2.5 seconds the timeline is back at 1.5, inside b's part, so a has not begun to rewind.
    EXPECT_EQ(a, 1.f);
    EXPECT_NEAR(b, 0.5f, 1e-5f);
    RunFor(m, 1.5f);
    EXPECT_EQ(a, 0.f);
    EXPECT_EQ(b, 0.f);
    EXPECT_EQ(fired, 2);  // passed once each way
}

TEST_F(SequenceTest, KillAndCompleteActOnTheWholeSequence) {
    float a = 0.f, b = 0.f;
    int callbacks = 0, childKills = 0;
    Sequence killed = m.CreateSequence().Append(Lin(a, 1.f, 1.f).OnKill([&] { ++childKills; })).SetId("cut");
    Sequence completed = m.CreateSequence()
                             .Append(Lin(b, 1.f, 1.f))
                             .AppendCallback([&] { ++callbacks; })
                             .OnComplete([&] { ++callbacks; })
                             .SetId(5);
    RunFor(m, 0.25f);
    EXPECT_EQ(m.activeCount(), 2u);
    // The active count takes in the two sequences, while the live count adds the tween nested in
    // each.
    EXPECT_EQ(m.liveCount(), 4u);
    EXPECT_EQ(m.Kill("cut"), 1);
    // Killing a sequence reaches the OnKill of the tween inside it.
    EXPECT_EQ(childKills, 1);
    EXPECT_EQ(m.Complete(5), 1);
    EXPECT_EQ(b, 1.f);
    EXPECT_EQ(callbacks, 1);  // its own OnComplete; inserted callbacks are jumped over
    RunFor(m, 1.f);
    // A kill leaves the value where it was, unlike Complete, which moved b to its end.
    EXPECT_NEAR(a, 0.25f, 1e-5f);
    EXPECT_EQ(m.liveCount(), 0u);
    EXPECT_FALSE(killed.IsActive());
    EXPECT_FALSE(completed.IsActive());
}

TEST_F(SequenceTest, CompleteWithSequenceCallbacksFiresThem) {
    int fired = 0;
    Sequence s = m.CreateSequence().AppendInterval(3.f).AppendCallback([&] { ++fired; });
    // Passing true makes Complete fire the timeline's callbacks on the way, even though no update
    // has run yet.
    s.Complete(true);
    EXPECT_EQ(fired, 1);
}

TEST_F(SequenceTest, DestroyedTargetEndsTheSequenceSilently) {
    auto* owner = new Thing();
    float a = 0.f;
    int fired = 0;
    // Both callbacks raise the same counter, so a count of 0 shows that neither the timeline
    // callback nor OnKill ran after the target was deleted.
    m.CreateSequence().Append(Lin(a, 1.f, 1.f)).AppendCallback([&] { ++fired; }).SetTarget(owner).OnKill([&] { ++fired; });
    RunFor(m, 0.5f);
    delete owner;
    RunFor(m, 1.f);
    EXPECT_NEAR(a, 0.5f, 1e-5f);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(m.liveCount(), 0u);
}

TEST_F(SequenceTest, NestedTweenWithADeadTargetIsSkippedWhileTheRestPlays) {
    auto* widget = new Thing();
    float a = 0.f, b = 0.f;
    int fired = 0;
    // The target belongs to the first nested tween and not to the sequence, so its loss stops a at
    // 0.5 while b and the callback go on.
    m.CreateSequence().Append(Lin(a, 1.f, 1.f).SetTarget(widget)).Append(Lin(b, 1.f, 1.f)).AppendCallback([&] { ++fired; });
    RunFor(m, 0.5f);
    delete widget;
    RunFor(m, 2.f);
    EXPECT_NEAR(a, 0.5f, 1e-5f);
    EXPECT_EQ(b, 1.f);
    EXPECT_EQ(fired, 1);
}

TEST_F(SequenceTest, UnscaledSequenceKeepsRealTime) {
    int fired = 0;
    // Unscaled time is set on the sequence as a whole, and the interval inside follows it.
    m.CreateSequence().AppendInterval(1.f).AppendCallback([&] { ++fired; }).SetUpdate(true);
    RunFor(m, 1.f, kStep, 0.001f);
    EXPECT_EQ(fired, 1);
}

TEST_F(SequenceTest, NestedSequencesAndNestedLoopsCountInTheDuration) {
    float a = 0.f, b = 0.f;
    Sequence inner = m.CreateSequence().Append(Lin(a, 1.f, 0.5f).SetLoops(2, LoopType::Yoyo));
    Sequence outer = m.CreateSequence().Append(inner).Append(Lin(b, 1.f, 1.f));
    // Two loops of 0.5 make the inner sequence last 1 second; b adds another. The yoyo explains
    // why a is 1 at 0.5 and back at 0 at 1.
    EXPECT_FLOAT_EQ(outer.Duration(), 2.f);
    RunFor(m, 0.5f);
    EXPECT_EQ(a, 1.f);
    RunFor(m, 0.5f);
    EXPECT_EQ(a, 0.f);
    EXPECT_EQ(b, 0.f);
    RunFor(m, 1.f);
    EXPECT_EQ(b, 1.f);
    EXPECT_EQ(m.liveCount(), 0u);
}

TEST_F(SequenceTest, TweensThatCannotBeAddedAreRefused) {
    float a = 0.f;
    Tween started = Lin(a, 1.f, 1.f);
    // One step is enough for the tween to start on its own, after which no sequence may take it.
    RunFor(m, kStep);
    Sequence s = m.CreateSequence().Append(started);  // already running on its own
    EXPECT_FLOAT_EQ(s.Duration(), 0.f);
    Tween free = Lin(a, 1.f, 1.f);
    Sequence other = m.CreateSequence().Append(free);
    s.Append(free);  // already in `other`
    EXPECT_FLOAT_EQ(s.Duration(), 0.f);
    // An endless tween would give the timeline no end, so it counts as a single pass of 1 second.
    Tween endless = Lin(a, 1.f, 1.f).SetLoops(-1);
    s.Append(endless);  // plays once inside a sequence
    EXPECT_FLOAT_EQ(s.Duration(), 1.f);
    // The refused Append must not take the tween away from the sequence that owns it.
    EXPECT_FLOAT_EQ(other.Duration(), 1.f);
}

}  // namespace
