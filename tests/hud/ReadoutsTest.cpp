// The HUD's read-outs: health bar, speedometer and the middle-of-screen notification.

#include "HudTestSupport.h"

#include <cmath>

namespace cy::hudtest {
namespace {

// Sets damage, velocity or time directly on the arena's objects and compares what the HUD then
// shows. Some tests call the HUD's update methods themselves, which separates what changes within
// the call from what needs frames to run. Text and pictures change at once, while the health bar
// and the notification are animated and are sampled over game time. Two tests start without a car,
// to check that the read-outs hide or wait.
constexpr float kFrame = 1.f / 30.f;

using HudReadouts = HudTest;

// The bar shows maxDamage minus currentDamage. With 399 damage, 401 of 800 is 50.125 percent,
// shown as 50.1% and still green; at exactly half it turns yellow, and it stays yellow down to
// exactly a quarter. At 601, 199 of 800 is 24.875 percent, shown as 24.9% and red.
TEST_F(HudReadouts, TheHealthBarPictureAndPercentFollowTheHealthLeft) {
    Arena a = StartArena();
    auto* damage = a.Player()->GetComponent<DamageManager>();
    damage->maxDamage = 800.f;
    Slider* bar = a.hud->currentDamageSlider.get();
    struct Case {
        float damage;
        const char* picture;
        const char* percent;
    };
    const Case cases[] = {
        {0.f, "BarGreen", "100.0%"},
        {399.f, "BarGreen", "50.1%"},   // just above half
        {400.f, "BarYellow", "50.0%"},  // exactly half
        {600.f, "BarYellow", "25.0%"},  // exactly a quarter
        {601.f, "BarRed", "24.9%"},     // just below a quarter
        {800.f, "BarRed", "0.0%"},
    };
    for (const Case& c : cases) {
        damage->currentDamage = c.damage;
        a.hud->UpdateDamageSlider();
        // Picture and percentage are checked before any frame runs, as they change within the
        // call; only the slider needs the 0.4 s that follow.
        EXPECT_EQ(a.hud->currentDamageLineImage->sprite, c.picture) << c.damage;
        EXPECT_EQ(a.hud->percentOfHpLeftText->text, c.percent) << c.damage;
        engine->RunFor(0.4f);
        EXPECT_EQ(bar->maxValue(), 800.f);
        EXPECT_NEAR(bar->value(), 800.f - c.damage, 1e-3f) << "glided to the health left";
    }

    // Beyond the maximum: an empty bar at once, and the last percentage stays.
    damage->currentDamage = 900.f;
    a.hud->UpdateDamageSlider();
    // No frame has run since the update, so the bar is set here without a glide. The percentage
    // and the red picture are those left by the last case above.
    EXPECT_EQ(bar->value(), 0.f);
    EXPECT_EQ(a.hud->percentOfHpLeftText->text, "0.0%");
    EXPECT_EQ(a.hud->currentDamageLineImage->sprite, "BarRed");
}

TEST_F(HudReadouts, TheHealthBarGlidesOverAThirdOfASecond) {
    Arena a = StartArena();
    auto* damage = a.Player()->GetComponent<DamageManager>();
    damage->maxDamage = 800.f;
    damage->currentDamage = 0.f;
    a.hud->UpdateDamageSlider();
    // Lets the bar settle at 800 first, so that the glide measured next has a known start.
    engine->RunFor(0.4f);
    damage->currentDamage = 400.f;
    a.hud->UpdateDamageSlider();
    const float t0 = Time::time();
    // Part-way through, the bar must be strictly between 800 and 400, which tells a glide from a
    // jump.
    RunToGame(t0, 0.15f);
    EXPECT_GT(a.hud->currentDamageSlider->value(), 400.f);
    EXPECT_LT(a.hud->currentDamageSlider->value(), 800.f);
    RunToGame(t0, 0.35f + kFrame);
    EXPECT_NEAR(a.hud->currentDamageSlider->value(), 400.f, 1e-3f);
}

TEST_F(HudReadouts, AWarMachineAsPlayerHidesTheHealthBar) {
    Arena a = StartArena(PlayerKind::WarMachine);
    ASSERT_NE(a.Player(), nullptr);
    // The slider's parent holds the whole bar, and that is the object being hidden.
    GameObject& wholeBar = a.hud->currentDamageSlider->transform().parent()->gameObject();
    EXPECT_FALSE(wholeBar.activeSelf()) << "hidden at the mode's set-up";
    ASSERT_TRUE(a.hud->playArrowsButton->Tap());
    // Checked with the gameplay view switched on, so the bar is hidden on its own account and not
    // merely because its view is.
    EXPECT_FALSE(wholeBar.activeInHierarchy()) << "and stays hidden in the gameplay view";
}

// Metres per second times 3.6, with the fraction cut off: 2.99 gives 10.764 and shows 10, where
// rounding would show 11. Reversing at 5 shows 18, the same as driving forwards, and the case at
// 90 degrees shows that the heading has no influence.
TEST_F(HudReadouts, TheSpeedometerShowsWholeKilometresPerHourEitherWay) {
    Arena a = StartArena();
    auto* body = a.Player()->GetComponent<Rigidbody>();
    struct Case {
        float yaw;       // degrees
        float speed;     // m/s along the nose, negative backwards
        const char* shown;
    };
    const Case cases[] = {{0.f, -5.f, "18"}, {0.f, 5.f, "18"}, {90.f, -5.f, "18"}, {0.f, 10.f, "36"},
                          {0.f, 2.99f, "10"}, {0.f, 0.f, "0"}};
    for (const Case& c : cases) {
        Transform& t = a.Player()->transform();
        t.SetRotation(glm::angleAxis(glm::radians(c.yaw), glm::vec3(0.f, 1.f, 0.f)));
        body->SetVelocity(t.forward() * c.speed);
        a.hud->UpdateSpeedometer();
        EXPECT_EQ(a.hud->speedText->text, c.shown) << c.speed << " m/s at " << c.yaw;
    }
    // Each frame too.
    body->SetVelocity(a.Player()->transform().forward() * -5.f);
    // The last case left the label at 0, so reading 18 now proves that a frame alone refreshes it,
    // without a direct call.
    engine->RunFrames(1);
    EXPECT_EQ(a.hud->speedText->text, "18");
}

TEST_F(HudReadouts, TheSpeedometerWaitsForAVehicle) {
    Arena a = StartArena(PlayerKind::None);
    const std::string before = a.hud->speedText->text;
    engine->RunFrames(3);
    EXPECT_EQ(a.hud->speedText->text, before);
}

TEST_F(HudReadouts, TheTimeLabelFollowsTheMatchClockOnceTheMatchRuns) {
    Arena a = StartArena();
    Text* label = a.hud->timeLeftText.get();
    const std::string idle = label->text;
    ASSERT_TRUE(a.hud->playArrowsButton->Tap());
    // The match begins about three seconds after the tap, so at 2.5 s the label must still be
    // untouched.
    engine->RunFor(2.5f);
    EXPECT_EQ(label->text, idle) << "nothing to show before \"GO!\"";
    engine->RunFor(2.f);  // 1.5 s into the match
    TimeManager* clock = TimeManager::Instance();
    // Compared with the clock's own formatting, so the test does not depend on the match length.
    // The later inequality makes sure that the two are not simply standing still together.
    EXPECT_EQ(label->text, clock->GetFormatedTime());
    const std::string early = label->text;
    engine->RunFor(2.f);
    EXPECT_EQ(label->text, clock->GetFormatedTime());
    EXPECT_NE(label->text, early) << "counts down";
}

// For a duration of 2 s the text grows to 1.25 by 0.5 s, is back at normal size by 1 s, stays
// fully opaque until 2 s and then fades out within 0.1 s.
TEST_F(HudReadouts, ANotificationGrowsShrinksAndFadesOnItsTimes) {
    Arena a = StartArena();
    Text* label = a.hud->middleNotificationText.get();
    Transform& t = label->transform();
    a.hud->MiddleNotification("BOOST", Color::Green(), 2.f);
    EXPECT_EQ(label->text, "BOOST");
    EXPECT_EQ(label->color.g, 1.f);
    EXPECT_EQ(label->color.a, 0.f) << "starts from nothing";
    const float t0 = Time::time();

    struct Sample {
        float at, scale, alpha;
    };
    std::vector<Sample> samples;
    // Records each frame first and judges afterwards, running past the end of the fade so that the
    // final state is sampled too.
    while (Time::time() < t0 + 2.3f) {
        engine->RunFrames(1);
        samples.push_back({Time::time() - t0, t.localScale().x, label->color.a});
    }
    const auto peak = std::max_element(samples.begin(), samples.end(),
                                       [](const Sample& x, const Sample& y) { return x.scale < y.scale; });
    EXPECT_NEAR(peak->scale, 1.25f, 0.01f);
    // The peak can only be seen on a frame, so its time may be off by up to one frame.
    EXPECT_NEAR(peak->at, 0.5f, kFrame + 1e-3f) << "grows for a quarter of the time";
    for (const Sample& s : samples) {
        // The time windows leave small gaps around each change of phase, where a frame could fall
        // on either side. The lower bound here skips the very start, when the text is still
        // transparent.
        if (s.at > 0.02f && s.at < 1.99f) {
            EXPECT_EQ(s.alpha, 1.f) << s.at;
        }
        if (s.at > 0.05f && s.at < 0.49f) {
            EXPECT_GT(s.scale, 1.f) << "growing at " << s.at;
        }
        if (s.at > 0.55f && s.at < 0.95f) {
            EXPECT_LT(s.scale, 1.25f) << "shrinking at " << s.at;
            EXPECT_GT(s.scale, 1.f) << "shrinking at " << s.at;
        }
        if (s.at >= 1.f + kFrame) {
            EXPECT_NEAR(s.scale, 1.f, 1e-4f) << "back to size at " << s.at;
        }
        if (s.at > 2.f + 1e-3f && s.at < 2.1f - 1e-3f) {
            EXPECT_LT(s.alpha, 1.f) << "fading at " << s.at;
            EXPECT_GT(s.alpha, 0.f) << "fading at " << s.at;
        }
        if (s.at >= 2.1f + kFrame) {
            EXPECT_EQ(s.alpha, 0.f) << "gone at " << s.at;
        }
    }
}

}  // namespace
}  // namespace cy::hudtest
