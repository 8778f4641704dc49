/*
 * Exercises routines and delayed calls on a component by driving a local engine a counted number
 * of frames or seconds and then reading what was left behind. The routines report through
 * references to the test's own locals: a flag, a list of step numbers or a text log. Starting a
 * routine runs it at once up to its first wait; the engine's frame loop resumes it later.
 * PhaseMarks writes the loop's phases into the same log as the routines, so the order of
 * neighbouring entries shows in which phase a wait woke.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CoreTestTypes.h"
#include "platform/core/Time.h"

using namespace cy;

namespace {

struct Host : Component {};

// The coroutine frame keeps a reference, not a copy, so the caller's flag must outlive the routine
// or its last possible wake.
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
    // At scale 0.001 these frames add only about 0.0012 game seconds, so the 1 second game wait
    // has barely begun.
    engine.RunFrames(70);  // about 1.17 real seconds at 60 Hz
    EXPECT_TRUE(real);
    EXPECT_FALSE(game);
    Time::SetTimeScale(1.f);
    // Sixty frames at normal scale add 1.0 to the 0.0012 already counted, which just passes the
    // wait.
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
    // Runs twice as long as either wait, so a flag still false means the routine ended, not that
    // it is late.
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
    // Outer stays suspended until Inner has run to its end, so 4 can only follow 3.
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
    // Inner uses up about 0.1 of the 0.2 seconds; the rest leaves room for the physics step and
    // the end of frame that Outer waits for next.
    engine.RunFor(0.2f);
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Routines, WaitUntilAndStop) {
    Engine engine;
    Host* host = CreateGameObject("Host")->AddComponent<Host>();
    bool go = false, done = false;
    // The flags are parameters because a coroutine's frame keeps its parameters, while captures
    // stay in the lambda object, which may be gone when the routine resumes.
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
    // Three times the stopped routine's wait, so it would have set the flag by now had it still
    // been running.
    engine.RunFor(0.3f);
    EXPECT_FALSE(never);
}

// Marks the frame loop's phases in one log, with what routines do in between.
struct PhaseMarks : Component {
    // Must be set right after AddComponent and before the first frame, since the phase methods use
    // it unchecked.
    std::vector<std::string>* log = nullptr;
    // Optional hook, called after "fixed" is logged, so whatever it causes shows up behind that
    // entry.
    std::function<void()> onFixed;
    void FixedUpdate() override {
        log->push_back("fixed");
        if (onFixed) onFixed();
    }
    void Update() override { log->push_back("update"); }
    void LateUpdate() override { log->push_back("late"); }
};

// Each entry is written straight after a wake, with nothing logged before the first one. A round
// needs at least two frames: "physics" and "end" can share one, but "next" comes in the frame
// after.
Routine CycleWaits(std::vector<std::string>& log, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        co_await WaitPhysicsStep();
        log.push_back("physics");
        co_await WaitEndOfFrame();
        log.push_back("end");
        co_await NextFrame();
        log.push_back("next");
    }
}

// Notes in the log when its routine's frame is cleaned up.
struct FrameGuard {
    std::vector<std::string>* log;
    ~FrameGuard() { log->push_back("cleaned"); }
};
Routine WaitPhysicsForever(std::vector<std::string>& log) {
    // The loop below never ends, so the guard's destructor runs only when the suspended frame
    // itself is destroyed.
    const FrameGuard guard{&log};
    for (;;) co_await WaitPhysicsStep();
}
Routine WaitEndForever(std::vector<std::string>& log) {
    const FrameGuard guard{&log};
    for (;;) co_await WaitEndOfFrame();
}

// The step before `what` in the log, skipping nothing.
std::vector<std::string> Predecessors(const std::vector<std::string>& log, const std::string& what) {
    std::vector<std::string> out;
    // Starts at 1 because the first entry has nothing before it. For fixed, physics, late, end,
    // asking for "end" gives one result, "late".
    for (std::size_t i = 1; i < log.size(); ++i)
        if (log[i] == what) out.push_back(log[i - 1]);
    return out;
}

TEST(Routines, EachWaitWakesInItsOwnPhaseAsWaitsComeAndGo) {
    Engine engine;
    // Declared after the engine, so it is destroyed first; guarded routines have to be cleaned up
    // before the test ends, or their guards would write to a dead log.
    std::vector<std::string> log;
    auto* marks = CreateGameObject("Marks")->AddComponent<PhaseMarks>();
    marks->log = &log;
    Host* host = CreateGameObject("Host")->AddComponent<Host>();
    // Waiters of every phase start, stop and end at different times; the cycling one must
    // keep waking in the right phase through all of it.
    host->StartRoutine(CycleWaits(log, 6));
    const RoutineId physics = host->StartRoutine(WaitPhysicsForever(log));
    const RoutineId end = host->StartRoutine(WaitEndForever(log));
    // Six rounds take at least 12 frames, so the stops after frames 4 and 8 both fall while the
    // cycling routine is still waiting.
    engine.RunFrames(4);
    host->StopRoutine(physics);
    engine.RunFrames(4);
    host->StopRoutine(end);
    engine.RunFrames(20);

    EXPECT_EQ(std::count(log.begin(), log.end(), "physics"), 6);
    EXPECT_EQ(std::count(log.begin(), log.end(), "end"), 6);
    EXPECT_EQ(std::count(log.begin(), log.end(), "next"), 6);
    // One entry for each of the two endless routines, so each frame was destroyed exactly once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "cleaned"), 2);
    for (const std::string& before : Predecessors(log, "physics")) EXPECT_EQ(before, "fixed");
    for (const std::string& before : Predecessors(log, "end")) EXPECT_EQ(before, "late");
    for (const std::string& before : Predecessors(log, "next")) EXPECT_EQ(before, "update");
    EXPECT_EQ(engine.activeRoutineCount(), 0u);
}

TEST(Routines, AStoppedRoutineIsCleanedUpByTheNextPassWhateverItWaitsFor) {
    // Stopped in a physics step, a routine waiting for game seconds is cleaned up right
    // after that step, before the frame's updates, though no routine waits for a step.
    Engine engine;
    std::vector<std::string> log;
    auto* marks = CreateGameObject("Marks")->AddComponent<PhaseMarks>();
    marks->log = &log;
    Host* host = CreateGameObject("Host")->AddComponent<Host>();
    const auto sleeper = [](std::vector<std::string>& log) -> Routine {
        const FrameGuard guard{&log};
        // Far longer than the three frames run below, so only the stop can end this routine.
        co_await WaitSeconds(100.f);
    };
    const RoutineId id = host->StartRoutine(sleeper(log));
    marks->onFixed = [&] {
        host->StopRoutine(id);
        marks->onFixed = nullptr;
    };
    engine.RunFrames(3);
    const auto at = std::find(log.begin(), log.end(), "cleaned");
    ASSERT_NE(at, log.end());
    // Both checks must hold before the entry in front of the match can be read.
    ASSERT_NE(at, log.begin());
    EXPECT_EQ(*(at - 1), "fixed");
}

TEST(DelayedCalls, InvokeRepeatingAndCancel) {
    Engine engine;
    Host* host = CreateGameObject("Host")->AddComponent<Host>();
    int once = 0, repeated = 0;
    host->Invoke([&] { ++once; }, 0.5f);
    const InvokeId rep = host->InvokeRepeating([&] { ++repeated; }, 0.f, 0.25f);
    // The extra 0.01 carries the clock safely past the fifth call, due at 1.0.
    engine.RunFor(1.01f);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 5);  // at 0, 0.25, 0.5, 0.75, 1.0
    host->CancelInvoke(rep);
    // Another second would bring about four more calls if the cancel had not worked.
    engine.RunFor(1.f);
    EXPECT_EQ(repeated, 5);
}

}  // namespace
