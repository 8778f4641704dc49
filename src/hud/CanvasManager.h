#pragma once
// The match's on-screen controller: its views, the start countdown, the time-left label,
// the cash and result labels, the cut-scene symbols and the fades.
//
// This is the part the match flow drives, with every widget reference of the HUD. Still to
// come with the HUD work: the button bindings and handlers, the speedometer, the health bar
// (UpdateDamageSlider below is a minimal version), the tuning view (CopyStatsFromCarToSliders)
// and the control sets.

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

    void Start() override;

    /// Shows `view` (fading it in over 0.3 real seconds) and hides every other view.
    void EnableView(GameObject* view);
    /// Flashes `textToSet` in the middle of the screen for about `howLong` game seconds.
    void MiddleNotification(const std::string& textToSet, Color textColor, float howLong = 1.f);
    /// Ten confetti bursts at random screen points, a quarter second apart.
    void UIConfetti();
    /// Plays the fade to black before a scene change.
    void FadeOut();

    /// The countdown: lights at 0/1/2/3 s, "READY", "STEADY", "GO!", the camera flight at
    /// 0.3 s and the match start at 3 s (game time).
    void StartSemaphoreSequence();
    /// Switches every light off, then light `index` on (-1: all off).
    void EnableSemaphore(int index);
    /// The routine writing the time-left label once a second while the match is in play.
    Routine TimeLabelUpdate();
    /// Writes the time-left label once from the match clock.
    void UpdateTimeLeftLabel();

    /// Has no effect (kept for its callers).
    void UpdateTotalDamage() {}
    /// Minimal until the health bar lands: hides nothing, writes nothing.
    void UpdateDamageSlider();
    /// Minimal until the tuning sliders land.
    void CopyStatsFromCarToSliders();

private:
    static Routine RunTimeLabel(Ref<CanvasManager> self);
};

}  // namespace cy
