// Presses, drags and holds through the widget layer's pointer functions, and the on-screen
// controls (hold buttons, the steering wheel) feeding the named input axes.

#include <cmath>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/core/Time.h"
#include "platform/services/Input.h"
#include "platform/ui/HoldButton.h"
#include "platform/ui/SteeringWheel.h"
#include "platform/ui/UiRaycaster.h"
#include "platform/ui/UiSystem.h"

using namespace cy;

namespace {

// Differs from the finger ids used below (1, 2, 3 and 7), so mouse and touch presses are told
// apart.
constexpr PointerId kMouse = -1;

// Input is one shared object, so it is reset both before and after each test. Otherwise an axis
// share left by one test would show up in the next one's readings.
struct PointerControls : cytest::UiFixture {
    Canvas* canvas = nullptr;

    void SetUp() override {
        UiFixture::SetUp();
        Input::Get().Reset();
        canvas = MakeCanvas("Hud");
    }
    void TearDown() override {
        Input::Get().Reset();
        UiFixture::TearDown();
    }

    // `pos` is the centre of a 200 by 200 square, so a button at x 200 spans 100 to 300 and one at
    // 450 spans 350 to 550. With the fixture's window one canvas unit is one pixel, so pointer
    // positions can use the same numbers.
    HoldButton* MakeHold(const char* name, glm::vec2 pos, const char* axis, float value) {
        RectTransform* rt = MakeRect(name, *canvas, {0.f, 0.f}, pos, {200.f, 200.f});
        rt->gameObject().AddComponent<Image>();
        auto* hold = rt->gameObject().AddComponent<HoldButton>();
        hold->axis = axis;
        hold->value = value;
        return hold;
    }
    // The square reaches 200 units from its centre each way, so the grab points at radius 150 used
    // below lie inside it at every angle.
    SteeringWheel* MakeWheel(glm::vec2 centre) {
        RectTransform* rt = MakeRect("Wheel", *canvas, {0.f, 0.f}, centre, {400.f, 400.f});
        rt->gameObject().AddComponent<Image>();
        return rt->gameObject().AddComponent<SteeringWheel>();
    }
    static float Steer() { return Input::Get().GetAxis("Horizontal"); }
    /// A point `radius` pixels from `centre` at `degrees` counter-clockwise from the right.
    static glm::vec2 OnCircle(glm::vec2 centre, float radius, float degrees) {
        const float a = glm::radians(degrees);
        return centre + radius * glm::vec2(std::cos(a), std::sin(a));
    }
};

TEST_F(PointerControls, ButtonsTapOnReleaseOverThemAndSlidersFollowTheirPointer) {
    // Being 100 units wide, the button spans 250 to 350 on both axes. The release at (310, 290) is
    // therefore still over it, while (900, 900) is well off.
    Button* button = MakeButton("Pause", *canvas, {300.f, 300.f});
    int taps = 0;
    button->onClick.AddListener([&] { ++taps; });

    EXPECT_EQ(UiPointerDown(kMouse, {300.f, 300.f}), button);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(taps, 0) << "a press alone does not tap";
    EXPECT_EQ(UiPointerUp(kMouse, {310.f, 290.f}), button);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button->isPressed());

    UiPointerDown(kMouse, {300.f, 300.f});
    UiPointerMove(kMouse, {900.f, 900.f});
    EXPECT_EQ(UiPointerUp(kMouse, {900.f, 900.f}), nullptr) << "let go away from the button";
    EXPECT_EQ(taps, 1);

    button->interactable = false;
    UiPointerDown(kMouse, {300.f, 300.f});
    EXPECT_FALSE(button->isPressed()) << "a locked widget is not pressed";
    UiPointerUp(kMouse, {300.f, 300.f});
    EXPECT_EQ(taps, 1);
    // Pointer 7 never went down, so its release finds no press to complete even though it is right
    // over the button.
    EXPECT_EQ(UiPointerUp(7, {300.f, 300.f}), nullptr) << "a pointer never pressed";

    // A slider jumps at the press and follows its own pointer; a second finger on it gets
    // nothing, so two fingers never fight over one slider.
    RectTransform* track = MakeRect("Slider", *canvas, {0.f, 0.f}, {1000.f, 500.f}, {800.f, 40.f});
    track->gameObject().AddComponent<Image>();
    auto* slider = track->gameObject().AddComponent<Slider>();
    // The track is 800 wide around x 1000, so it runs from 600 to 1400. A press at 800 gives 200 /
    // 800 = 0.25, and the later move to 1200 gives 600 / 800 = 0.75.
    EXPECT_EQ(UiPointerDown(1, {800.f, 500.f}), slider);
    EXPECT_NEAR(slider->value(), 0.25f, 1e-4f);
    EXPECT_EQ(UiPointerDown(2, {1200.f, 500.f}), nullptr);
    EXPECT_NEAR(slider->value(), 0.25f, 1e-4f);
    UiPointerMove(2, {1300.f, 500.f});
    UiPointerMove(1, {1200.f, 500.f});
    EXPECT_NEAR(slider->value(), 0.75f, 1e-4f);
    EXPECT_EQ(UiPointerUp(1, {1200.f, 500.f}), nullptr) << "letting go of a slider is no tap";
}

