// Keyboard and mouse reach the game: the X server's test extension presses keys and clicks
// in the game's window while it runs, and its screenshot shows what they did.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "WindowHarness.h"

namespace cy::test {
namespace {

constexpr unsigned long kKeyUp = 0xff52;  // XK_Up

// Sends real input to a game on the isolated display. Each test gets a fresh X connection, while
// the Xvfb behind it is shared by the process.
class WindowInput : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, so the bodies can use `fake_` without
    // checking that it is connected.
    void SetUp() override {
        std::string why;
        display_ = VirtualDisplay::Get(&why, true);
        if (display_.empty()) GTEST_SKIP() << why;
        if (const std::string problem = fake_.Connect(display_); !problem.empty()) GTEST_SKIP() << problem;
    }

    /// Runs `objects` in a 1280×720 window (it covers the virtual screen from its corner) and
    /// calls `act` once the first scene has loaded; returns the screenshot taken `seconds` in.
    Picture Run(const TempDir& dir, const ojson& objects, double seconds, const std::function<void()>& act) {
        WriteContent(dir / "content", objects);
        RunPlan plan = Plan({"--data-dir", dir / "data", "--content-dir", dir / "content", "--windowed", "--width", "1280",
                             "--height", "720", "--quality", "low", "--screenshot", dir / "s.png", "--after-seconds",
                             std::to_string(seconds)});
        plan.isolatedDisplay = true;
        // The data folder is inside a fresh TempDir, so the text found in this log comes from the
        // current run.
        plan.waitForFile = dir / "data/crashyard.log";
        plan.waitForText = "Loading scene 0";
        // Holds its own copy of `act` and runs on the thread that polls the game, so RunGame waits
        // until `act` returns.
        plan.whileRunning = [act] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the first frames are up
            act();
        };
        // There are no steps and no stop request, so the game has to end by itself after its
        // screenshot. If it does not, the time-out gives exit code -1 and the next check fails.
        const GameRun run = RunGame(plan);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir / "data/crashyard.log").find("content error"), std::string::npos);
        Picture pic;
        // Must be EXPECT, not ASSERT: the ASSERT macros return without a value, which a function
        // returning a Picture cannot do. On failure the caller gets an empty picture.
        EXPECT_TRUE(pic.Load(dir / "s.png"));
        return pic;
    }

    std::string display_;
    DisplayInput fake_;
};

ojson ToggleScene() {
    const std::vector<float> centre{0.5f, 0.5f};
    // Stretched over the switch and 60 units smaller each way, so it measures 340x340 canvas
    // units, or about 227 pixels at the 1280/1920 scale.
    ojson check = {{"name", "Check"},
                   {"components",
                    {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {-60, -60}}},
                     {{"type", "Image"}, {"color", "#00FF00"}, {"raycastTarget", false}}}}};
    ojson toggle = {{"name", "Switch"},
                    {"components",
                     {{{"type", "RectTransform"}, {"anchorMin", centre}, {"anchorMax", centre}, {"sizeDelta", {400, 400}}},
                      {{"type", "Image"}, {"color", "#303030"}},
                      {{"type", "Toggle"}, {"graphic", "Hud/Switch/Check"}, {"isOn", false}}}},
                    {"children", ojson::array({check})}};
    // The explicit ojson::array calls keep a single widget wrapped in a list; plain braces around
    // one json value may copy it instead.
    return ojson::array({Light(), FixedCamera({0, 5, -10}, {20, 0, 0}), Floor(20, "#808080"), Canvas(ojson::array({toggle}))});
}

// Passes the checkmark's #00FF00 and rejects the switch's #303030 and the floor's grey, whose
// green is far below 200.
bool Green(const std::uint8_t* p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }

