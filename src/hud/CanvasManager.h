#pragma once
// The match's on-screen controller: its views and their fades, the control-set choice and
// the start countdown, the speedometer, health bar and time-left label, the middle-of-screen
// notifications, the confetti of a win, and the buttons, which it turns into calls on the
// match controller and the active mode manager. It holds no match rules: the match flow and
// the modes reach in through Instance() to show results, cash and control sets.
//
// [SECTION] Views
//   startingView -> (a play button) -> gameplayView with the countdown
//   gameplayView <-> pauseView;  at the match end: cutSceneView -> gameWonView | gameLostView
// [SECTION] Timings
//   view fade-in 0.3 s real time; countdown lights 0/1/2/3 s, all off 3.5 s, camera flight at
//   0.3 s, "GO!" at 3 s (game time); pause buttons back after 1 real second; health bar glide
//   0.35 s (game time).

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Instance.h"
#include "platform/math/Color.h"

namespace cy {

class Button;
class GameObject;
class Image;
class Slider;
class Text;

class CanvasManager : public Component {
public:
    static CanvasManager* Instance() { return FindInstance<CanvasManager>(); }

    /// Seconds a view takes to fade in.
    static constexpr float kViewFadeSeconds = 0.3f;

    Ref<GameObject> confettiTemplate;    ///< inactive confetti object copied by UIConfetti
    Ref<GameObject> bottomBarParticles;  ///< decoration of the bottom bar (on while a win begins)
    Ref<GameObject> fadeOut;             ///< activating it plays the fade to black
    Ref<GameObject> fadeIn;              ///< re-activating it replays the fade from black
    std::vector<Ref<GameObject>> allViews;  ///< every view; each carries a CanvasGroup
    Ref<GameObject> startingView;        ///< control choice and play buttons
    Ref<Button> playSteeringWheelButton;
    Ref<Button> playArrowsButton;
    Ref<Button> playButton;
    Ref<GameObject> gameplayView;        ///< controls and read-outs during the match
    Ref<Button> changeCameraButton;
    Ref<Button> pauseButton;
    Ref<Button> resetButton;
    Ref<Text> percentOfHpLeftText;
    Ref<Slider> currentDamageSlider;     ///< health bar; its parent object is the whole bar
    Ref<Image> currentDamageLineImage;   ///< the health bar's fill
    Ref<Image> filledImage;              ///< flashed cyan when a win begins
    Ref<Text> filledImageText;
    Ref<Text> speedText;
    Ref<GameObject> arrowLeftButton;
    Ref<GameObject> arrowRightButton;
    Ref<GameObject> steeringWheel;
    Ref<Text> timeLeftText;
    Ref<Text> middleNotificationText;
    Ref<Text> currentCashText;           ///< cash earned in this match
    std::vector<Ref<Image>> semaphoresList;  ///< the four countdown lights
    Ref<Image> filledNitroImage;         ///< boost reserve fill bar
    Ref<GameObject> filledNitroParent;
    Ref<GameObject> nitroButtonParent;   ///< boost button (car modes)
    Ref<Image> nitroImageInsideFillBar;
    Ref<Image> bulletImageInsideFillBar;
    Ref<GameObject> shootButtonParent;   ///< fire button (armed vehicles)
    Color blueColorBoost = Color::Blue();     ///< boost reserve 0.5 and above
    Color purpleColorBoost = Color::Magenta();  ///< from 0.1 up to 0.5
    Color redColorBoost = Color::Red();       ///< below 0.1
    Ref<GameObject> pauseView;
    Ref<Button> resumeButton;
    Ref<Button> returnToMainMenuButton;
    Ref<GameObject> gameWonView;
    Ref<Button> restartGameWonButton;
    Ref<Button> returnToMainMenuGameWonButton;
    Ref<Text> cashEarnedOnWon;
    Ref<GameObject> gameLostView;
    Ref<Button> restartGameLostButton;
    Ref<Button> returnToMainMenuGameLostButton;
    Ref<Text> cashEarnedOnLost;
    Ref<GameObject> cutSceneView;
    Ref<Image> trophyImage;
    Ref<Image> skullImage;
    /// The tuning view's button (shown only in the car-configuration mode); the rest of the
    /// tuning view comes with it.
    Ref<GameObject> configModeButtonObj;

