// The HUD from the game's template, the control choice and the start countdown.

#include "HudTestSupport.h"

#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"

namespace cy::hudtest {
namespace {

// Starts an arena from the HUD template, picks a control scheme and follows the countdown until
// the car is released. Watch steps the engine frame by frame and turns what it sees into a list of
// timed moments, which the countdown test compares with an expected script. Sounds are read from
// the shared audio event queue, so the tests register their clips by name and clear that queue
// before the tap.
constexpr float kFrame = 1.f / 30.f;  // the arena's frame rate

// Gives the clip just a name and a length, which is enough here: sounds are counted only when
// their event carries a clip, and are told apart by its name.
void RegisterClip(const std::string& name) {
    AudioClip clip;
    clip.name = name;
    clip.length = 0.2f;
    AudioClips::Register(std::move(clip));
}

class HudCountdown : public HudTest {
protected:
    struct Moment {
        std::string what;
        float at;  // game seconds since the tap
    };

    /// Runs to `until` game seconds after `t0`, noting each new middle text, light, one-shot
    /// sound, the camera switch and the driving input coming on.
    std::vector<Moment> Watch(Arena& a, float t0, float until) {
        std::vector<Moment> seen;
        // Starting from the text already on screen means only a later change is noted.
        std::string lastText = a.hud->middleNotificationText->text;
        // -2 matches neither a light index nor the -1 used for no light, so the first frame always
        // notes the state of the lights.
        int lastLight = -2;
        bool inputOn = false, carCamera = false;
        std::vector<AudioEvent> sounds;
        // Looked up once and used in each frame without a null check, so the player's car must
        // exist and carry this component before Watch is called.
        auto* input = a.Player()->GetComponent<VehicleDrivingInput>();
        while (Time::time() < t0 + until) {
            engine->RunFrames(1);
            // Time is read after the frame has run, so a moment is stamped with the end of the
            // frame that showed it.
            const float at = Time::time() - t0;
            // The order of the checks from here down fixes the order of moments within one frame:
            // text, light, sound, camera, input. The expected list in the countdown test depends
            // on it.
            if (a.hud->middleNotificationText->text != lastText) {
                lastText = a.hud->middleNotificationText->text;
                seen.push_back({"text " + lastText, at});
            }
            int light = -1;
            // If several lights were shown the highest index would win; with none shown the value
            // stays -1.
            for (int i = 0; i < 4; ++i)
                if (Shown(a.hud->semaphoresList[static_cast<std::size_t>(i)])) light = i;
            if (light != lastLight) {
                lastLight = light;
                seen.push_back({"light " + std::to_string(light), at});
            }
            sounds.clear();
            Audio::Events().Drain(sounds);
            for (const AudioEvent& e : sounds)
                if (e.kind == AudioEventKind::OneShot && e.clip) seen.push_back({"sound " + e.clip->name, at});
            // The flag latches, so only the first switch to the car camera is noted; the input
            // check below works the same way.
            if (!carCamera && a.gm->vehicleCamera->gameObject().activeSelf()) {
                carCamera = true;
                seen.push_back({"car camera", at});
            }
            if (!inputOn && input->enabled()) {
                inputOn = true;
                seen.push_back({"input on", at});
            }
        }
        return seen;
    }
};

TEST_F(HudCountdown, TheTemplateGivesTheHudEveryWidgetItNeeds) {
    Arena a = StartArena();
    CanvasManager* h = a.hud;
    ASSERT_NE(h, nullptr);
    ASSERT_NE(a.minimap, nullptr);
    EXPECT_EQ(h->allViews.size(), 6u);
    for (const auto& v : h->allViews) EXPECT_TRUE(v && v->GetComponent<CanvasGroup>()) << "every view fades";
    ASSERT_EQ(h->semaphoresList.size(), 4u);
    for (const auto& light : h->semaphoresList) EXPECT_TRUE(light);
    // The whole chain folds into one bool, so a widget added to the HUD is covered only once it is
    // added here too.
    const bool all = h->confettiTemplate && h->bottomBarParticles && h->fadeOut && h->fadeIn && h->startingView &&
                     h->playSteeringWheelButton && h->playArrowsButton && h->playButton && h->gameplayView &&
                     h->changeCameraButton && h->pauseButton && h->resetButton && h->percentOfHpLeftText &&
                     h->currentDamageSlider && h->currentDamageLineImage && h->filledImage && h->filledImageText &&
                     h->speedText && h->arrowLeftButton && h->arrowRightButton && h->steeringWheel &&
                     h->timeLeftText && h->middleNotificationText && h->currentCashText && h->filledNitroImage &&
                     h->filledNitroParent && h->nitroButtonParent && h->nitroImageInsideFillBar &&
                     h->bulletImageInsideFillBar && h->shootButtonParent && h->pauseView && h->resumeButton &&
                     h->returnToMainMenuButton && h->gameWonView && h->restartGameWonButton &&
                     h->returnToMainMenuGameWonButton && h->cashEarnedOnWon && h->gameLostView &&
                     h->restartGameLostButton && h->returnToMainMenuGameLostButton && h->cashEarnedOnLost &&
                     h->cutSceneView && h->trophyImage && h->skullImage && h->configModeButtonObj;
    EXPECT_TRUE(all);
    EXPECT_TRUE(a.minimap->BlipPrefab && a.minimap->minimapCG);
    EXPECT_TRUE(h->currentDamageSlider->fillRect) << "the bar's fill follows the value";

    // The set-up: starting view on its own, the map hidden, the notification cleared.
    EXPECT_TRUE(Shown(h->startingView));
    for (const auto& v : h->allViews)
        if (v != h->startingView) {
            EXPECT_FALSE(Shown(v)) << v->name;
        }
    EXPECT_EQ(a.minimap->minimapCG->alpha, 0.f);
    EXPECT_EQ(h->middleNotificationText->text, "");
    EXPECT_TRUE(Shown(h->fadeIn));
}

TEST_F(HudCountdown, OneTapStartsOneCountdownAndGoReleasesTheCar) {
    RegisterClip("Countdown");
    RegisterClip("CountdownDone");
    Arena a = StartArena();
    // These names must match the registered clips, and are set before the tap because the
    // countdown plays them.
    a.refs->countdown1AC = "Countdown";
    a.refs->countdownDoneAC = "CountdownDone";
    // Drops what the arena's start queued, so Watch reports only sounds from the tap onwards.
    Audio::Events().Clear();

    const float t0 = Time::time();
    ASSERT_TRUE(a.hud->playArrowsButton->Tap());
    // The other play buttons went with the starting view; a direct second choice is ignored.
    EXPECT_FALSE(a.hud->playButton->Tap());
    // Calling the handler directly gets past the hidden button and reaches the check for controls
    // already picked.
    a.hud->OnPlaySteeringWheelClicked();
    EXPECT_TRUE(a.gm->pickedControls);
    EXPECT_TRUE(Shown(a.hud->gameplayView));
    EXPECT_FALSE(Shown(a.hud->startingView));
    EXPECT_TRUE(Shown(a.hud->arrowLeftButton) && Shown(a.hud->arrowRightButton));
    EXPECT_FALSE(Shown(a.hud->steeringWheel)) << "the second choice changed nothing";
    EXPECT_EQ(log.Count("Controls :: Arrows selected"), 1);
    // The single entry comes from the direct call, so the refused tap on playButton did not reach
    // a handler.
    EXPECT_EQ(log.Count("Controls :: already picked"), 1);

    const std::vector<Moment> seen = Watch(a, t0, 4.f);
    // Entries with the same time follow the order in which Watch checks things: at 3 s the text
    // comes first, then the light, the sound and the input. The 4 s run leaves room for the lights
    // going out at 3.5 s.
    const std::vector<std::pair<std::string, float>> expected = {
        {"light 0", 0.f},          {"car camera", 0.3f},    {"text READY", 1.f},  {"light 1", 1.f},
        {"sound Countdown", 1.f},  {"text STEADY", 2.f},    {"light 2", 2.f},     {"sound Countdown", 2.f},
        {"text GO!", 3.f},         {"light 3", 3.f},        {"sound CountdownDone", 3.f},
        {"input on", 3.f},         {"light -1", 3.5f},
    };
    // Stops the test on a mismatch, which keeps expected[i] in range in the loop.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].what, expected[i].first) << i;
        // Seen at the end of the first frame at or after its time.
        EXPECT_GE(seen[i].at, expected[i].second - 1e-3f) << seen[i].what;
        // With 1/30 s frames, READY, due at 1 s, may be seen from 0.999 s to just under 1.0343 s.
        EXPECT_LT(seen[i].at, expected[i].second + kFrame + 1e-3f) << seen[i].what;
    }
    EXPECT_TRUE(a.gm->inGame);
    EXPECT_NEAR(a.minimap->minimapCG->alpha, 1.f, 1e-4f) << "faded in with the countdown";
}

TEST_F(HudCountdown, TheWheelButtonShowsTheWheel) {
    Arena a = StartArena();
    ASSERT_TRUE(a.hud->playSteeringWheelButton->Tap());
    EXPECT_TRUE(Shown(a.hud->steeringWheel));
    // Both arrows must be hidden: either one showing makes the condition true and fails the check.
    EXPECT_FALSE(Shown(a.hud->arrowLeftButton) || Shown(a.hud->arrowRightButton));
    EXPECT_EQ(log.Count("Controls :: Steering wheel selected"), 1);
    EXPECT_TRUE(a.gm->pickedControls);
}

TEST_F(HudCountdown, ThePlayButtonPicksTheArrowsWithATap) {
    RegisterClip("ButtonTap");
    Arena a = StartArena();
    Audio::Events().Clear();
    ASSERT_TRUE(a.hud->playButton->Tap());
    EXPECT_TRUE(Shown(a.hud->arrowLeftButton) && Shown(a.hud->arrowRightButton));
    EXPECT_FALSE(Shown(a.hud->steeringWheel));
    int taps = 0;
    // Testing e.clip first keeps events without a clip from being dereferenced.
    Audio::Events().ForEach([&](const AudioEvent& e) { taps += e.clip && e.clip->name == "ButtonTap" ? 1 : 0; });
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace cy::hudtest