TEST_F(PointerControls, HoldButtonsHoldTheirAxisWhilePressedAndAddUp) {
    HoldButton* left = MakeHold("Left", {200.f, 200.f}, "Horizontal", -1.f);
    HoldButton* right = MakeHold("Right", {450.f, 200.f}, "Horizontal", 1.f);
    // Gas feeds a different axis, which lets the test show that releasing one finger leaves the
    // other finger's axis alone.
    HoldButton* gas = MakeHold("Gas", {1700.f, 200.f}, "Vertical", 1.f);

    EXPECT_EQ(UiPointerDown(1, {200.f, 200.f}), left);
    EXPECT_TRUE(left->isHeld());
    EXPECT_EQ(Steer(), -1.f);
    engine.RunFrames(3);
    EXPECT_EQ(Steer(), -1.f) << "held for as long as the pointer stays down";

    UiPointerDown(2, {1700.f, 200.f});  // a second finger on the throttle
    EXPECT_EQ(Input::Get().GetAxis("Vertical"), 1.f);
    UiPointerDown(3, {450.f, 200.f});
    // Shares on one axis are added: -1 + 1 = 0. Taking one away must bring the other back, as the
    // next release shows.
    EXPECT_EQ(Steer(), 0.f) << "both arrows held cancel out";
    UiPointerUp(3, {450.f, 200.f});
    EXPECT_EQ(Steer(), -1.f);

    UiPointerUp(1, {200.f, 200.f});
    EXPECT_EQ(Steer(), 0.f);
    EXPECT_FALSE(left->isHeld());
    EXPECT_EQ(Input::Get().GetAxis("Vertical"), 1.f) << "the other finger still holds the throttle";
    UiPointerUp(2, {1700.f, 200.f});
    EXPECT_EQ(Input::Get().GetAxis("Vertical"), 0.f);
    EXPECT_FALSE(gas->isHeld());
    EXPECT_FALSE(right->isHeld());
}

// SetAxis plays the keyboard and the button adds a separate share, and the one with the larger
// magnitude wins. With the button at 0.5, a keyboard value of -0.25 gives 0.5, -1 gives -1, and 0
// gives 0.5 again.
TEST_F(PointerControls, AHeldAxisMeetsTheKeyboardAtWhicheverIsPushedFurther) {
    MakeHold("Right", {450.f, 200.f}, "Horizontal", 0.5f);
    Input& input = Input::Get();
    input.SetAxis("Horizontal", -0.25f);
    UiPointerDown(kMouse, {450.f, 200.f});
    EXPECT_EQ(Steer(), 0.5f);
    input.SetAxis("Horizontal", -1.f);
    EXPECT_EQ(Steer(), -1.f) << "the keyboard pushes further";
    input.SetAxis("Horizontal", 0.f);
    EXPECT_EQ(Steer(), 0.5f) << "a key let go leaves the finger's share";
    UiPointerUp(kMouse, {450.f, 200.f});
    EXPECT_EQ(Steer(), 0.f);
    // A share is stored under the address of its source, here the fixture itself. The same address
    // must be passed again to replace the share or to clear it.
    input.SetAxisSource("Horizontal", this, std::nanf(""));
    EXPECT_EQ(Steer(), 0.f) << "a broken share counts as nothing";
    input.SetAxisSource("Horizontal", this, 3.f);
    // The share of 3 is limited to the axis range, so it reads as 1.
    EXPECT_EQ(Steer(), 1.f);
    input.ClearAxisSource("Horizontal", this);
    EXPECT_EQ(Steer(), 0.f);
}

