/*
 * Runs one arena match from scene load to leaving. Start picks the mode, wakes its manager and
 * works out the cash bonus; the countdown and StartGame then set the match going, and awards pile
 * up in currentSessionCash. EndGame lets one result through, which plays a cut-scene and leads to
 * ShowResult, where the cash is paid. The flags countdownStarted_, matchEnded_ and leaving_ make
 * each of these steps happen once. Delayed steps run as invokes and routines on this object, so
 * leaving can cancel them together before the next scene is loaded.
 */
#include "match/GameManager.h"

// [SECTION] Index
//   registration and small helpers
//   set-up (Awake, Start)
//   countdown and start
//   cash
//   end of the match: EndGame, cut-scenes, results, analytics
//   pause and leaving
//   camera
//   look-ups and session counts

#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "data/ProfileManager.h"
#include "hud/CanvasManager.h"
#include "hud/Minimap.h"
#include "match/GlobalReferences.h"
#include "match/MainMenuScene.h"
#include "match/ModeManager.h"
#include "match/ModeManagerBase.h"
#include "match/TimeManager.h"
#include "match/VehicleCameraSettings.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/math/MathUtil.h"
#include "platform/math/Random.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/services/Analytics.h"
#include "platform/services/Localization.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/tween/TweenManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/TyreEffects.h"
#include "platform/vehicle/VehicleCameraRig.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "services/AdManager.h"

