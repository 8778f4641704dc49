// A whole derby in the window: the real executable with --autoplay on this process's own
// virtual display, watched through its log, its F12 screenshots and its analytics file, and
// restarted by a click on the won view's restart button that takes the window's own way
// (X server, SDL, the widget hit test), as a player's click does.
//
// Where the HUD's widgets land in the 1280×720 window is worked out with the game's own
// layout code on the game's own HUD template, so the checks follow the HUD as it changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "WindowHarness.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"

namespace cy::test {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 1280, kH = 720;

/// Screenshot pixels (top-left origin) of the HUD widget at `path` below the HUD's root.
PixelRect HudRect(const std::string& path) {
    Engine engine;
    Screen::SetSize(kW, kH);
    GameObject* hud = LoadTemplate("Hud/Hud");
    Transform* t = hud ? hud->transform().Find(path) : nullptr;
    RectTransform* rect = t ? t->gameObject().GetComponent<RectTransform>() : nullptr;
    const UiRect r = rect ? rect->ScreenRect() : UiRect{};
    ClearTemplateCache();
    if (!rect) ADD_FAILURE() << "the HUD has no widget " << path;
    return {static_cast<int>(r.x), kH - static_cast<int>(r.y + r.height), static_cast<int>(r.x + r.width + 0.5f),
            kH - static_cast<int>(r.y)};
}

int CentreX(const PixelRect& r) { return (r.x0 + r.x1) / 2; }
int CentreY(const PixelRect& r) { return (r.y0 + r.y1) / 2; }

// The result titles' paint at full strength: a view still fading in, or a second view drawn
// over it, would not give these.
bool WonYellow(const std::uint8_t* p) { return p[0] > 230 && p[1] > 200 && p[2] < 70; }
bool WreckedRed(const std::uint8_t* p) { return p[0] > 230 && p[1] < 90 && p[2] < 90; }
bool CashGold(const std::uint8_t* p) { return p[0] > 230 && p[1] > 180 && p[1] < 240 && p[2] < 110; }
bool LabelWhite(const std::uint8_t* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
bool GoGreen(const std::uint8_t* p) { return p[1] > 200 && p[0] < 80 && p[2] < 80; }

class WindowPlayThrough : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        display_ = VirtualDisplay::Get(&why, true);
        if (display_.empty()) GTEST_SKIP() << why;
        if (const std::string problem = input_.Connect(display_); !problem.empty()) GTEST_SKIP() << problem;
    }