// The ways a held control must let go of its axis while the finger stays down, and come
// back when it can be used again.
TEST_F(PointerControls, AHoldButtonLetsGoWhenItCanNoLongerBeUsed) {
    // `off` makes the held button unusable and `on` undoes that. A null `on` means there is no way
    // back, and the loop then skips the steps that would touch the button again.
    struct Case {
        const char* what;
        void (*off)(HoldButton&);
        void (*on)(HoldButton&);
        bool backWhileStillPressed;
    };
    // The group case adds its CanvasGroup in `off`, and `on` looks that same component up, so the
    // two must run in this order on the same button.
    const Case cases[] = {
        {"hidden", [](HoldButton& b) { b.gameObject().SetActive(false); },
         [](HoldButton& b) { b.gameObject().SetActive(true); }, true},
        {"not interactable", [](HoldButton& b) { b.interactable = false; }, [](HoldButton& b) { b.interactable = true; },
         true},
        {"locked by a group", [](HoldButton& b) { b.gameObject().AddComponent<CanvasGroup>()->interactable = false; },
         [](HoldButton& b) { b.GetComponent<CanvasGroup>()->interactable = true; }, true},
        {"destroyed", [](HoldButton& b) { Destroy(&b.gameObject()); }, nullptr, false},
    };
    // Each round puts a fresh button in the same place, so the previous one has to be gone by
    // then.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HoldButton* arrow = MakeHold("Left", {200.f, 200.f}, "Horizontal", -1.f);
        UiPointerDown(kMouse, {200.f, 200.f});
        ASSERT_EQ(Steer(), -1.f);
        c.off(*arrow);
        // One frame is allowed for the change to take effect. In the last case it is also the
        // frame in which the destroyed button goes away, so `arrow` must not be used after it
        // there.
        engine.RunFrames(1);
        EXPECT_EQ(Steer(), 0.f);
        if (c.on) {
            c.on(*arrow);
            engine.RunFrames(1);
            EXPECT_EQ(Steer(), c.backWhileStillPressed ? -1.f : 0.f) << "the finger never left it";
        }
        // The pointer is still down here, even when its button no longer exists. The release must
        // cope with that and leave the axis at zero.
        UiPointerUp(kMouse, {200.f, 200.f});
        engine.RunFrames(1);
        EXPECT_EQ(Steer(), 0.f);
        // The destroyed case has already lost its object and `arrow` dangles, so only the cases
        // with a way back are destroyed here. The frame that follows removes the button before the
        // next round.
        if (c.on) Destroy(&arrow->gameObject());
        engine.RunFrames(1);
    }
}

TEST_F(PointerControls, AThumbRollingFromOneArrowOntoTheOtherSwitchesTheHold) {
    HoldButton* left = MakeHold("Left", {200.f, 200.f}, "Horizontal", -1.f);
    HoldButton* right = MakeHold("Right", {450.f, 200.f}, "Horizontal", 1.f);
    UiPointerDown(1, {200.f, 200.f});
    UiPointerMove(1, {320.f, 200.f});  // between the two: off the arrow, onto nothing
    EXPECT_TRUE(left->isHeld()) << "a small slip keeps the hold";
    // Reaching another hold button is what moves the hold. The gap from 300 to 350 between the two
    // did not end it, and no new press is needed for the right arrow to take over.
    UiPointerMove(1, {450.f, 200.f});
    EXPECT_FALSE(left->isHeld());
    EXPECT_TRUE(right->isHeld());
    EXPECT_EQ(Steer(), 1.f);
    UiPointerUp(1, {450.f, 200.f});
    EXPECT_EQ(Steer(), 0.f);
    // The count must be back at zero after a press that arrived by sliding. A leftover count would
    // keep the axis pushed with no finger down.
    EXPECT_EQ(right->pressCount(), 0);

    UiPointerDown(1, {200.f, 200.f});
    // Cancelling ends the press without a matching UiPointerUp, so the hold has to be released
    // here as well.
    UiPointerCancelAll();  // the window lost focus
    EXPECT_EQ(Steer(), 0.f);
    EXPECT_EQ(left->pressCount(), 0);
}

