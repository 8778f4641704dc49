#pragma once
// The match controller of an arena scene (one per arena, living with it). It switches on
// the active mode's manager, keeps the start camera turning until the player picks a
// control set, starts the match at "GO!", counts the cash earned, plays the win or loss
// cut-scene, pays the cash into the profile, and leaves the arena (restart or main menu).
// It also drives the vehicle camera: its target and the per-mode camera settings.
//
// [SECTION] Timeline of a match
//   set-up (first run) -> countdown (StartSemaphore) -> playing (StartGame, inGame)
//   -> cut-scene (EndGame: win 7 s, loss 4 s, game time) -> result (AfterWin/AfterDeath,
//   cash paid) -> leaving (LoadMainMenu/RestartScene: 0.2 s, adverts, 0.8 s, load).

#include <string>
#include <vector>

#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Instance.h"
#include "platform/core/Object.h"

namespace cy {

class Camera;
class CanvasManager;
class GameObject;
class ModeManagerBase;
class Transform;
class VehicleCameraRig;

/// One game mode the arena offers and the object carrying that mode's manager.
struct GameplayModes {
    GameMode type = GameMode::Derby;
    Ref<GameObject> gameplayManager;
};

/// One camera setting the player can cycle to.
struct CameraSetting {
    std::string name;            ///< label only
    float distance = 0.f;        ///< follow distance, metres
    float height = 0.f;          ///< follow height, metres
    float aspectRatio = 0.45f;   ///< written to the rig's view-height ratio
};

/// The camera settings of one game mode.
struct CameraSettings {
    GameMode gameMode = GameMode::Derby;
    std::vector<CameraSetting> settings;
};

class GameManager : public Component {
public:
    static GameManager* Instance() { return FindInstance<GameManager>(); }

    /// Time scale while paused.
    static constexpr float kPausedTimeScale = 0.001f;
    /// Frames per second an arena asks for.
    static constexpr int kArenaFrameRate = 30;
    /// Settings-store key a test drive leaves behind for the arena.
    static constexpr const char* kTestDriveKey = "TestDrive";

    bool inGame = false;            ///< from "GO!" until the match ends
    bool pickedControls = false;    ///< set by the HUD when the player picks a control set
    bool isPaused = false;
    bool runOutOfTime = false;      ///< set by the clock when the time limit is reached
    bool isTestDrive = false;       ///< nothing is earned or paid
    int currentSessionCash = 0;     ///< cash earned in this match, bonus included
    int cashForEachDetachedPart = 50;
    int cashForEachDetachedTire = 50;
    int cashForDeadAi = 500;
    Ref<GameObject> playerObject;   ///< the player's vehicle, set by the mode manager
    std::vector<GameplayModes> gameModes;
    std::vector<Ref<ModeManagerBase>> allModeManagers;
    Ref<ModeManagerBase> activeGameplayModeManager;
    float globalTimeScale = 1.1f;   ///< declared; unused
    float modeGameTime = 0.f;       ///< match length in seconds, written by the mode manager
    float activeCashMultiplier = 1.f;  ///< bonus factor of this match
    int currentCameraSetting = 0;   ///< index within the active mode's settings
    std::vector<CameraSettings> cameraConfig;
    Ref<VehicleCameraRig> vehicleCameraController;
    Ref<Camera> vehicleCamera;      ///< the camera the rig drives
    Ref<Camera> startCamera;        ///< the camera shown before the countdown

    void Awake() override;
    void Start() override;
    /// Skid marks stop with the arena, also when it is left mid-match.
    void OnDestroy() override;

    // --- match flow ---------------------------------------------------------------------
    /// The player picked a control set: countdown, minimap in, time label.
    void StartSemaphore();
    /// Flies the start camera to the vehicle camera (1 s), then switches cameras.
    void TweenStartCameraToCarCamera();
    /// "GO!": input on, skid marks on, mode told, clock started.
    void StartGame();
    /// Adds `amount` plus the match bonus to the match cash and animates the label.
    void GiveCashToPlayer(int amount);
    void PauseGame();
    void UnpauseGame();
    /// Ends the match once (skid marks off); a later call is ignored so the cash is paid
    /// exactly once.
    void EndGame(bool isWin = false);
    void Win() { EndGame(true); }
    void Lose() { EndGame(false); }
    void StartCutscene(bool isWin);
    virtual void ChangeToCutsceneView();
    void AfterWin();
    void AfterDeath();
    void ButtonsDelayedWon();
    /// One analytics event for the band of this match's cash.
    void SendGAEventByCashEarned();
    /// One analytics event for the band of the all-time cash (none below 10000).
    void SendGAEventByTotalCashEarned();

    // --- leaving ------------------------------------------------------------------------
    /// The main menu, or the first arena while this build has no menu scene (one log line).
    void LoadMainMenu();
    void RestartScene();
    /// Waits 0.2 s, swaps the banner for an interstitial, waits 0.8 s, loads `index`.
    Routine LoadScene(int index);

    // --- camera -------------------------------------------------------------------------
    /// Points the rig at `target`, or at the player's vehicle when `target` is null.
    void SetCamera(Transform* target, bool followVelocity = true);
    /// Glides the rig to setting `index` of the active mode over 0.5 s.
    void ApplyCameraSetting(int index);
    /// The next camera setting of the mode, wrapping to the first.
    void ChangeCamera();

    // --- look-ups -----------------------------------------------------------------------
    GameplayModes* GetModeDataByType(GameMode gm);
    CameraSettings* GetCamSettingsByMode(GameMode gm);
    ModeManagerBase* GetModeManagerByGameMode(GameMode gm);

    /// Counts the match in the profile (total and per mode) and saves it.
    void IncreaseSessionsCount();
    /// Sets activeCashMultiplier from the device class and the per-mode session count.
    void CalculateCashMultiplierForThisRound();

    /// Whether EndGame has run for this match.
    bool matchEnded() const { return matchEnded_; }
    /// Whether LoadMainMenu or RestartScene has started (later taps are ignored).
    bool isLeaving() const { return leaving_; }

private:
    /// The mode chosen in the menu (Derby when the arena was opened without the menu).
    GameMode ActiveMode() const;
    void ShowResult(bool won);
    Routine ButtonsDelayedLost();
    /// Starts leaving once; a second tap while the fade runs does nothing.
    bool BeginLeaving();

    bool countdownStarted_ = false;
    bool matchEnded_ = false;
    bool leaving_ = false;
    // The cash label's animation: the value it shows and the HUD it writes to. Held here so
    // that the tween's functions carry only this manager (awards come with many hits).
    int cashShown_ = 0;
    Ref<CanvasManager> cashHud_;
};

}  // namespace cy