    /// Clears the notification, binds the buttons and replays the fade-in.
    void Start() override;
    /// The speedometer, and the window's named keys for the match's buttons.
    void Update() override;

    // --- views and effects ---------------------------------------------------------------
    /// Shows `view` (fading it in over 0.3 real seconds) and hides every other view.
    void EnableView(GameObject* view);
    /// Flashes `textToSet` in the middle of the screen for about `howLong` game seconds.
    void MiddleNotification(const std::string& textToSet, Color textColor, float howLong = 1.f);
    /// Ten confetti bursts at random screen points, a quarter second apart.
    void UIConfetti();
    /// Plays the fade to black before a scene change.
    void FadeOut();

    // --- start of a match ----------------------------------------------------------------
    /// The steering-wheel control set, then the countdown.
    void OnPlaySteeringWheelClicked();
    /// The arrow control set, then the countdown.
    void OnPlayArrowsClicked();
    /// The arrow control set and the countdown, with a tap sound.
    void OnPlayButtonClicked();
    /// Shows the steering arrows when `arrows`, else the steering wheel.
    void EnableControls(bool arrows);
    /// The countdown: lights at 0/1/2/3 s, "READY", "STEADY", "GO!", the camera flight at
    /// 0.3 s and the match start at 3 s (game time).
    void StartSemaphoreSequence();
    /// Switches every light off, then light `index` on (-1: all off).
    void EnableSemaphore(int index);

    // --- read-outs -----------------------------------------------------------------------
    /// Speed of the player's vehicle in whole km/h, whichever way it rolls.
    void UpdateSpeedometer();
    /// The health bar: range, picture (green above half, yellow down to a quarter, red
    /// below) and the percentage left. A war machine as player vehicle hides the bar.
    void UpdateDamageSlider();
    /// Has no effect (kept for its callers).
    void UpdateTotalDamage() {}
    /// The routine writing the time-left label once a second while the match is in play.
    Routine TimeLabelUpdate();
    /// Writes the time-left label once from the match clock.
    void UpdateTimeLeftLabel();
    /// Minimal until the tuning sliders land.
    void CopyStatsFromCarToSliders();

    // --- buttons -------------------------------------------------------------------------
    /// Named keys that tap a button while a match runs: "Pause" the pause button (the resume
    /// button while paused), "Camera" the change-camera button, "Reset" the reset button. A
    /// key taps like a finger: only a button that is shown and can be tapped reacts.
    static constexpr const char* kPauseKey = "Pause";
    static constexpr const char* kCameraKey = "Camera";
    static constexpr const char* kResetKey = "Reset";
    /// Taps the buttons whose keys went down this frame (see kPauseKey).
    void HandleButtonKeys();

    void OnChangeCameraButtonClicked();
    /// Pauses: banner, pause view, game time slowed, minimap out; the pause view's buttons
    /// come back after one real second.
    void OnPauseButtonClicked();
    /// Puts the player's vehicle back on a spawn spot (the mode manager's ResetPlayer).
    void OnResetButtonClicked();
    void OnResumeButtonClicked();
    /// Leaves through the pause view: pays the match cash (once), then the main menu.
    void OnReturnToMainMenuClicked();
    /// Result-view buttons: the result view has already paid the match cash.
    void OnRestartGameWonButton();
    void OnReturnToMenuGameWon();
    void OnRestartGameLostButton();
    void OnReturnToMenuGameLost();
    /// Waits one real second, then shows the pause view's two buttons again.
    Routine PauseButtonsDelay();

private:
    static Routine RunTimeLabel(Ref<CanvasManager> self);
    void BindButtons();
    /// Picks the control set and starts the countdown, once per match.
    void StartWithControls(bool arrows);
    void PlayTapSound();

    int shownSpeed_ = -1;  // km/h last written, so an unchanged speed writes nothing
    bool paidOnLeaving_ = false;
};

}  // namespace cy
