// The boost: how long a reserve lasts and refills, the push, the camera's field of view, the
// flames, and what happens outside a match.

#include <cmath>

#include "EffectsTestSupport.h"
#include "hud/CanvasManager.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Image.h"
#include "vehicle/ParticleManager.h"
#include "vehicle/PlayerCarManager.h"
#include "vehicle/VehicleNitro.h"

namespace cy::effectstest {
namespace {

// A running match, a camera and a weightless car with one flame effect, so that speed, field of
// view and flames change only through the boost.
class NitroTest : public EffectsTest {
protected:
    GameManager* gm = nullptr;
    Camera* camera = nullptr;
    Rigidbody* body = nullptr;
    VehicleNitro* nitro = nullptr;
    ParticleManager* fx = nullptr;

    void SetUp() override {
        EffectsTest::SetUp();
        // The match comes first because the camera is handed over through it, before the car's
        // components run their first step.
        gm = Match(true);
        camera = CreateGameObject("VehicleCamera")->AddComponent<Camera>();
        gm->vehicleCamera = Ref<Camera>(camera);

        GameObject* car = CreateGameObject("Car");
        // With the nose on +X, a push along the world's Z axis instead of the car's own forward
        // would show up in the velocity checks.
        car->transform().SetRotation(glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)));  // nose to +X
        body = car->AddComponent<Rigidbody>();
        // At this mass a plain force of 10 would give under 0.01 m/s², so reaching 10 m/s² shows
        // that the push is an acceleration.
        body->SetMass(1500.f);
        body->SetUseGravity(false);
        // Its presence makes this vehicle a car, for which the boost drives the flames; the war
        // machine test builds a vehicle without it.
        car->AddComponent<PlayerCarManager>();
        GameObject* flames = CreateGameObject("Flames", &car->transform());
        auto* flame = flames->AddComponent<ParticleSystem>();
        flame->main.playOnAwake = false;
        fx = car->AddComponent<ParticleManager>();
        fx->boostParticles.emplace_back(flame);
        nitro = car->AddComponent<VehicleNitro>();
        Steps(1);
    }

    void Hold(bool on) { Input::Get().SetAxis(VehicleNitro::kNitroAxis, on ? 1.f : 0.f); }
};

TEST_F(NitroTest, AFullReserveLastsAboutFourPointTwoSecondsAndRefillsInAboutElevenPointFour) {
    Hold(true);
    int steps = 0;
    // The step limit ends the loop after 20 s if the reserve never drains, so a fault fails the
    // test instead of hanging it.
    while (nitro->nitroAmount > 0.f && steps < 1000) {
        Steps(1);
        ++steps;
    }
    // 0.62 × 10 × 0.0385 = 0.2387 per second.
    EXPECT_NEAR(steps * 0.02f, 1.f / 0.2387f, 0.021f);
    EXPECT_GT(nitro->nitroAmount, -0.005f) << "only the last step may dip below 0";

    Hold(false);
    // The drain may have ended slightly below zero, so the refill is timed from exactly 0. At
    // 0.088 per second it takes about 11.36 s, and the tolerance is about one step.
    nitro->nitroAmount = 0.f;
    steps = 0;
    while (nitro->nitroAmount < 1.f && steps < 2000) {
        Steps(1);
        ++steps;
    }
    EXPECT_NEAR(steps * 0.02f, 1.f / 0.088f, 0.021f);
    Steps(10);
    EXPECT_FLOAT_EQ(nitro->nitroAmount, 1.f) << "the refill stops at full";
}

TEST_F(NitroTest, BoostAcceleratesAlongTheNoseWhateverTheMassAndWidensTheView) {
    Hold(true);
    Seconds(0.5f);
    EXPECT_NEAR(body->velocity().x, 5.f, 0.1f) << "10 m/s² along the nose (+X)";
    EXPECT_NEAR(body->velocity().z, 0.f, 0.01f);
    // Starts at 60 and widens by 20 degrees per second, so half a second gives 70 and a full
    // second reaches the limit of 80.
    EXPECT_NEAR(camera->fieldOfView, 70.f, 0.01f);
    EXPECT_TRUE(fx->isPlayingBoost);
    EXPECT_TRUE(fx->boostParticles[0]->isPlaying());

    Seconds(1.f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 80.f) << "clamped at 80";

    Hold(false);
    Seconds(0.2f);
    // 80 less 0.2 s at 35 degrees per second is 73. The remaining 13 degrees take under 0.4 s, so
    // the next second ends at the lower limit.
    EXPECT_NEAR(camera->fieldOfView, 73.f, 0.01f) << "narrows at 35 degrees per second";
    EXPECT_FALSE(fx->isPlayingBoost);
    Seconds(1.f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 60.f) << "clamped at 60";
    const float speed = body->velocity().x;
    Seconds(0.5f);
    EXPECT_NEAR(body->velocity().x, speed, 1e-3f) << "no push once released";
}

TEST_F(NitroTest, TheLeftShiftKeyBoostsTooButAHalfPressedButtonDoesNot) {
    Input::Get().SetAxis(VehicleNitro::kNitroAxis, 0.89f);
    Steps(5);
    EXPECT_FLOAT_EQ(nitro->nitroAmount, 1.f);
    // The axis is released first so that any drain below can only come from the key.
    Input::Get().SetAxis(VehicleNitro::kNitroAxis, 0.f);
    Input::Get().SetKey(VehicleNitro::kBoostKey, true);
    Steps(5);
    EXPECT_LT(nitro->nitroAmount, 1.f);
}