// The value is the clockwise turn divided by maxAngle, so right is positive. Turning is relative
// to where the pointer grabbed the rim: from 90 to 45 degrees is a 45 degree turn, and 45 / 90 =
// 0.5.
TEST_F(PointerControls, TheWheelTurnsWithThePointerAboutItsCentreWithinItsLimit) {
    const glm::vec2 c{700.f, 500.f};
    SteeringWheel* wheel = MakeWheel(c);
    wheel->maxAngle = 90.f;

    // Grab the top of the rim and pull it 45 degrees clockwise: half right.
    UiPointerDown(kMouse, OnCircle(c, 150.f, 90.f));
    EXPECT_TRUE(wheel->isGrabbed());
    EXPECT_EQ(Steer(), 0.f) << "grabbing alone does not turn it";
    UiPointerMove(kMouse, OnCircle(c, 150.f, 45.f));
    EXPECT_NEAR(wheel->value(), 0.5f, 1e-3f);
    EXPECT_NEAR(Steer(), 0.5f, 1e-3f);
    // The wheel is the only widget under the canvas, so the last visit is the wheel. Rotation
    // counts counter-clockwise as positive, hence -45 for a turn to the right.
    const std::vector<UiVisit>& visits = UiSystem::Find()->Walk();
    ASSERT_FALSE(visits.empty());
    EXPECT_NEAR(visits.back().rotation, -45.f, 0.01f) << "the picture turns clockwise with the pointer";

    // On through the bottom and round past the left side (where the pointer's angle wraps):
    // the turn stops at the limit and does not jump.
    for (float a = 45.f; a >= -200.f; a -= 15.f) UiPointerMove(kMouse, OnCircle(c, 150.f, a));
    EXPECT_EQ(wheel->value(), 1.f);
    // This point is only about 2.2 pixels from the centre, where a tiny move would swing the angle
    // wildly. The wheel has to keep its value there.
    UiPointerMove(kMouse, c + glm::vec2(2.f, 1.f));  // over the hub: no angle to follow
    EXPECT_EQ(wheel->value(), 1.f);
    // Back the other way from wherever the pointer is now: 135 degrees counter-clockwise
    // from full right lock is 45 degrees left of centre.
    UiPointerMove(kMouse, OnCircle(c, 150.f, 0.f));
    // The limit applies as the wheel turns, not to a running total, so turning back works at once:
    // 90 - 135 = -45 degrees, and -45 / 90 = -0.5. An unlimited total of 285 degrees from the loop
    // above would still be at 150 and read as full lock. The first step repeats angle 0 and adds
    // nothing.
    for (float a = 0.f; a <= 135.f; a += 15.f) UiPointerMove(kMouse, OnCircle(c, 150.f, a));
    EXPECT_NEAR(wheel->value(), -0.5f, 1e-3f);

    EXPECT_EQ(UiPointerDown(2, OnCircle(c, 150.f, 0.f)), nullptr) << "one pointer turns it at a time";
    // The refused pointer moves by 90 degrees, which would change the value plainly if the wheel
    // listened to it.
    UiPointerMove(2, OnCircle(c, 150.f, -90.f));
    EXPECT_NEAR(wheel->value(), -0.5f, 1e-3f);
}

TEST_F(PointerControls, TheWheelLetGoSpringsBackToTheCentreInItsReturnTime) {
    const glm::vec2 c{700.f, 500.f};
    SteeringWheel* wheel = MakeWheel(c);
    wheel->maxAngle = 90.f;
    wheel->returnSeconds = 0.5f;
    UiPointerDown(kMouse, OnCircle(c, 150.f, 90.f));
    UiPointerMove(kMouse, OnCircle(c, 150.f, 0.f));
    // From 90 to -10 degrees is 100 degrees clockwise, which is held at the 90 degree limit.
    UiPointerMove(kMouse, OnCircle(c, 150.f, -10.f));  // past full lock
    ASSERT_EQ(Steer(), 1.f);
    engine.RunFrames(10);
    EXPECT_EQ(Steer(), 1.f) << "held, it stays turned";

    UiPointerUp(kMouse, OnCircle(c, 150.f, -10.f));
    // The waits below step frames until the unscaled clock passes a point counted from here, so
    // they do not rely on a fixed number of frames.
    const float released = Time::unscaledTime();
    while (Time::unscaledTime() < released + 0.25f - 1e-4f) engine.RunFrames(1);
    // The tolerance leaves room for the last frame to overshoot. Going from 1 to 0 in half a
    // second changes the value by about 0.033 in a frame of 1/60 second.
    EXPECT_NEAR(Steer(), 0.5f, 0.05f) << "half way back after half the return time";
    EXPECT_GT(Steer(), 0.f);
    while (Time::unscaledTime() < released + 0.5f + 0.05f) engine.RunFrames(1);
    EXPECT_EQ(Steer(), 0.f);
    EXPECT_EQ(wheel->angle(), 0.f);
    EXPECT_NEAR(wheel->transform().localEulerAngles().z, 0.f, 1e-3f);

    // Hidden while turned: straight back to the centre, its share given up.
    UiPointerDown(kMouse, OnCircle(c, 150.f, 90.f));
    // From 90 to 135 degrees is 45 degrees counter-clockwise, so the value is -45 / 90 = -0.5.
    UiPointerMove(kMouse, OnCircle(c, 150.f, 135.f));
    ASSERT_NEAR(Steer(), -0.5f, 1e-3f);
    wheel->gameObject().SetActive(false);
    // No frame has run since the wheel was hidden, so hiding itself must drop the share instead of
    // letting it spring back over time.
    EXPECT_EQ(Steer(), 0.f);
    wheel->gameObject().SetActive(true);
    // The pointer was never released, so only a dropped grab explains why this move turns nothing.
    UiPointerMove(kMouse, OnCircle(c, 150.f, 170.f));
    EXPECT_EQ(Steer(), 0.f) << "hiding it let go of the grab";
}

}  // namespace
