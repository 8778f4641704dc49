// The on-screen controls drive a car in the real window: the X server's test extension holds
// the mouse on an on-screen arrow (and a key for the throttle) while the game runs, and the
// screenshot shows where the car went.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <glm/glm.hpp>

#include "WindowHarness.h"

namespace cy::test {
namespace {

constexpr unsigned long kKeyUp = 0xff52;  // XK_Up

// The on-screen right arrow: canvas units 60..360 from the lower-left corner, which in the
// 1280×720 window (2/3 scale) are pixels 40..240 across and 480..680 down.
constexpr int kArrowX = 140, kArrowY = 580;

ojson TouchScene() {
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
    const ojson arrow = {{"name", "ArrowRight"},
                         {"components",
                          {{{"type", "RectTransform"},
                            {"anchorMin", {0, 0}},
                            {"anchorMax", {0, 0}},
                            {"pivot", {0, 0}},
                            {"anchoredPosition", {60, 60}},
                            {"sizeDelta", {300, 300}}},
                           {{"type", "Image"}, {"color", "#2040C0"}},
                           {{"type", "HoldButton"}, {"axis", "Horizontal"}, {"value", 1}}}}};
    // Straight down from above: forward (+z) is up the screen, right (+x) to the right.
    return ojson::array({Light(), FixedCamera({0, 30, 0}, {90, 0, 0}), Floor(100, "#808080", true), car,
                         Canvas(ojson::array({arrow}))});
}

bool Red(const std::uint8_t* p) { return p[0] > 140 && p[1] < 70 && p[2] < 70; }

class WindowTouch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        display_ = VirtualDisplay::Get(&why, true);
        if (display_.empty()) GTEST_SKIP() << why;
        if (const std::string problem = fake_.Connect(display_); !problem.empty()) GTEST_SKIP() << problem;
    }

    /// Runs the scene in a 1280×720 window, calls `act` once it is up, and returns the car's
    /// mean place on the screenshot taken 4 s in.
    glm::dvec2 CarAfter(const TempDir& dir, const std::function<void()>& act) {
        WriteContent(dir / "content", TouchScene());
        RunPlan plan = Plan({"--data-dir", dir / "data", "--content-dir", dir / "content", "--windowed", "--width", "1280",
                             "--height", "720", "--quality", "low", "--screenshot", dir / "s.png", "--after-seconds", "4.0"});
        plan.isolatedDisplay = true;
        plan.waitForFile = dir / "data/crashyard.log";
        plan.waitForText = "Loading scene 0";
        plan.whileRunning = [this, act] {
            // The first frames are up (a loaded machine can take a while over its first
            // software-rendered frames; a press before the window shows is lost).
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            fake_.MoveTo(kArrowX, kArrowY);                                 // keys go to the window under the pointer
            act();
        };
        const GameRun run = RunGame(plan);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir / "data/crashyard.log").find("content error"), std::string::npos);
        Picture pic;
        EXPECT_TRUE(pic.Load(dir / "s.png"));
        glm::dvec2 mean{0.0};
        EXPECT_GT(CountAll(pic, Red, &mean.x, &mean.y), 500) << "the car is in view";
        return mean;
    }

    std::string display_;
    DisplayInput fake_;
};

TEST_F(WindowTouch, HoldingTheMouseOnTheOnScreenRightArrowTurnsTheCarRight) {
    glm::dvec2 straight, turned;
    {
        TempDir dir("touch_straight");
        straight = CarAfter(dir, [this] {
            fake_.Key(kKeyUp, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            fake_.Key(kKeyUp, false);
        });
    }
    {
        TempDir dir("touch_right");
        turned = CarAfter(dir, [this] {
            fake_.Key(kKeyUp, true);  // the throttle on the keyboard, the steering on the screen
            fake_.Button(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            fake_.Button(false);
            fake_.Key(kKeyUp, false);
        });
    }
    EXPECT_LT(straight.y, 485.0 - 60.0) << "driving forward moves the car up the screen";
    EXPECT_NEAR(straight.x, 640.0, 25.0) << "with no steering it keeps straight";
    EXPECT_GT(turned.x, straight.x + 50.0) << "holding the right arrow took it to the right";
}

}  // namespace
}  // namespace cy::test
