// The time label from the start screen on: the match length before "GO!" and through the
// first second, then the clock's countdown (or count-up without a limit).

#include "MatchTestSupport.h"

namespace cy::matchtest {
namespace {

struct LabelCase {
    float limit;            // the mode's match length, s (0: none)
    const char* beforeGo;   // at set-up, through the countdown and in the first second
    const char* afterTwo;   // 2.5 s after "GO!" (two ticks)
};

class TimeLabel : public MatchTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(TimeLabel, ShowsTheMatchLengthUntilTheClockTicks) {
    const LabelCase c = GetParam();
    ArenaOptions opt;
    opt.maxGameTime = c.limit;
    Arena a = StartArena(GameMode::Derby, opt);
    const Text& label = *a.hud->timeLeftText;
    EXPECT_EQ(label.text, c.beforeGo) << "at set-up";
    a.gm->pickedControls = true;
    a.gm->StartSemaphore();
    engine->RunFor(1.5f);
    EXPECT_EQ(label.text, c.beforeGo) << "during the countdown";
    PlayToGo(a);
    EXPECT_EQ(label.text, c.beforeGo) << "at \"GO!\"";
    RunToSinceGo(0.5f);
    EXPECT_EQ(label.text, c.beforeGo) << "before the first tick";
    RunToSinceGo(2.5f);
    EXPECT_EQ(label.text, c.afterTwo);
}

INSTANTIATE_TEST_SUITE_P(Limits, TimeLabel,
                         ::testing::Values(LabelCase{180.f, "03:00", "02:59"}, LabelCase{65.f, "01:05", "01:04"},
                                           LabelCase{0.f, "00:00", "00:02"}),
                         [](const ::testing::TestParamInfo<LabelCase>& info) {
                             return "Limit" + std::to_string(static_cast<int>(info.param.limit));
                         });

}  // namespace
}  // namespace cy::matchtest