TEST_F(NitroTest, AnAlmostEmptyReservePushesOneStepWithoutFlames) {
    // One step takes 0.0048, leaving about -0.0008. Boosting therefore needs only a reserve above
    // 0 at the start of a step, not enough for the whole step.
    nitro->nitroAmount = 0.004f;  // less than one step's drain (0.0048)
    Hold(true);
    Steps(1);
    EXPECT_NEAR(body->velocity().x, 0.2f, 0.01f) << "one step of 10 m/s²";
    EXPECT_LT(nitro->nitroAmount, 0.f);
    EXPECT_FALSE(fx->isPlayingBoost) << "flames need more than 0.01 left";
    Steps(20);
    EXPECT_NEAR(body->velocity().x, 0.2f, 0.01f) << "an empty reserve does not push";
    EXPECT_LT(nitro->nitroAmount, 0.f) << "and does not refill while held";
}

TEST_F(NitroTest, APickedUpReserveRunsLongerAndIsCutBackToFullOnRelease) {
    nitro->nitroAmount = 0.8f;
    // Adds a full reserve without a cap, so 0.8 becomes 1.8. Five seconds of boost use about 1.19
    // and leave roughly 0.61.
    nitro->OnBoostPickedUp();
    EXPECT_FLOAT_EQ(nitro->nitroAmount, 1.8f);
    Hold(true);
    Seconds(5.f);
    EXPECT_GT(nitro->nitroAmount, 0.5f) << "1.8 lasts about 7.5 s";
    // Lifts the reserve to about 1.61, above full again, so that the single step after release has
    // something to cut back.
    nitro->AddNitro(1.f);
    Hold(false);
    Steps(1);
    EXPECT_FLOAT_EQ(nitro->nitroAmount, 1.f);
}

TEST_F(NitroTest, OutsideARunningMatchTheReserveNeitherDrainsNorRefills) {
    gm->inGame = false;
    nitro->nitroAmount = 0.5f;
    Hold(true);
    Seconds(1.f);
    EXPECT_FLOAT_EQ(nitro->nitroAmount, 0.5f);
    EXPECT_FLOAT_EQ(body->velocity().x, 0.f);
    Hold(false);
    Seconds(1.f);
    EXPECT_FLOAT_EQ(nitro->nitroAmount, 0.5f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 60.f);
}

TEST_F(NitroTest, InImpulseModeTheComponentDoesNothing) {
    nitro->mode = VehicleNitro::Mode::Impulse;
    nitro->nitroAmount = 0.5f;
    Hold(true);
    Seconds(0.5f);
    EXPECT_FLOAT_EQ(nitro->nitroAmount, 0.5f);
    EXPECT_FLOAT_EQ(body->velocity().x, 0.f);
}

TEST_F(NitroTest, AWarMachineBoostsWithoutTouchingFlames) {
    // Without a car set-up on the root the vehicle is a war machine: its reserve is ammunition.
    nitro->SetEnabled(false);
    GameObject* machine = CreateGameObject("Machine");
    auto* rb = machine->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    auto* ammo = machine->AddComponent<VehicleNitro>();
    ammo->howMuchToDeductPerShot = 0.25f;
    Steps(1);
    ammo->AddNitro(-ammo->howMuchToDeductPerShot);
    EXPECT_FLOAT_EQ(ammo->nitroAmount, 0.75f);
    Hold(true);
    Seconds(0.5f);
    // The machine is not rotated, so its forward is +Z, and half a second at 10 m/s² gives 5 m/s.
    EXPECT_NEAR(rb->velocity().z, 5.f, 0.1f);
    EXPECT_FALSE(fx->isPlayingBoost);
}

TEST_F(NitroTest, TheHudBarShowsTheReserveInItsColourBand) {
    GameObject* hudObject = CreateGameObject("HUD");
    hudObject->SetActive(false);  // only its boost bar matters here
    auto* hud = hudObject->AddComponent<CanvasManager>();
    auto* bar = CreateGameObject("NitroBar")->AddComponent<Image>();
    hud->filledNitroImage = Ref<Image>(bar);
    // Activated only after the bar is assigned, so the reference is already there when the canvas
    // starts.
    hudObject->SetActive(true);
    Steps(1);
    struct Case {
        float reserve;
        Color colour;
    };
    for (const Case& c : {Case{0.8f, hud->blueColorBoost}, Case{0.3f, hud->purpleColorBoost},
                          Case{0.05f, hud->redColorBoost}}) {
        nitro->nitroAmount = c.reserve;
        Steps(1);  // a refill step, then the bar
        // The reserve refills by 0.00176 in the step before the bar is drawn, so 0.8 shows as
        // 0.80176. None of the three values crosses into another band by that.
        EXPECT_NEAR(bar->fillAmount(), c.reserve + 0.088f * 0.02f, 1e-5f);
        EXPECT_EQ(bar->color, c.colour) << c.reserve;
    }
    gm->inGame = false;
    nitro->nitroAmount = 0.5f;
    Steps(1);
    // The bar still holds the last row's value although the reserve is now 0.5.
    EXPECT_NEAR(bar->fillAmount(), 0.05f + 0.088f * 0.02f, 1e-5f) << "not written outside a match";
}

TEST(NitroHud, BarColourBands) {
    const Color blue = Color::Blue(), purple = Color::Magenta(), red = Color::Red();
    struct Case {
        float amount;
        Color expected;
    };
    // Each band includes its lower limit: 0.5 is blue and 0.1 is purple, while values just below
    // fall into the next band. Reserves above full or below zero take the outer colours.
    for (const Case& c : {Case{1.8f, blue}, Case{0.5f, blue}, Case{0.4999f, purple}, Case{0.1f, purple},
                          Case{0.0999f, red}, Case{-0.01f, red}})
        EXPECT_EQ(VehicleNitro::BoostBarColor(c.amount, blue, purple, red), c.expected) << c.amount;
}

}  // namespace
}  // namespace cy::effectstest
