// The HUD's on-screen driving controls drive the player's car: the arrows, the pedals and
// the wheel pressed through the widget layer's pointer functions, as the window's mouse and
// fingers press them.

#include "HudTestSupport.h"

#include <cmath>

#include "modes/HeadlessMatch.h"
#include "platform/physics/Layers.h"
#include "platform/services/Input.h"
#include "platform/ui/HoldButton.h"
#include "platform/ui/SteeringWheel.h"
#include "platform/ui/UiRaycaster.h"

namespace cy::hudtest {
namespace {

/// The screen point (pixels, lower-left origin) at the middle of a HUD object.
constexpr PointerId kFinger = 4;

// A null object or one without a RectTransform gives (-1, -1), a point outside a screen whose
// origin is the lower-left corner.
glm::vec2 Centre(GameObject* o) {
    auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    return rt ? rt->ScreenRect().center() : glm::vec2(-1.f);
}

/// Heading about the vertical axis, degrees; growing to the right.
float Heading(const GameObject& car) {
    // With x before z, the angle is 0 along +z and 90 along +x. The result jumps at 180 degrees,
    // so two headings are compared through DeltaDegrees, not by plain subtraction.
    const glm::vec3 f = car.transform().forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

// Signed shortest turn, positive to the right. From 170 to -170 the raw difference is -340; adding
// 360 gives 20, a small right turn instead of almost a full circle to the left.
float DeltaDegrees(float from, float to) {
    float d = to - from;
    while (d > 180.f) d -= 360.f;
    while (d < -180.f) d += 360.f;
    return d;
}

class TouchControls : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        Layers::ResetCollisionMatrix();
        Input::Get().Reset();
        // The test that loads "Arena_1" looks up its index by name, so the build list has to be
        // set first.
        engine->scenes().SetBuildList(ReadBuildList());
    }
    // The pointers are let go before the base teardown, so no finger stays pressed from one test
    // into the next.
    void TearDown() override {
        UiPointerCancelAll();
        HudTest::TearDown();
        ClearTemplateCache();
        Input::Get().Reset();
    }
    GameObject* Child(const Ref<GameObject>& view, const char* name) {
        Transform* t = view ? view->transform().Find(name) : nullptr;
        return t ? &t->gameObject() : nullptr;
    }
};

TEST_F(TouchControls, HoldingTheLeftArrowSteersTheCarLeftOnlyOnceTheMatchRuns) {
    ASSERT_TRUE(engine->scenes().LoadSceneNow(engine->scenes().BuildIndexOf("Arena_1")));
    engine->RunFrames(1);
    GameManager* gm = GameManager::Instance();
    CanvasManager* hud = CanvasManager::Instance();
    ASSERT_TRUE(gm && hud && gm->playerObject);
    GameObject* car = gm->playerObject.get();
    auto* vehicle = car->GetComponent<VehiclePhysics>();
    ASSERT_NE(vehicle, nullptr);
    GameObject* gas = Child(hud->gameplayView, "GasPedal");
    ASSERT_NE(gas, nullptr) << "the HUD has a throttle";

    ASSERT_TRUE(hud->playArrowsButton->Tap());
    // Game time at the tap; the RunToGame calls below count their seconds from here.
    const float start = Time::time();
    RunToGame(start, 1.f);
    // Pressed during the countdown: the car does not move yet.
    const glm::vec2 left = Centre(hud->arrowLeftButton.get());
    // UiPointerDown returns the widget that took the press, so this also proves that nothing else
    // covers the arrow.
    ASSERT_EQ(UiPointerDown(1, left), hud->arrowLeftButton->GetComponent<HoldButton>());
    ASSERT_EQ(UiPointerDown(2, Centre(gas)), gas->GetComponent<HoldButton>());
    engine->RunFrames(2);
    EXPECT_FALSE(gm->inGame);
    EXPECT_EQ(vehicle->steerInput, 0.f);
    EXPECT_EQ(vehicle->throttleInput, 0.f);

    // "GO!" comes 3 s after the tap. The fingers have not moved or been pressed again since the
    // countdown.
    RunToGame(start, 3.1f);
    ASSERT_TRUE(gm->inGame);
    EXPECT_EQ(vehicle->steerInput, -1.f) << "held through \"GO!\", it steers at once";
    EXPECT_EQ(vehicle->throttleInput, 1.f);
    const float heading = Heading(*car);
    RunToGame(start, 4.5f);
    EXPECT_EQ(vehicle->steerInput, -1.f);
    EXPECT_LT(DeltaDegrees(heading, Heading(*car)), -10.f) << "the car turned left";
    EXPECT_GT(vehicle->ForwardSpeed(), 1.f);

    UiPointerUp(1, left);
    engine->RunFrames(1);
    EXPECT_EQ(vehicle->steerInput, 0.f) << "let go, the steering is straight again";
    EXPECT_EQ(vehicle->throttleInput, 1.f) << "the other finger still holds the throttle";
    UiPointerUp(2, Centre(gas));
    engine->RunFrames(1);
    EXPECT_EQ(vehicle->throttleInput, 0.f);
}

TEST_F(TouchControls, TheWheelSteersRightWhileTurnedAndThePauseLetsGoOfIt) {
    Arena a = StartArena();
    auto* vehicle = a.Player()->GetComponent<VehiclePhysics>();
    a.hud->OnPlaySteeringWheelClicked();
    // With a start of 0 the second argument is an absolute game time, here 3.1 s from now.
    RunToGame(0.f, Time::time() + 3.1f);
    ASSERT_TRUE(a.gm->inGame);
    GameObject* wheelObject = a.hud->steeringWheel.get();
    ASSERT_TRUE(Shown(a.hud->steeringWheel));
    auto* wheel = wheelObject->GetComponent<SteeringWheel>();
    ASSERT_NE(wheel, nullptr);

    const glm::vec2 c = Centre(wheelObject);
    // 0.4 of the width is 80 % of the half-width, which keeps the finger inside the wheel's edge.
    const float r = wheelObject->GetComponent<RectTransform>()->ScreenRect().width * 0.4f;
    ASSERT_EQ(UiPointerDown(kFinger, c + glm::vec2(0.f, r)), wheel);
    // The press was straight above the centre; sine for x and cosine for y put the finger 45
    // degrees clockwise from there at the same radius.
    UiPointerMove(kFinger, c + r * glm::vec2(std::sin(glm::radians(45.f)), std::cos(glm::radians(45.f))));
    engine->RunFrames(1);
    EXPECT_NEAR(vehicle->steerInput, 45.f / wheel->maxAngle, 1e-3f) << "a clockwise turn steers right";

    // No frame runs between the pause and the checks, so the wheel has to let go within this call.
    a.hud->OnPauseButtonClicked();
    EXPECT_EQ(Input::Get().GetAxis("Horizontal"), 0.f) << "the hidden wheel gives up the steering";
    EXPECT_FALSE(wheel->isGrabbed());
}

}  // namespace
}  // namespace cy::hudtest