namespace cy {

// --- registration and small helpers ------------------------------------------------------------

namespace {
const bool registered = [] {
    RecordType<GameplayModes>("GameplayModes")
        .Field("type", &GameplayModes::type)
        .Field("gameplayManager", &GameplayModes::gameplayManager);
    RecordType<CameraSetting>("CameraSetting")
        .Field("name", &CameraSetting::name)
        .Field("distance", &CameraSetting::distance)
        .Field("height", &CameraSetting::height)
        .Field("aspectRatio", &CameraSetting::aspectRatio);
    RecordType<CameraSettings>("CameraSettings")
        .Field("gameMode", &CameraSettings::gameMode)
        .Field("settings", &CameraSettings::settings);
    ComponentType<GameManager>("GameManager")
        .Field("inGame", &GameManager::inGame)
        .Field("pickedControls", &GameManager::pickedControls)
        .Field("isPaused", &GameManager::isPaused)
        .Field("runOutOfTime", &GameManager::runOutOfTime)
        .Field("isTestDrive", &GameManager::isTestDrive)
        .Field("currentSessionCash", &GameManager::currentSessionCash)
        .Field("cashForEachDetachedPart", &GameManager::cashForEachDetachedPart)
        .Field("cashForEachDetachedTire", &GameManager::cashForEachDetachedTire)
        .Field("cashForDeadAi", &GameManager::cashForDeadAi)
        .Field("playerObject", &GameManager::playerObject)
        .Field("gameModes", &GameManager::gameModes)
        .Field("allModeManagers", &GameManager::allModeManagers)
        .Field("activeGameplayModeManager", &GameManager::activeGameplayModeManager)
        .Field("globalTimeScale", &GameManager::globalTimeScale)
        .Field("modeGameTime", &GameManager::modeGameTime)
        .Field("activeCashMultiplier", &GameManager::activeCashMultiplier)
        .Field("currentCameraSetting", &GameManager::currentCameraSetting)
        .Field("cameraConfig", &GameManager::cameraConfig)
        .Field("vehicleCameraController", &GameManager::vehicleCameraController)
        .Field("vehicleCamera", &GameManager::vehicleCamera)
        .Field("startCamera", &GameManager::startCamera);
    return true;
}();

// An empty vehicle is passed over silently, since a scene may have no player; a vehicle without
// the input component is logged, because the switch then has no effect.
void SetDrivingInputEnabled(GameObject* vehicle, bool on) {
    if (!vehicle) return;
    if (auto* input = vehicle->GetComponent<VehicleDrivingInput>())
        input->SetEnabled(on);
    else
        spdlog::warn("GameManager :: {} has no VehicleDrivingInput to switch", vehicle->name);
}

/// The per-mode match counter of `mode` in the profile, or null for modes without one.
int* SessionCounter(PlayerProfile& p, GameMode mode) {
    switch (mode) {
        case GameMode::Derby: return &p.sessionCountDerby;
        case GameMode::WarMachine: return &p.sessionCountWarmachine;
        case GameMode::BigCar: return &p.sessionCountBigCar;
        case GameMode::Meteorite: return &p.sessionCountMeteorite;
        case GameMode::Survival: return &p.sessionCountSurvival;
        // Callers must test for null: the session count then raises the total alone, and the cash
        // bonus is looked up as for a first match.
        default: return nullptr;
    }
}

// These helpers accept an empty reference and do nothing, so callers can switch optional scene
// objects and widgets without testing each one.
void SetActive(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->SetActive(on);
}

void SetActive(const Ref<Camera>& c, bool on) {
    if (Camera* cam = c.get()) cam->gameObject().SetActive(on);
}

template <class Widget> void SetWidgetActive(const Ref<Widget>& w, bool on) {
    if (Widget* x = w.get()) x->gameObject().SetActive(on);
}

// The getter and setter hold a bare pointer to the image. Making the image the tween's target ties
// the two together, so the tween does not outlive what it writes to.
Tween TweenColor(TweenManager& tm, Image* img, Color to, float seconds) {
    return tm.To<Color>([img] { return img->color; }, [img](Color c) { img->color = c; }, to, seconds).SetTarget(img);
}

// The field is chosen by a member pointer, so one helper serves distance, height and view ratio.
// All these tweens have the rig as target, which lets a single Kill(rig) stop them together.
Tween TweenRigValue(TweenManager& tm, VehicleCameraRig* rig, float VehicleCameraRig::*field, float to, float seconds) {
    return tm.To<float>([rig, field] { return rig->*field; }, [rig, field](float v) { rig->*field = v; }, to, seconds)
        .SetTarget(rig);
}
}  // namespace

// --- set-up -----------------------------------------------------------------------------------

void GameManager::Awake() {
    // No mode manager may start by itself: only the active mode's one is switched on.
    for (const GameplayModes& m : gameModes) SetActive(m.gameplayManager, false);
    // The start camera shows the arena until TweenStartCameraToCarCamera hands over to the vehicle
    // camera.
    SetActive(startCamera, true);
    // Cars lay skid marks only while a match runs, from "GO!" to its end.
    TyreEffects::marksEnabled = false;
}

void GameManager::OnDestroy() {
    // The flag is static and outlives this object, so leaving in mid-match would otherwise keep
    // marks on. Outside a match it is already off, from Awake or EndGame.
    if (inGame) TyreEffects::marksEnabled = false;
}

void GameManager::Start() {
    KeyValueStore& store = KeyValueStore::Default();
    // Reading the key also uses it up: it covers one scene load, and the next Start finds no key
    // and plays for cash unless it has been set again.
    if (store.HasKey(kTestDriveKey)) {
        isTestDrive = true;
        store.DeleteKey(kTestDriveKey);
    } else {
        isTestDrive = false;
    }

    Application::SetTargetFrameRate(kArenaFrameRate);
    // The time scale is global and is not tied to the scene, so a slowed value from before must
    // not reach the new match.
    Time::SetTimeScale(1.f);

    if (CanvasManager* hud = CanvasManager::Instance()) {
        hud->EnableView(hud->startingView.get());
        SetActive(hud->fadeIn, true);
    }
    SetActive(vehicleCamera, false);

    if (Camera* cam = startCamera.get()) {
        if (TweenManager* tm = TweenManager::Get()) {
            Transform* t = &cam->transform();
            // Each incremental loop starts where the last one ended, so the camera keeps turning
            // instead of snapping back every 5 s. The transform is the tween's target, which is
            // how the later glide finds this turn and kills it.
            tm->ToRotation([t] { return t->rotation(); }, [t](glm::quat q) { t->SetRotation(q); },
                           glm::vec3(0.f, 1.f, 0.f), 5.f)
                .SetEase(Ease::Linear)
                .SetLoops(-1, LoopType::Incremental)
                .SetId("startRotation")
                .SetTarget(t);
        }
    }

    // The order from here on matters: Awake switched every mode object off, so the chosen one must
    // be switched on before its manager is looked up, given its clock length and told to start.
    const GameMode gm = ActiveMode();
    if (GameplayModes* data = GetModeDataByType(gm); data && data->gameplayManager)
        data->gameplayManager->SetActive(true);  // creates the mode manager, which sets modeGameTime
    else
        spdlog::error("GameManager :: this arena has no manager object for mode {}", ToString(gm));

    // The loop has no early exit: if two managers carry the same mode, the last one listed is
    // kept. With no match the field keeps the value it had.
    for (const Ref<ModeManagerBase>& m : allModeManagers)
        if (m && m->thisGameMode == gm) activeGameplayModeManager = m;
    // The creation handler wrote this already, unless the manager's object was left switched
    // on in the scene and woke before this controller existed: the clock needs it either way.
    if (ModeManagerBase* mode = activeGameplayModeManager.get()) modeGameTime = mode->maxGameTime;

    if (ModeManagerBase* mode = activeGameplayModeManager.get())
        mode->OnStart();
    else
        spdlog::error("GameManager :: no mode manager for mode {}", ToString(gm));

    if (GameObject* player = playerObject.get())
        if (auto* offsets = player->GetComponent<VehicleCameraSettings>())
            if (VehicleCameraRig* rig = vehicleCameraController.get()) {
                // The offsets are added to the rig's own values only here. ApplyCameraSetting
                // later writes absolute values: a rig at 6 with an offset of 1.5 starts at 7.5,
                // and a setting of 8 then moves it to 9.5, not 15.5.
                rig->distance += offsets->distanceOffset;
                rig->height += offsets->heightOffset;
            }

    // Counting comes first because the bonus is looked up by the raised counter: with 4 matches
    // stored, this one is counted and looked up as number 5.
    IncreaseSessionsCount();
    CalculateCashMultiplierForThisRound();

    // The time label shows the match length from the start screen on, not a blank 00:00
    // until the clock's first tick.
    if (TimeManager* clock = TimeManager::Instance()) clock->ReadMatchLength();
    if (CanvasManager* hud = CanvasManager::Instance()) hud->UpdateTimeLeftLabel();
}

GameMode GameManager::ActiveMode() const {
    // The list manager has the last word on the mode. Without it, every call takes the fallback
    // and logs an error, and that includes calls from ApplyCameraSetting.
    if (PlayerListManager* lists = PlayerListManager::Instance()) return lists->activeGameMode;
    // Opened without the main menu: the registry may still know the mode; else the default.
    const GameMode fallback = ModeManager::Instance() ? ModeManager::Instance()->activeGameMode : GameMode::Derby;
    spdlog::error("GameManager :: no PlayerListManager; playing {}", ToString(fallback));
    return fallback;
}

// --- countdown and start ---------------------------------------------------------------------------

void GameManager::StartSemaphore() {
    // A second countdown would run the HUD sequence and the label routine twice. The flag is set
    // before either is started.
    if (countdownStarted_) {
        spdlog::warn("GameManager :: countdown already running");
        return;
    }
    countdownStarted_ = true;
    CanvasManager* hud = CanvasManager::Instance();
    if (hud) hud->StartSemaphoreSequence();
    if (Minimap* map = Minimap::Instance()) map->FadeTo(1.f, 1.f);
    // The routine's code belongs to the HUD, but it is started on this object, so StopAllRoutines
    // in BeginLeaving ends it too.
    if (hud) StartRoutine(hud->TimeLabelUpdate());
}

void GameManager::TweenStartCameraToCarCamera() {
    Camera* cam = startCamera.get();
    VehicleCameraRig* rig = vehicleCameraController.get();
    TweenManager* tm = TweenManager::Get();
    const Ref<Camera> startRef = startCamera, carCamRef = vehicleCamera;
    // The callback keeps its own copies of the two references and does not use this manager. An
    // empty one is skipped by SetActive.
    auto swapCameras = [startRef, carCamRef] {
        SetActive(startRef, false);
        SetActive(carCamRef, true);
    };
    // If a camera, the rig or the tween manager is missing there is nothing to glide, so the view
    // cuts straight to the end state; otherwise the player would stay on the start camera.
    if (!cam || !rig || !tm) {
        swapCameras();
        return;
    }
    Transform* t = &cam->transform();
    // Both tweens would write the same rotation if the old one were left running.
    tm->Kill(t);  // ends the endless turn
    // Where the vehicle camera is now: the rig keeps placing it while it is switched off.
    const Transform& to = vehicleCamera ? vehicleCamera->transform() : rig->transform();
    // The end pose is read once, here: the glide heads for where the vehicle camera stood at this
    // moment, even if the rig moves during that second.
    tm->ToRotation([t] { return t->rotation(); }, [t](glm::quat q) { t->SetRotation(q); }, ToEuler(to.rotation()), 1.f,
                   RotateMode::Fast)
        .SetTarget(t);
    // Rotation and position both take 1 s, so hanging the swap on the position tween alone is
    // enough.
    tm->To<glm::vec3>([t] { return t->position(); }, [t](glm::vec3 p) { t->SetPosition(p); }, to.position(), 1.f)
        .SetTarget(t)
        .OnComplete(swapCameras);
}

void GameManager::StartGame() {
    // A second call would start a second clock routine on the same match. A finished match cannot
    // be started again either; that takes a fresh scene load.
    if (inGame || matchEnded_) {
        spdlog::warn("GameManager :: StartGame ignored ({})", inGame ? "already in game" : "the match has ended");
        return;
    }
    // Set before the mode and the clock are called, so whatever they run already sees a match in
    // progress.
    inGame = true;
    TyreEffects::marksEnabled = true;
    SetDrivingInputEnabled(playerObject.get(), true);
    if (ModeManagerBase* mode = activeGameplayModeManager.get()) mode->OnGameStarted();
    if (TimeManager* clock = TimeManager::Instance())
        StartRoutine(clock->TimeUpdate());
    else
        spdlog::error("GameManager :: no TimeManager in the scene; the match cannot end by time");
}

// --- cash -----------------------------------------------------------------------------------------

void GameManager::GiveCashToPlayer(int amount) {
    spdlog::info("Cash +{}", amount);
    CanvasManager* hud = CanvasManager::Instance();
    // A test drive logs the award but adds nothing, so currentSessionCash stays as it was and the
    // label shows the translated text instead of a sum.
    if (isTestDrive) {
        if (hud && hud->currentCashText) hud->currentCashText->text = Localization::Get().Translate("TEST DRIVE");
        return;
    }
    const int previous = currentSessionCash;
    // The factor is a bonus on top of the amount, not a replacement: with 0.25, an award of 300
    // gives a bonus of 75 and adds 375. A factor of 0 pays the plain amount.
    const int bonus = RoundToInt(activeCashMultiplier * static_cast<float>(amount));
    currentSessionCash = currentSessionCash + amount + bonus;

    TweenManager* tm = TweenManager::Get();
    if (!tm) {
        if (hud && hud->currentCashText) hud->currentCashText->text = std::to_string(currentSessionCash);
        return;
    }
    tm->Kill("cashLabel");  // the newest award carries the label from here
    // Counting starts from the full total before this award, not from where the killed tween
    // stopped. With no bonus, 100 followed quickly by 50 makes the label jump to 100 and then
    // count up to 150.
    cashShown_ = previous;
    // The setter goes through this reference and looks the label up at each step, so a missing HUD
    // or label is skipped while the count goes on.
    cashHud_ = Ref<CanvasManager>(hud);
    // Tied to this manager: the tween ends with it, so `this` never dangles.
    tm->To<int>([this] { return cashShown_; },
                [this](int v) {
                    cashShown_ = v;
                    if (CanvasManager* h = cashHud_.get())
                        if (Text* label = h->currentCashText.get()) label->text = std::to_string(v);
                },
                currentSessionCash, 0.5f)
        .SetId("cashLabel")
        .SetTarget(this);
}

// --- end of the match ------------------------------------------------------------------------------

void GameManager::EndGame(bool isWin) {
    if (matchEnded_) {
        // e.g. the car is wrecked in the second between the clock running out and the win.
        spdlog::info("GameManager :: EndGame({}) ignored, the match has already ended", isWin);
        return;
    }
    // Set before any of the calls below, so an EndGame raised from inside one of them is turned
    // away at the top.
    matchEnded_ = true;
    inGame = false;
    TyreEffects::marksEnabled = false;
    if (Minimap* map = Minimap::Instance()) map->FadeTo(0.f, 1.f);
    if (isWin) {
        Analytics::Get().DesignEvent("ZKT_ARENA_WIN", 1.f);
        StartCutscene(true);
    } else {
        Analytics::Get().DesignEvent("ZKT_ARENA_FAIL", 1.f);
        StartCutscene(false);
        // Only a loss switches the driving input off; a win leaves it as it is.
        SetDrivingInputEnabled(playerObject.get(), false);
    }
}

void GameManager::StartCutscene(bool isWin) {
    if (Minimap* map = Minimap::Instance()) map->FadeTo(0.f, 1.f);
    CanvasManager* hud = CanvasManager::Instance();
    TweenManager* tm = TweenManager::Get();
    // The win is spread out: the bar blinks at once, the cut-scene view comes at 3 s, the result
    // at 7 s and its buttons at 8 s. A loss changes the view at once, shows the result at 4 s and
    // the buttons a second later.
    if (isWin) {
        // Three yoyo loops of 1 s run to cyan, back and to cyan again, so the blinking ends just
        // as the 3 s step below changes the view.
        if (hud && hud->filledImage && tm)
            TweenColor(*tm, hud->filledImage.get(), Color::Cyan(), 1.f).SetLoops(3, LoopType::Yoyo);
        if (hud) SetActive(hud->bottomBarParticles, true);
        Invoke(
            [this] {
                ChangeToCutsceneView();
                // The HUD is looked up again rather than captured, because three seconds have
                // passed and the pointer from above may no longer hold.
                CanvasManager* h = CanvasManager::Instance();
                if (!h) return;
                h->UIConfetti();
                SetWidgetActive(h->trophyImage, true);
                SetWidgetActive(h->skullImage, false);
                if (TweenManager* t = TweenManager::Get(); t && h->trophyImage)
                    TweenColor(*t, h->trophyImage.get(), Color::Yellow(), 2.f);
                SetActive(h->bottomBarParticles, false);
            },
            3.f);
        Invoke([this] { AfterWin(); }, 7.f);
        return;
    }
    ChangeToCutsceneView();
    GameObject* player = playerObject.get();
    GlobalReferences* refs = GlobalReferences::Instance();
    if (player && refs) {
        const glm::vec3 at = player->transform().position();
        refs->MultipleObjectInstantiation(refs->explosionPrefab.get(), at, 5.f, 10, 0.5f, &player->transform());
        refs->MultipleObjectInstantiation(refs->explosionCarPrefab.get(), at, 1.5f, Random::Range(1, 3), 0.2f, nullptr);
    } else {
        spdlog::warn("GameManager :: loss cut-scene without {}", player ? "GlobalReferences" : "a player vehicle");
    }
    if (hud) {
        SetWidgetActive(hud->trophyImage, false);
        SetWidgetActive(hud->skullImage, true);
        if (tm && hud->skullImage) TweenColor(*tm, hud->skullImage.get(), Color::Red(), 2.f);
    }
    // Like the win's steps this is an invoke, so leaving during the cut-scene cancels the result
    // and no cash is paid.
    Invoke([this] { AfterDeath(); }, 4.f);
}

void GameManager::ChangeToCutsceneView() {
    if (CanvasManager* hud = CanvasManager::Instance()) hud->EnableView(hud->cutSceneView.get());
    if (VehicleCameraRig* rig = vehicleCameraController.get()) {
        rig->mode = VehicleCameraRig::Mode::LookAt;
        rig->autoFieldOfView = true;
        rig->targetRadius = 4.f;
        rig->damping = 50.f;
    }
}

void GameManager::AfterWin() { ShowResult(true); }

void GameManager::AfterDeath() { ShowResult(false); }

void GameManager::ShowResult(bool won) {
    // This must run once per match, since a second pass would pay the cash again. EndGame's flag
    // ensures it by letting only one cut-scene schedule it.
    if (AdManager* ads = AdManager::Instance()) ads->DisplayBanner();
    CanvasManager* hud = CanvasManager::Instance();
    Text* cashLabel = nullptr;
    if (hud) {
        hud->EnableView(won ? hud->gameWonView.get() : hud->gameLostView.get());
        // The buttons are switched off along with showing the view and return after one second.
        // The lost view waits in real seconds, so the time scale cannot hold its buttons back.
        if (won) {
            SetWidgetActive(hud->restartGameWonButton, false);
            SetWidgetActive(hud->returnToMainMenuGameWonButton, false);
        } else {
            SetWidgetActive(hud->restartGameLostButton, false);
            SetWidgetActive(hud->returnToMainMenuGameLostButton, false);
        }
        cashLabel = won ? hud->cashEarnedOnWon.get() : hud->cashEarnedOnLost.get();
    }
    if (won)
        Invoke([this] { ButtonsDelayedWon(); }, 1.f);
    else
        StartRoutine(ButtonsDelayedLost());

    // A test drive stops here: no payment, no cash events, and the car's body is left as it was.
    if (isTestDrive) {
        if (cashLabel) cashLabel->text = Localization::Get().Translate("TEST DRIVE");
        return;
    }
    if (cashLabel) cashLabel->text = "$" + std::to_string(currentSessionCash);
    if (ProfileManager* profile = ProfileManager::Instance())
        profile->AddCash(currentSessionCash);
    else
        spdlog::error("GameManager :: no ProfileManager; the match cash of {} cannot be paid", currentSessionCash);
    SendGAEventByCashEarned();
    SendGAEventByTotalCashEarned();
    if (GameObject* player = playerObject.get())
        if (auto* body = player->GetComponent<Rigidbody>()) body->SetIsKinematic(true);
}

void GameManager::ButtonsDelayedWon() {
    if (CanvasManager* hud = CanvasManager::Instance()) {
        SetWidgetActive(hud->restartGameWonButton, true);
        SetWidgetActive(hud->returnToMainMenuGameWonButton, true);
    }
}

Routine GameManager::ButtonsDelayedLost() {
    co_await WaitRealSeconds(1.f);
    if (CanvasManager* hud = CanvasManager::Instance()) {
        SetWidgetActive(hud->restartGameLostButton, true);
        SetWidgetActive(hud->returnToMainMenuGameLostButton, true);
    }
}

void GameManager::SendGAEventByCashEarned() {
    const int cash = currentSessionCash;
    // The bounds rise and the first one that fits wins, so the order of the tests matters: 12000
    // fails 4999 and 9999, passes 14999 and is sent as 10-15K. Exactly 5000 already belongs to
    // 5-10K.
    const char* name = cash <= 4999    ? "ZKT_ARENA_CASH_0-5K"
                       : cash <= 9999  ? "ZKT_ARENA_CASH_5-10K"
                       : cash <= 14999 ? "ZKT_ARENA_CASH_10-15K"
                       : cash <= 19999 ? "ZKT_ARENA_CASH_15-20K"
                                       : "ZKT_ARENA_CASH_20KPLUS";
    Analytics::Get().DesignEvent(name, 1.f);
}

void GameManager::SendGAEventByTotalCashEarned() {
    ProfileManager* profile = ProfileManager::Instance();
    if (!profile) return;
    const int total = profile->playerProfile.totalCashBalance;
    // Below 10000 nothing is sent. Above it the name gives the lower end of the band, so 75000 is
    // sent as 50K. The event goes out after every paid match, not just when a new band is reached.
    if (total < 10000) return;
    // The names end in one blank, as the analytics dashboards know them.
    const char* name = total <= 19999    ? "ZKT_ALLTIMECASH_10K "
                       : total <= 49999  ? "ZKT_ALLTIMECASH_20K "
                       : total <= 99999  ? "ZKT_ALLTIMECASH_50K "
                       : total <= 199999 ? "ZKT_ALLTIMECASH_100K "
                       : total <= 299999 ? "ZKT_ALLTIMECASH_200K "
                       : total <= 499999 ? "ZKT_ALLTIMECASH_300K "
                       : total <= 999999 ? "ZKT_ALLTIMECASH_500K "
                                         : "ZKT_ALLTIMECASH_1000K ";
    Analytics::Get().DesignEvent(name, 1.f);
}

// --- pause and leaving ----------------------------------------------------------------------------

void GameManager::PauseGame() {
    isPaused = true;
    // Game-time waits slow down with this scale. The map's fade counts real seconds, so it still
    // finishes during the pause.
    Time::SetTimeScale(kPausedTimeScale);
    if (Minimap* map = Minimap::Instance()) map->FadeTo(0.f, 1.f);
}

void GameManager::UnpauseGame() {
    isPaused = false;
    Time::SetTimeScale(1.f);
    if (Minimap* map = Minimap::Instance()) map->FadeTo(1.f, 1.f);
}

bool GameManager::BeginLeaving() {
    // Menu and restart share this flag, so the first choice wins and a second tap cannot start
    // another load.
    if (leaving_) {
        spdlog::info("GameManager :: already leaving the arena");
        return false;
    }
    leaving_ = true;
    // Once the player leaves, no cut-scene step, result (and payment) or clock tick follows.
    CancelAllInvokes();
    // Callers must start their LoadScene routine after this call, or it would be stopped along
    // with the rest.
    StopAllRoutines();
    return true;
}

void GameManager::LoadMainMenu() {
    if (!BeginLeaving()) return;
    // LoadScene waits in game time, so leaving from the pause at the slowed scale would stretch
    // its one second.
    Time::SetTimeScale(1.f);
    if (CanvasManager* hud = CanvasManager::Instance()) hud->FadeOut();
    // The screen's fade-out is not a tween and keeps its own time, so it plays on after this.
    if (TweenManager* tm = TweenManager::Get()) tm->KillAll();
    // This index is kept when there is no engine to ask. Otherwise the build list decides, and a
    // different index means another scene stands in for the menu.
    int index = kMainMenuBuildIndex;
    if (Engine* e = Engine::Current()) {
        const std::vector<SceneInfo>& list = e->scenes().buildList();
        index = MainMenuDestination(list);
        if (index != kMainMenuBuildIndex)
            spdlog::warn("GameManager :: the main menu scene is missing; loading {} instead",
                         list[static_cast<std::size_t>(index)].name);
    }
    StartRoutine(LoadScene(index));
}

void GameManager::RestartScene() {
    if (!BeginLeaving()) return;
    Time::SetTimeScale(1.f);
    if (CanvasManager* hud = CanvasManager::Instance()) hud->FadeOut();
    // Without an engine the index stays -1, which does no harm because LoadScene then skips the
    // load as well.
    int index = -1;
    if (Engine* e = Engine::Current()) index = e->scenes().activeScene().buildIndex();
    StartRoutine(LoadScene(index));
    if (TweenManager* tm = TweenManager::Get()) tm->KillAll();
}

Routine GameManager::LoadScene(int index) {
    // The two waits add up to 1 s: the banner goes and the interstitial is asked for at 0.2 s, and
    // the scene changes at 1 s, leaving time for the fade-out. Without an ad manager the timing is
    // the same.
    co_await WaitSeconds(0.2f);
    if (AdManager* ads = AdManager::Instance()) {
        ads->HideBanner();
        ads->DisplayInterstitial();
    }
    co_await WaitSeconds(0.8f);
    if (Engine* e = Engine::Current()) e->scenes().LoadScene(index);
}

// --- camera ---------------------------------------------------------------------------------------

void GameManager::SetCamera(Transform* target, bool followVelocity) {
    VehicleCameraRig* rig = vehicleCameraController.get();
    if (!rig) {
        spdlog::warn("GameManager :: no vehicle camera rig to point");
        return;
    }
    Transform* aim = target;
    // A null target means the player's vehicle. If there is none either, the rig is left with no
    // target.
    if (!aim && playerObject) aim = &playerObject->transform();
    rig->target = Ref<Transform>(aim);
    rig->followVelocity = followVelocity;
}

void GameManager::ApplyCameraSetting(int index) {
    VehicleCameraRig* rig = vehicleCameraController.get();
    ModeManagerBase* mode = activeGameplayModeManager.get();
    if (!rig || !mode) {
        spdlog::warn("GameManager :: camera setting {} not applied (no {})", index, rig ? "mode manager" : "rig");
        return;
    }
    float d = 0.f, h = 0.f;
    // Both offsets stay 0 for a vehicle without its own camera settings, and such a vehicle does
    // not get the extra Meteorite distance either. With an offset of 1 and a setting of 8,
    // Meteorite gives 1 + 2 + 8 = 11.
    if (GameObject* player = playerObject.get())
        if (auto* offsets = player->GetComponent<VehicleCameraSettings>()) {
            d = offsets->distanceOffset;
            h = offsets->heightOffset;
            if (ActiveMode() == GameMode::Meteorite) {
                h += 0.85f;
                d += 2.f;
            }
        }
    CameraSettings* settings = GetCamSettingsByMode(mode->thisGameMode);
    // A mode without settings or an index outside its list leaves the rig untouched. The sign is
    // tested before the cast to an unsigned size, where -1 would become a huge index.
    if (!settings || index < 0 || index >= static_cast<int>(settings->settings.size())) {
        spdlog::error("GameManager :: no camera setting {} for mode {}", index, ToString(mode->thisGameMode));
        return;
    }
    const CameraSetting& s = settings->settings[static_cast<std::size_t>(index)];
    TweenManager* tm = TweenManager::Get();
    // Without tweens the same end values are written at once.
    if (!tm) {
        rig->distance = d + s.distance;
        rig->height = h + s.height;
        rig->viewHeightRatio = s.aspectRatio;
        return;
    }
    tm->Kill(rig);  // a quick second tap glides from where the first one got to
    TweenRigValue(*tm, rig, &VehicleCameraRig::distance, d + s.distance, 0.5f);
    TweenRigValue(*tm, rig, &VehicleCameraRig::height, h + s.height, 0.5f);
    TweenRigValue(*tm, rig, &VehicleCameraRig::viewHeightRatio, s.aspectRatio, 0.5f);
}

void GameManager::ChangeCamera() {
    // The index steps through the mode's list and wraps: with three settings it goes 0, 1, 2 and
    // back to 0. With no settings the count is 0, so the index returns to 0 and ApplyCameraSetting
    // logs the failure.
    ++currentCameraSetting;
    int count = 0;
    if (ModeManagerBase* mode = activeGameplayModeManager.get())
        if (CameraSettings* settings = GetCamSettingsByMode(mode->thisGameMode))
            count = static_cast<int>(settings->settings.size());
    if (currentCameraSetting < count) {
        ApplyCameraSetting(currentCameraSetting);
    } else {
        currentCameraSetting = 0;
        ApplyCameraSetting(0);
    }
}

// --- look-ups and session counts ----------------------------------------------------------------

GameplayModes* GameManager::GetModeDataByType(GameMode gm) {
    // The first match wins. The result points into the vector itself, so it must not be kept
    // across a change to gameModes; the same holds for GetCamSettingsByMode and cameraConfig.
    for (GameplayModes& m : gameModes)
        if (m.type == gm) return &m;
    return nullptr;
}

CameraSettings* GameManager::GetCamSettingsByMode(GameMode gm) {
    for (CameraSettings& c : cameraConfig)
        if (c.gameMode == gm) return &c;
    return nullptr;
}

ModeManagerBase* GameManager::GetModeManagerByGameMode(GameMode gm) {
    // Empty references are skipped. This returns the first match, whereas the loop in Start keeps
    // the last.
    for (const Ref<ModeManagerBase>& m : allModeManagers)
        if (m && m->thisGameMode == gm) return m.get();
    return nullptr;
}

void GameManager::IncreaseSessionsCount() {
    PlayerListManager* lists = PlayerListManager::Instance();
    // An arena opened without the list manager is not counted at all, not even in the total.
    if (!lists) return;
    ProfileManager* profile = ProfileManager::Instance();
    if (!profile) {
        spdlog::error("GameManager :: no ProfileManager; this match is not counted");
        return;
    }
    // The pointer leads into the profile, so this raises the stored counter directly. The total
    // below also counts modes that have no counter of their own.
    if (int* perMode = SessionCounter(profile->playerProfile, lists->activeGameMode)) ++*perMode;
    ++profile->playerProfile.totalSessionCount;
    // Saved at the start of the match, so one that is left early still counts.
    profile->SaveProfile();
}

void GameManager::CalculateCashMultiplierForThisRound() {
    ProfileManager* profile = ProfileManager::Instance();
    if (!profile) return;
    if (!profile->activeQualitySetting) {
        spdlog::warn("GameManager :: no quality setting for this device; cash bonus factor stays {}",
                     activeCashMultiplier);
        return;
    }
    const GameMode mode = PlayerListManager::Instance() ? PlayerListManager::Instance()->activeGameMode : GameMode::None;
    const int* perMode = SessionCounter(profile->playerProfile, mode);
    // A mode without a counter is always looked up as session 1.
    const int n = perMode ? *perMode : 1;
    const std::optional<SessionCountFactor> row = profile->GetSessionFactorByCurrentSessionCount(n);
    // With no row for this count the factor keeps its present value, as it does on the other early
    // returns.
    if (!row) return;
    // The two parts are added, not multiplied: 0.1 and 0.5 give 0.6, so GiveCashToPlayer turns an
    // award of 500 into 800.
    activeCashMultiplier = profile->activeQualitySetting->cashPerSessionFactor + row->sessionMultiplier;
}

}  // namespace cy
