// The window's named keys "Pause", "Camera" and "Reset" tap the match's buttons, with the
// same rules as a finger: only while the match runs and only a button that can be tapped.

#include "HudTestSupport.h"

#include "platform/services/Input.h"

namespace cy::hudtest {
namespace {

class ButtonKeys : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        Input::Get().Reset();
    }
    void TearDown() override {
        Input::Get().Reset();
        HudTest::TearDown();
    }
    /// Presses `key` for one frame, as the window's input mapper does.
    void Press(const char* key) {
        Input::Get().SetKey(key, true);
        engine->RunFrames(1);
        Input::Get().SetKey(key, false);
    }
    Arena PlayToGo() {
        Arena a = StartArena();
        EXPECT_TRUE(a.hud->playArrowsButton->Tap());
        RunToGame(Time::time(), 3.1f);
        EXPECT_TRUE(a.gm->inGame);
        return a;
    }
};

TEST_F(ButtonKeys, KeysTapTheButtonsOnlyWhileTheMatchRuns) {
    Arena a = StartArena();
    Press(CanvasManager::kPauseKey);
    Press(CanvasManager::kResetKey);
    ASSERT_TRUE(a.hud->playArrowsButton->Tap());
    RunToGame(Time::time(), 1.f);
    Press(CanvasManager::kPauseKey);  // the countdown: the match has not started yet
    Press(CanvasManager::kCameraKey);
    EXPECT_FALSE(a.gm->isPaused);
    EXPECT_EQ(log.Count("PauseButton clicked"), 0);
    EXPECT_EQ(log.Count("ChageCameraButton clicked"), 0);
    EXPECT_EQ(a.mode->resets, 0);

    RunToGame(Time::time(), 2.1f);
    ASSERT_TRUE(a.gm->inGame);
    const int camera = a.gm->currentCameraSetting;
    Press(CanvasManager::kCameraKey);
    EXPECT_EQ(log.Count("ChageCameraButton clicked"), 1);
    EXPECT_NE(a.gm->currentCameraSetting, camera);
    Press(CanvasManager::kResetKey);
    EXPECT_EQ(a.mode->resets, 1);

    a.gm->EndGame(false);
    Press(CanvasManager::kPauseKey);
    Press(CanvasManager::kResetKey);
    EXPECT_FALSE(a.gm->isPaused) << "no pause once the match is over";
    EXPECT_EQ(a.mode->resets, 1);
}

TEST_F(ButtonKeys, PauseKeyPausesThenResumesOnceTheResumeButtonIsBack) {
    Arena a = PlayToGo();
    const float r0 = Time::unscaledTime();
    Press(CanvasManager::kPauseKey);
    EXPECT_TRUE(a.gm->isPaused);
    EXPECT_TRUE(Shown(a.hud->pauseView));
    EXPECT_EQ(log.Count("PauseButton clicked"), 1);

    // The resume button stays away for a real second, and the gameplay buttons are hidden.
    Press(CanvasManager::kPauseKey);
    Press(CanvasManager::kCameraKey);
    Press(CanvasManager::kResetKey);
    EXPECT_TRUE(a.gm->isPaused);
    EXPECT_EQ(log.Count("OnResumeButtonClicked"), 0);
    EXPECT_EQ(log.Count("PauseButton clicked"), 1);
    EXPECT_EQ(log.Count("ChageCameraButton clicked"), 0);
    EXPECT_EQ(a.mode->resets, 0);

    RunToReal(r0, 1.1f);
    Press(CanvasManager::kPauseKey);
    EXPECT_FALSE(a.gm->isPaused);
    EXPECT_EQ(log.Count("OnResumeButtonClicked"), 1);
    EXPECT_TRUE(Shown(a.hud->gameplayView));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
}

TEST_F(ButtonKeys, AButtonThatCannotBeTappedIgnoresItsKey) {
    Arena a = PlayToGo();
    a.hud->resetButton->interactable = false;
    a.hud->changeCameraButton->gameObject().SetActive(false);
    Press(CanvasManager::kResetKey);
    Press(CanvasManager::kCameraKey);
    EXPECT_EQ(a.mode->resets, 0);
    EXPECT_EQ(log.Count("ChageCameraButton clicked"), 0);
    EXPECT_EQ(log.Count("ResetButton clicked"), 0);
}

}  // namespace
}  // namespace cy::hudtest