TEST_F(WindowInput, AClickOnAToggleSwitchesItAndAClickBesideItDoesNot) {
    // The switch is 400 units, about 267 pixels, centred at (640, 360). This 220x220 square lies
    // inside the checkmark's 227, so its edges stay out of the count. A click at (700, 300) is 60
    // pixels off centre on both axes and hits the switch.
    const PixelRect inner{640 - 110, 360 - 110, 640 + 110, 360 + 110};
    {
        TempDir dir("click_on");
        const Picture pic = Run(dir, ToggleScene(), 2.5, [this] { fake_.Click(700, 300); });
        // Asks for 40,000 of the 48,400 pixels, leaving room for some that differ.
        EXPECT_GT(CountIn(pic, inner, Green), 200 * 200) << "the checkmark shows";
    }
    {
        TempDir dir("click_off");
        const Picture pic = Run(dir, ToggleScene(), 2.5, [this] { fake_.Click(100, 650); });
        EXPECT_EQ(CountIn(pic, inner, Green), 0) << "a click outside the switch leaves it off";
    }
}

ojson DrivableScene() {
    // The front pair of wheels both steers and drives. Starting at z -6 puts the car below the
    // middle of the picture, with room to move up.
    const ojson car = {
        {"name", "Car"},
        {"position", {0, 0.7, -6}},
        {"components",
         {{{"type", "BoxCollider"}, {"size", {1.8, 0.8, 4.4}}, {"center", {0, 0.15, 0}}},
          {{"type", "Rigidbody"}, {"mass", 1200}},
          {{"type", "VehiclePhysics"},
           {"maxSpeedForward", 40},
           {"maxDriveForce", 4500},
           {"tireFriction", 1.3},
           {"wheels",
            {{{"position", {-0.8, 0.1, 1.35}}, {"radius", 0.34}, {"steered", true}, {"driven", true}},
             {{"position", {0.8, 0.1, 1.35}}, {"radius", 0.34}, {"steered", true}, {"driven", true}},
             {{"position", {-0.8, 0.1, -1.35}}, {"radius", 0.34}},
             {{"position", {0.8, 0.1, -1.35}}, {"radius", 0.34}}}}},
          {{"type", "VehicleDrivingInput"}},
          {{"type", "MeshFilter"}, {"mesh", "Cube(size=1.8x0.8x4.4)"}},
          {{"type", "MeshRenderer"}, {"materials", {{{"name", "Paint"}, {"color", "#E01010"}}}}}}}};
    // Straight down from above: forward (+z) is up the screen.
    return ojson::array({Light(), FixedCamera({0, 30, 0}, {90, 0, 0}), Floor(100, "#808080", true), car});
}

// The paint is 224, 16, 16; the red limit of 140 lets shading darken it and still match.
bool Red(const std::uint8_t* p) { return p[0] > 140 && p[1] < 70 && p[2] < 70; }

TEST_F(WindowInput, HoldingTheUpArrowDrivesTheCarForward) {
    double stillY = 0, drivenY = 0;
    {
        TempDir dir("drive_still");
        // The baseline moves the pointer to the same place, so the two runs differ just in the
        // key.
        const Picture pic = Run(dir, DrivableScene(), 3.0, [this] { fake_.MoveTo(640, 360); });
        ASSERT_GT(CountAll(pic, Red, nullptr, &stillY), 500) << "the car is in view";
    }
    {
        TempDir dir("drive_up");
        const Picture pic = Run(dir, DrivableScene(), 3.0, [this] {
            fake_.MoveTo(640, 360);  // keys go to the window under the pointer
            fake_.Key(kKeyUp, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            fake_.Key(kKeyUp, false);
        });
        // The count must be asserted before the mean is used: with no red pixels drivenY would be
        // -1 and the comparison below would pass without a car.
        ASSERT_GT(CountAll(pic, Red, nullptr, &drivenY), 500) << "the car is still in view";
    }
    // Picture y grows downwards, so forward means a smaller mean: from 480 the car must get above
    // 420.
    EXPECT_LT(drivenY, stillY - 60.0) << "the car moved up the screen, i.e. forward";
}

}  // namespace
}  // namespace cy::test
