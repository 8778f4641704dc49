// The match clock: ticks on real time from "GO!", the win one second after zero.

#include "MatchTestSupport.h"

namespace cy::matchtest {
namespace {

using Clock = MatchTest;

// The first tick still shows the full length, so tick n shows 180 - (n - 1) seconds: tick 61 gives
// 120, or "02:00", and tick 181 gives zero. The win follows one tick later, at 182 s.
TEST_F(Clock, LimitCountsDownAndTheWinComesTwoSecondsAfterIt) {
    Arena a = StartArena(GameMode::Derby);  // 180 s
    PlayToGo(a);
    RunToSinceGo(0.5f);
    EXPECT_EQ(a.clock->GetFormatedTime(), "03:00") << "the whole length until the first tick";
    RunToSinceGo(1.05f);
    EXPECT_EQ(a.clock->GetFormatedTime(), "03:00");
    RunToSinceGo(61.05f);
    EXPECT_EQ(a.clock->GetFormatedTime(), "02:00");
    RunToSinceGo(180.95f);
    EXPECT_EQ(a.clock->GetFormatedTime(), "00:01");
    EXPECT_FALSE(a.gm->runOutOfTime);
    RunToSinceGo(181.05f);
    EXPECT_EQ(a.clock->GetFormatedTime(), "00:00");
    EXPECT_TRUE(a.gm->runOutOfTime);
    EXPECT_FALSE(a.clock->gameObject().activeSelf()) << "the clock switches its object off";
    RunToSinceGo(181.95f);
    EXPECT_FALSE(a.gm->matchEnded());
    RunToSinceGo(182.05f);
    EXPECT_TRUE(a.gm->matchEnded());
    EXPECT_EQ(CountEvents("ZKT_ARENA_WIN"), 1);
}

TEST_F(Clock, ThePauseDoesNotStopIt) {
    ArenaOptions opt;
    opt.maxGameTime = 3.f;
    Arena a = StartArena(GameMode::Derby, opt);
    PlayToGo(a);
    a.gm->PauseGame();
    // With a 3 s limit, zero comes at tick 4 and the win at 5 s, the same as without a pause.
    RunToSinceGo(4.95f);
    EXPECT_FALSE(a.gm->matchEnded());
    RunToSinceGo(5.05f);
    EXPECT_TRUE(a.gm->matchEnded()) << "won during the pause";
}

TEST_F(Clock, WithoutALimitTheLabelCountsUp) {
    ArenaOptions opt;
    opt.maxGameTime = 0.f;
    Arena a = StartArena(GameMode::Derby, opt);
    PlayToGo(a);
    // Counting up has no one-tick lag: 65 ticks read 65 s.
    RunToSinceGo(65.05f);
    EXPECT_EQ(a.clock->GetFormatedTime(), "01:05");
    EXPECT_FALSE(a.gm->runOutOfTime);
}

TEST_F(Clock, AClockThatRanFirstStillGetsTheMatchLength) {
    MakeMenuManagers(GameMode::Derby);
    TimeManager* early = CreateGameObject("EarlyClock")->AddComponent<TimeManager>();
    ArenaOptions opt;
    // The arena brings no clock of its own, so the early one has to run this match.
    opt.clock = false;
    opt.maxGameTime = 2.f;
    Arena a = BuildArena(opt);
    engine->RunFrames(1);
    // Its first run came before the mode was set up; the controller's set-up hands it the length.
    EXPECT_FLOAT_EQ(early->timeToComplete, 2.f);
    EXPECT_EQ(early->GetFormatedTime(), "00:02");
    PlayToGo(a);
    EXPECT_FLOAT_EQ(early->timeToComplete, 2.f);
    // The limit of 2 s plus the two extra ticks puts the win at 4 s.
    RunToSinceGo(4.05f);
    EXPECT_TRUE(a.gm->matchEnded());
}

TEST_F(Clock, Formats) {
    Arena a = StartArena(GameMode::Derby);
    TimeManager& c = *a.clock;
    // A length above zero makes the label read the time left; the zero set further down makes it
    // read the elapsed timer.
    c.timeToComplete = 1.f;
    // Minutes are not carried into hours: 6000 s reads "100:00".
    const std::pair<float, const char*> cases[] = {{125.f, "02:05"}, {59.f, "00:59"}, {0.f, "00:00"}, {6000.f, "100:00"}};
    for (const auto& [left, text] : cases) {
        c.left = left;
        EXPECT_EQ(c.GetFormatedTime(), text) << left;
    }
    c.left = 125.f;
    EXPECT_EQ(c.GetFormatedTimeMS(), "0.00") << "before the controls were picked";
    a.gm->pickedControls = true;
    EXPECT_EQ(c.GetFormatedTimeMS(), "125.00");
    c.timeToComplete = 0.f;
    c.timer = 61.f;
    EXPECT_EQ(c.GetFormatedTime(), "01:01");
}

}  // namespace
}  // namespace cy::matchtest
