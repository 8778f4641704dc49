// The keyboard's Escape, C and R work the match's pause, camera and reset buttons in the
// window: keys pressed through the X server's test extension during an autoplayed derby,
// their effect read from the game's log.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "WindowHarness.h"

namespace cy::test {
namespace {

constexpr unsigned long kKeyEscape = 0xff1b;  // XK_Escape
constexpr unsigned long kKeyC = 0x0063;       // XK_c
constexpr unsigned long kKeyR = 0x0072;       // XK_r

class WindowButtonKeys : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        display_ = VirtualDisplay::Get(&why, true);
        if (display_.empty()) GTEST_SKIP() << why;
        if (const std::string problem = input_.Connect(display_); !problem.empty()) GTEST_SKIP() << problem;
    }

    /// Holds `keysym` long enough for a slow software-rendered frame to see it.
    void Press(unsigned long keysym) {
        input_.MoveTo(640, 360);  // keys go to the window under the pointer
        input_.Key(keysym, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        input_.Key(keysym, false);
    }

    RunStep OnLog(const TempDir& dir, const std::string& text, double delay, std::function<void()> action) {
        return {dir / "data/crashyard.log", text, 1, delay, std::move(action)};
    }

    std::string display_;
    DisplayInput input_;
};

TEST_F(WindowButtonKeys, EscapeCAndRTapThePauseCameraAndResetButtons) {
    TempDir dir("button_keys");
    RunPlan plan = Plan({"--data-dir", dir / "data", "--windowed", "--width", "1280", "--height", "720", "--quality",
                         "low", "--autoplay", "--match-seconds", "120"});
    plan.isolatedDisplay = true;
    plan.stopAfterSteps = true;
    plan.timeoutSeconds = 60.0;
    plan.steps.push_back(OnLog(dir, "Autoplay :: driving", 0.3, [this] { Press(kKeyC); }));
    plan.steps.push_back(OnLog(dir, "ChageCameraButton clicked", 0.0, [this] { Press(kKeyR); }));
    plan.steps.push_back(OnLog(dir, "ResetButton clicked", 0.0, [this] { Press(kKeyEscape); }));
    // The resume button comes back a real second into the pause.
    plan.steps.push_back(OnLog(dir, "PauseButton clicked", 1.5, [this] { Press(kKeyEscape); }));
    plan.steps.push_back(OnLog(dir, "OnResumeButtonClicked", 0.0, nullptr));
    const GameRun run = RunGame(plan);
    ASSERT_EQ(run.stepsDone, static_cast<int>(plan.steps.size()))
        << run.err.substr(run.err.size() > 3000 ? run.err.size() - 3000 : 0);
    EXPECT_EQ(run.exitCode, 0);
    const std::string log = ReadFile(dir / "data/crashyard.log");
    EXPECT_EQ(CountOf(log, "ChageCameraButton clicked"), 1);
    EXPECT_EQ(CountOf(log, "ResetButton clicked"), 1);
    EXPECT_EQ(CountOf(log, "PauseButton clicked"), 1);
    EXPECT_EQ(CountOf(log, "OnResumeButtonClicked"), 1);
}

}  // namespace
}  // namespace cy::test