    /// An autoplayed run in a window covering the private display from its corner.
    RunPlan AutoplayPlan(const TempDir& dir, std::vector<std::string> extra) {
        std::vector<std::string> args{"--data-dir", dir / "data", "--windowed", "--width", std::to_string(kW), "--height",
                                      std::to_string(kH), "--quality", "low", "--autoplay"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunPlan plan = Plan(args);
        plan.isolatedDisplay = true;
        plan.stopAfterSteps = true;
        plan.timeoutSeconds = 60.0;
        return plan;
    }

    /// A step: once the log holds `text` `times` times, wait `delay` s, then `action`.
    RunStep OnLog(const TempDir& dir, const std::string& text, int times, double delay, std::function<void()> action) {
        return {dir / "data/crashyard.log", text, times, delay, std::move(action)};
    }

    /// F12 in the window, then the step that waits for its picture.
    void Screenshot(RunPlan& plan, const TempDir& dir, const std::string& afterText, int times, double delay, int shotNumber) {
        plan.steps.push_back(OnLog(dir, afterText, times, delay, [this] { input_.Tap(kKeyF12); }));
        plan.steps.push_back(OnLog(dir, "Screenshot :: wrote", shotNumber, 0.0, nullptr));
    }

    static Picture Shot(const TempDir& dir, int n) {
        Picture p;
        EXPECT_TRUE(p.Load(dir / ("data/screenshots/screenshot-" + std::to_string(n) + ".png"))) << "screenshot " << n;
        return p;
    }

    std::string display_;
    DisplayInput input_;
};

TEST_F(WindowPlayThrough, AnAutoplayedDerbyReachesTheWonViewAndItsRestartButtonStartsANewMatch) {
    const PixelRect title = HudRect("GameWonView/Title");
    const PixelRect cash = HudRect("GameWonView/CashEarnedOnWon");
    const PixelRect restart = HudRect("GameWonView/RestartGameWonButton");
    const PixelRect notification = HudRect("MiddleNotificationText");
    TempDir dir("playthrough_won");
    RunPlan plan = AutoplayPlan(dir, {"--match-seconds", "2"});
    // The result buttons come back one second after the won view.
    Screenshot(plan, dir, "Autoplay :: won view shown", 1, 1.5, 1);
    plan.steps.push_back(OnLog(dir, "Screenshot :: wrote", 1, 0.0, [&] { input_.Click(CentreX(restart), CentreY(restart)); }));
    // "GO!" of the restarted arena (it shows for a second): its countdown ran and the new
    // car takes input.
    Screenshot(plan, dir, "Autoplay :: driving", 2, 0.2, 2);
    const GameRun run = RunGame(plan);
    ASSERT_EQ(run.stepsDone, static_cast<int>(plan.steps.size())) << run.err.substr(run.err.size() > 3000 ? run.err.size() - 3000 : 0);
    EXPECT_EQ(run.exitCode, 0) << "closing the window ends the game cleanly";

    const std::string log = ReadFile(dir / "data/crashyard.log");
    EXPECT_EQ(CountOf(log, "content error"), 0);
    EXPECT_EQ(CountOf(log, "Loading scene 2 'Arena_1'"), 2) << "the restart loaded the arena again";
    EXPECT_EQ(CountOf(log, "Autoplay :: play tapped"), 2) << "the restarted arena offered its play buttons again";
    EXPECT_EQ(CountOf(log, "countdown already running"), 0);
    EXPECT_EQ(CountOf(log, "without a clip"), 0) << "every sound the match asks for exists";
    const std::string analytics = ReadFile(dir / "data/analytics.jsonl");
    EXPECT_EQ(CountOf(analytics, "ZKT_ARENA_WIN"), 1);
    EXPECT_EQ(CountOf(analytics, "ZKT_ARENA_CASH_"), 1) << "the result view paid once";

    const Picture won = Shot(dir, 1);
    EXPECT_GT(CountIn(won, title, WonYellow), 1500) << "\"YOU WON!\" is drawn at full strength";
    EXPECT_GT(CountIn(won, cash, CashGold), 400) << "the cash line is drawn";
    EXPECT_GT(CountIn(won, restart, LabelWhite), 300) << "the restart button is back with its label";
    const Picture again = Shot(dir, 2);
    EXPECT_LT(CountIn(again, title, WonYellow), 50) << "the new match shows no result";
    EXPECT_GT(CountIn(again, notification, GoGreen), 800) << "the new countdown's \"GO!\" is drawn";
}

TEST_F(WindowPlayThrough, ACarThatBreaksAtItsFirstHitLosesAndTheLostViewShows) {
    // A copy of the game's content in which every car is wrecked by the first hard hit: the
    // autopilot drives into the nearest opponent, so the loss comes a few seconds after "GO!".
    TempDir dir("playthrough_lost");
    fs::copy(CRASHYARD_CONTENT_DIR, dir / "content", fs::copy_options::recursive);
    int weakened = 0;
    for (const auto& entry : fs::directory_iterator(dir / "content/templates/Player/Vehicles")) {
        ojson car = ojson::parse(ReadFile(entry.path().string()));
        for (ojson& c : car["object"]["components"])
            if (c.value("type", "") == "DamageManager") {
                c["maxDamage"] = 5;  // one processed impact deals 7
                ++weakened;
            }
        WriteFile(entry.path().string(), car.dump(2));
    }
    ASSERT_GT(weakened, 0) << "the vehicle templates have no DamageManager to weaken";

    const PixelRect title = HudRect("GameLostView/Title");
    const PixelRect restart = HudRect("GameLostView/RestartGameLostButton");
    RunPlan plan = AutoplayPlan(dir, {"--content-dir", dir / "content", "--match-seconds", "60"});
    Screenshot(plan, dir, "Autoplay :: lost view shown", 1, 1.5, 1);
    const GameRun run = RunGame(plan);
    ASSERT_EQ(run.stepsDone, static_cast<int>(plan.steps.size())) << run.err.substr(run.err.size() > 3000 ? run.err.size() - 3000 : 0);
    EXPECT_EQ(run.exitCode, 0);

    const std::string log = ReadFile(dir / "data/crashyard.log");
    EXPECT_EQ(CountOf(log, "content error"), 0);
    EXPECT_EQ(CountOf(log, "Autoplay :: won view shown"), 0);
    EXPECT_EQ(CountOf(ReadFile(dir / "data/analytics.jsonl"), "ZKT_ARENA_FAIL"), 1);
    const Picture lost = Shot(dir, 1);
    EXPECT_GT(CountIn(lost, title, WreckedRed), 1500) << "\"WRECKED!\" is drawn at full strength";
    EXPECT_GT(CountIn(lost, restart, LabelWhite), 300) << "the buttons come back after a real second";
}

// The synthesiser makes what the clip table lists, to the table's lengths: the window and
// headless runs (which read only the table) agree on every clip.
TEST(WindowPlayThroughSounds, TheMadeSoundsFollowTheClipTable) {
    TempDir dir("cliptable");
    WriteFile(dir / "content/sounds/clips.json",
              R"({"clips": [{"name": "Boost", "length": 0.5}, {"name": "Engine", "length": 2.0, "loop": true},
                            {"name": "Horn", "length": 1.0}]})");
    RunPlan plan = Plan({"--content-dir", dir / "content", "--export-sounds", dir / "wav"});
    plan.unset = {"DISPLAY"};
    const GameRun run = RunGame(plan);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct Case {
        const char* name;
        std::uintmax_t bytes;  // 16-bit mono at 44100 per second, after the 44-byte header
    };
    for (const Case& c : {Case{"Boost", 44 + 2 * 22050}, Case{"Engine", 44 + 2 * 88200}}) {
        SCOPED_TRACE(c.name);
        const fs::path wav = fs::path(dir.path()) / "wav" / (std::string(c.name) + ".wav");
        ASSERT_TRUE(fs::exists(wav));
        EXPECT_EQ(fs::file_size(wav), c.bytes);
    }
    EXPECT_FALSE(fs::exists(dir / "wav/Horn.wav")) << "a clip the synthesiser has no recipe for is not made";
    EXPECT_FALSE(fs::exists(dir / "wav/Splash.wav")) << "a clip the table does not list is not made";
}

}  // namespace
}  // namespace cy::test
