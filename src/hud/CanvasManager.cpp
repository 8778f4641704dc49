/*
 * Drives the match HUD: it switches between full-screen views, runs the start countdown, refreshes
 * the read-outs and turns button taps into calls on the game manager. Start binds the buttons to
 * member handlers, and Update refreshes the speed and maps keys onto the same buttons, so keyboard
 * and touch share one path. The views are exclusive and pass through EnableView. Match state such
 * as the pause, the picked controls and the player object lives in GameManager, which is looked up
 * when needed and may be absent. Delays and fades run on timers, tweens and routines, so a handler
 * returns before its effects have finished.
 */
#include "hud/CanvasManager.h"

#include <cmath>

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include "data/ProfileManager.h"
#include "hud/Minimap.h"
#include "match/GameManager.h"
#include "match/GlobalReferences.h"
#include "match/ModeManagerBase.h"
#include "match/TimeManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/services/Input.h"
#include "platform/services/Localization.h"
#include "platform/tween/TweenManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiTweens.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "services/AdManager.h"
#include "vehicle/DamageManager.h"
#include "vehicle/PlayerCarManager.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<CanvasManager>("CanvasManager")
        .Field("confettiTemplate", &CanvasManager::confettiTemplate)
        .Field("bottomBarParticles", &CanvasManager::bottomBarParticles)
        .Field("fadeOut", &CanvasManager::fadeOut)
        .Field("fadeIn", &CanvasManager::fadeIn)
        .Field("allViews", &CanvasManager::allViews)
        .Field("startingView", &CanvasManager::startingView)
        .Field("playSteeringWheelButton", &CanvasManager::playSteeringWheelButton)
        .Field("playArrowsButton", &CanvasManager::playArrowsButton)
        .Field("playButton", &CanvasManager::playButton)
        .Field("gameplayView", &CanvasManager::gameplayView)
        .Field("changeCameraButton", &CanvasManager::changeCameraButton)
        .Field("pauseButton", &CanvasManager::pauseButton)
        .Field("resetButton", &CanvasManager::resetButton)
        .Field("percentOfHpLeftText", &CanvasManager::percentOfHpLeftText)
        .Field("currentDamageSlider", &CanvasManager::currentDamageSlider)
        .Field("currentDamageLineImage", &CanvasManager::currentDamageLineImage)
        .Field("filledImage", &CanvasManager::filledImage)
        .Field("filledImageText", &CanvasManager::filledImageText)
        .Field("speedText", &CanvasManager::speedText)
        .Field("arrowLeftButton", &CanvasManager::arrowLeftButton)
        .Field("arrowRightButton", &CanvasManager::arrowRightButton)
        .Field("steeringWheel", &CanvasManager::steeringWheel)
        .Field("timeLeftText", &CanvasManager::timeLeftText)
        .Field("middleNotificationText", &CanvasManager::middleNotificationText)
        .Field("currentCashText", &CanvasManager::currentCashText)
        .Field("semaphoresList", &CanvasManager::semaphoresList)
        .Field("filledNitroImage", &CanvasManager::filledNitroImage)
        .Field("filledNitroParent", &CanvasManager::filledNitroParent)
        .Field("nitroButtonParent", &CanvasManager::nitroButtonParent)
        .Field("nitroImageInsideFillBar", &CanvasManager::nitroImageInsideFillBar)
        .Field("bulletImageInsideFillBar", &CanvasManager::bulletImageInsideFillBar)
        .Field("shootButtonParent", &CanvasManager::shootButtonParent)
        .Field("blueColorBoost", &CanvasManager::blueColorBoost)
        .Field("purpleColorBoost", &CanvasManager::purpleColorBoost)
        .Field("redColorBoost", &CanvasManager::redColorBoost)
        .Field("pauseView", &CanvasManager::pauseView)
        .Field("resumeButton", &CanvasManager::resumeButton)
        .Field("returnToMainMenuButton", &CanvasManager::returnToMainMenuButton)
        .Field("gameWonView", &CanvasManager::gameWonView)
        .Field("restartGameWonButton", &CanvasManager::restartGameWonButton)
        .Field("returnToMainMenuGameWonButton", &CanvasManager::returnToMainMenuGameWonButton)
        .Field("cashEarnedOnWon", &CanvasManager::cashEarnedOnWon)
        .Field("gameLostView", &CanvasManager::gameLostView)
        .Field("restartGameLostButton", &CanvasManager::restartGameLostButton)
        .Field("returnToMainMenuGameLostButton", &CanvasManager::returnToMainMenuGameLostButton)
        .Field("cashEarnedOnLost", &CanvasManager::cashEarnedOnLost)
        .Field("cutSceneView", &CanvasManager::cutSceneView)
        .Field("trophyImage", &CanvasManager::trophyImage)
        .Field("skullImage", &CanvasManager::skullImage)
        .Field("configModeButtonObj", &CanvasManager::configModeButtonObj);
    return true;
}();

// The text is the tween's target, so Kill on the text stops its fades but leaves the scale tweens
// running, as those are filed under the transform.
Tween FadeText(TweenManager& tm, Text* t, float to, float seconds) {
    return tm.To<float>([t] { return t->color.a; }, [t](float a) { t->color.a = a; }, to, seconds).SetTarget(t);
}

Tween ScaleTo(TweenManager& tm, Transform* tr, float to, float seconds) {
    return tm.To<glm::vec3>([tr] { return tr->localScale(); }, [tr](glm::vec3 s) { tr->SetLocalScale(s); },
                            glm::vec3(to), seconds)
        .SetTarget(tr);
}

/// The clip of the menu's button tap, played through the scene's 2D source.
constexpr const char* kButtonTapClip = "ButtonTap";
/// Seconds the pause view's buttons stay away (real time).
constexpr float kPauseButtonsDelay = 1.f;
/// Seconds the minimap takes to fade at pause and resume (real time).
constexpr float kMinimapFadeSeconds = 1.f;
/// Seconds the health bar glides to a new value (game time).
constexpr float kHealthGlideSeconds = 0.35f;

// Switches the widget's whole object, not just the component; an empty handle does nothing.
template <class W> void SetWidgetActive(const Ref<W>& widget, bool on) {
    if (W* w = widget.get()) w->gameObject().SetActive(on);
}

void SetObjectActive(const Ref<GameObject>& object, bool on) {
    if (GameObject* o = object.get()) o->SetActive(on);
}
}  // namespace

void CanvasManager::Start() {
    // Clears whatever text the scene was saved with, using a duration of zero.
    MiddleNotification("", Color::White(), 0.f);
    BindButtons();
    if (GameObject* f = fadeIn.get()) {
        // Switching off first makes the next call a real activation even if the scene left the
        // object active.
        f->SetActive(false);
        f->SetActive(true);
    }
}

void CanvasManager::Update() {
    UpdateSpeedometer();
    HandleButtonKeys();
}

void CanvasManager::BindButtons() {
    // The listeners hold a weak handle: a button that outlives the HUD calls nothing.
    const Ref<CanvasManager> self(this);
    // Unassigned buttons are skipped, so a scene may leave some out. The handler is kept as a
    // member pointer and called through the weak handle at the time of the click.
    auto bind = [&self](const Ref<Button>& button, void (CanvasManager::*handler)()) {
        if (Button* b = button.get())
            b->onClick.AddListener([self, handler] {
                if (CanvasManager* hud = self.get()) (hud->*handler)();
            });
    };
    bind(playSteeringWheelButton, &CanvasManager::OnPlaySteeringWheelClicked);
    bind(playArrowsButton, &CanvasManager::OnPlayArrowsClicked);
    bind(playButton, &CanvasManager::OnPlayButtonClicked);
    bind(changeCameraButton, &CanvasManager::OnChangeCameraButtonClicked);
    bind(pauseButton, &CanvasManager::OnPauseButtonClicked);
    bind(resetButton, &CanvasManager::OnResetButtonClicked);
    bind(resumeButton, &CanvasManager::OnResumeButtonClicked);
    bind(returnToMainMenuButton, &CanvasManager::OnReturnToMainMenuClicked);
    bind(restartGameWonButton, &CanvasManager::OnRestartGameWonButton);
    bind(returnToMainMenuGameWonButton, &CanvasManager::OnReturnToMenuGameWon);
    bind(restartGameLostButton, &CanvasManager::OnRestartGameLostButton);
    bind(returnToMainMenuGameLostButton, &CanvasManager::OnReturnToMenuGameLost);
}

void CanvasManager::PlayTapSound() {
    // The menu's sound player takes this over once it exists; until then the scene's 2D
    // source plays the same clip.
    if (GlobalReferences* refs = GlobalReferences::Instance()) refs->PlayOneShotAudio(AudioClipRef(kButtonTapClip));
}

// --- views and effects ----------------------------------------------------------------------

void CanvasManager::EnableView(GameObject* view) {
    // May be null, in which case views still switch but without a fade.
    TweenManager* tm = TweenManager::Get();
    for (const Ref<GameObject>& v : allViews) {
        GameObject* o = v.get();
        if (!o) continue;
        // The requested view is hidden along with the others when it is listed, which makes its
        // fade start from alpha 0. A view missing from allViews would not be hidden by later
        // calls.
        o->SetActive(false);
        if (auto* group = o->GetComponent<CanvasGroup>()) {
            if (tm) tm->Kill(group);  // a fade-in still running must not bring a hidden view back
            group->alpha = 0.f;
        }
    }
    // Passing null is a way to hide the listed views and show nothing.
    if (!view) return;
    view->SetActive(true);
    auto* group = view->GetComponent<CanvasGroup>();
    if (!group) return;
    // The loop may have left alpha at 0, so without tweens it has to be raised here or the view
    // would stay invisible.
    if (!tm) {
        group->alpha = 1.f;
        return;
    }
    // Real time: views also change while the game is slowed down by the pause.
    tm->To<float>([group] { return group->alpha; }, [group](float a) { group->alpha = a; }, 1.f, kViewFadeSeconds)
        .SetTarget(group)
        .SetUpdate(true);
}

void CanvasManager::MiddleNotification(const std::string& textToSet, Color textColor, float howLong) {
    Text* t = middleNotificationText.get();
    if (!t) return;
    TweenManager* tm = TweenManager::Get();
    if (!tm) {
        t->text = textToSet;
        t->color = textColor;
        return;
    }
    // A quarter of the duration paces the pulse. With howLong 1, d is 0.25: the text grows to 1.25
    // until 0.25 s, shrinks back from 0.25 s to 0.5 s, stands still until 1 s and then fades
    // within 0.1 s.
    const float d = howLong * 0.25f;
    tm->Kill(t);  // the fades only; the scale tweens belong to the transform
    t->text = textToSet;
    t->color = textColor;
    // Completed on the spot, so the fade-in that follows starts from a transparent text.
    FadeText(*tm, t, 0.f, 0.01f).Complete();
    FadeText(*tm, t, 1.f, 0.01f);
    Transform* tr = &t->transform();
    ScaleTo(*tm, tr, 1.25f, d);
    FadeText(*tm, t, 0.f, 0.1f).SetDelay(howLong);
    // howLong - 3d equals d, so the shrink begins just as the growth ends.
    ScaleTo(*tm, tr, 1.f, d).SetDelay(howLong - 3.f * d);
}

void CanvasManager::UIConfetti() {
    if (!confettiTemplate) {
        spdlog::warn("CanvasManager :: no confetti template");
        return;
    }
    // Ten copies start a quarter second apart, at 0 to 2.25 s, and live 5 s each, so the last is
    // gone about 7.25 s after the call.
    for (int i = 0; i < 10; ++i) {
        Invoke(
            [this] {
                GameObject* tmpl = confettiTemplate.get();
                // Checked again because the template may have been destroyed between the call and
                // this timer.
                if (!tmpl) return;
                const float x = static_cast<float>(Random::Range(0, Screen::width()));
                const float y = static_cast<float>(Random::Range(0, Screen::height()));
                GameObject* copy = Instantiate(*tmpl, glm::vec3(x, y, 0.f), glm::quat(1.f, 0.f, 0.f, 0.f),
                                               tmpl->transform().parent());
                if (!copy) return;
                // Needed when the template itself is kept inactive in the scene.
                copy->SetActive(true);
                Destroy(copy, 5.f);
            },
            static_cast<float>(i) * 0.25f);
    }
}

void CanvasManager::FadeOut() {
    if (GameObject* f = fadeOut.get()) f->SetActive(true);
}

// --- start of a match ------------------------------------------------------------------------

void CanvasManager::OnPlaySteeringWheelClicked() {
    spdlog::info("Controls :: Steering wheel selected");
    StartWithControls(false);
}

void CanvasManager::OnPlayArrowsClicked() {
    spdlog::info("Controls :: Arrows selected");
    StartWithControls(true);
}

void CanvasManager::OnPlayButtonClicked() {
    // The plain play button means arrow controls; the tap sound is added here because the arrows
    // handler plays none.
    OnPlayArrowsClicked();
    PlayTapSound();
}

void CanvasManager::StartWithControls(bool arrows) {
    GameManager* gm = GameManager::Instance();
    // The starting view offers three play buttons: only the first tap counts.
    if (gm && gm->pickedControls) {
        spdlog::info("Controls :: already picked; tap ignored");
        return;
    }
    // Recorded before anything else changes, so a further tap on a play button is turned away
    // above.
    if (gm) gm->pickedControls = true;
    EnableView(gameplayView.get());
    EnableControls(arrows);
    // Comes last, when the gameplay view and the chosen controls are in place. Without a game
    // manager the view still changes but no start sequence is requested.
    if (gm) gm->StartSemaphore();
}

void CanvasManager::EnableControls(bool arrows) {
    // Arrows and steering wheel exclude each other, so both groups are set on each call.
    SetObjectActive(arrowLeftButton, arrows);
    SetObjectActive(arrowRightButton, arrows);
    SetObjectActive(steeringWheel, !arrows);
}

void CanvasManager::StartSemaphoreSequence() {
    Invoke(
        [] {
            if (GameManager* gm = GameManager::Instance()) gm->TweenStartCameraToCarCamera();
        },
        0.3f);
    // Light 0 comes on at once. The timers then follow from the moment of this call: camera move
    // at 0.3 s, READY with light 1 at 1 s, STEADY with light 2 at 2 s, GO! with light 3 at 3 s,
    // and dark at 3.5 s.
    EnableSemaphore(0);
    // The timers below copy this lambda, since the local one is gone by the time they fire. The
    // term is translated when it is shown, not when the sequence is set up.
    auto step = [this](const char* term, Color colour, int light, bool last) {
        MiddleNotification(Localization::Get().Translate(term), colour, 1.f);
        EnableSemaphore(light);
        if (GlobalReferences* refs = GlobalReferences::Instance())
            refs->PlayOneShotAudio(last ? refs->countdownDoneAC : refs->countdown1AC);
    };
    Invoke([step] { step("READY", Color::Red(), 1, false); }, 1.f);
    Invoke([step] { step("STEADY", Color::Yellow(), 2, false); }, 2.f);
    Invoke(
        [step] {
            step("GO!", Color::Green(), 3, true);
            // Play begins in the same callback that shows GO!, so the text and the start cannot
            // drift apart.
            if (GameManager* gm = GameManager::Instance()) gm->StartGame();
        },
        3.f);
    // An index of -1 matches no light and leaves them dark.
    Invoke([this] { EnableSemaphore(-1); }, 3.5f);
}

void CanvasManager::EnableSemaphore(int index) {
    // All lights go out before one is lit, so at most one shows. An index past the end of the list
    // lights none.
    for (const Ref<Image>& light : semaphoresList)
        if (light) light->gameObject().SetActive(false);
    if (index >= 0 && index < static_cast<int>(semaphoresList.size()))
        if (Image* light = semaphoresList[static_cast<std::size_t>(index)].get()) light->gameObject().SetActive(true);
}

// --- read-outs -----------------------------------------------------------------------------------

Routine CanvasManager::TimeLabelUpdate() { return RunTimeLabel(Ref<CanvasManager>(this)); }

Routine CanvasManager::RunTimeLabel(Ref<CanvasManager> self) {
    // Has two paces: one write a second during play, and a check at each physics step otherwise,
    // so the label starts soon after the match does. The handle is a parameter and therefore lives
    // in the coroutine's frame; it is tested again after a wait because the HUD may have gone
    // meanwhile.
    for (;;) {
        if (!self) co_return;
        GameManager* gm = GameManager::Instance();
        if (gm && gm->inGame) {
            // The clock ticks on real time and may tick later in this same frame: write at
            // the frame's end so the label never shows the second before.
            co_await WaitEndOfFrame();
            if (!self) co_return;
            self->UpdateTimeLeftLabel();
            co_await WaitSeconds(1.f);
        } else {
            co_await WaitPhysicsStep();
        }
    }
}

void CanvasManager::UpdateTimeLeftLabel() {
    Text* label = timeLeftText.get();
    TimeManager* clock = TimeManager::Instance();
    // The old text stays if either the label or the clock is missing.
    if (label && clock) label->text = clock->GetFormatedTime();
}

void CanvasManager::UpdateSpeedometer() {
    Text* label = speedText.get();
    GameManager* gm = GameManager::Instance();
    GameObject* player = gm ? gm->playerObject.get() : nullptr;
    const VehiclePhysics* vehicle = player ? player->GetComponent<VehiclePhysics>() : nullptr;
    if (!label || !vehicle) return;
    // The factor 3.6 turns metres per second into km/h. The sign is dropped and the fraction cut:
    // reversing at -10.5 m/s is 37.8 km/h and shows 37.
    const int kmh = static_cast<int>(std::floor(std::abs(vehicle->ForwardSpeed() * 3.6f)));
    // Skips rewriting an unchanged number. The test for an empty label lets the first reading
    // through even when it equals shownSpeed_.
    if (kmh == shownSpeed_ && !label->text.empty()) return;
    shownSpeed_ = kmh;
    label->text = std::to_string(kmh);
}

void CanvasManager::UpdateDamageSlider() {
    Slider* slider = currentDamageSlider.get();
    GameManager* gm = GameManager::Instance();
    GameObject* player = gm ? gm->playerObject.get() : nullptr;
    PlayerCarManager* car = player ? player->GetComponent<PlayerCarManager>() : nullptr;
    // A missing player object counts as no car manager here, so it hides the bar as well.
    if (gm && !car) {
        // War machines carry no car manager and show no health bar.
        if (slider)
            if (Transform* bar = slider->transform().parent()) bar->gameObject().SetActive(false);
        return;
    }
    float max = 0.f, cur = 0.f;
    if (car) {
        // The reference held by the car manager comes first; the component on the player object is
        // the fallback.
        DamageManager* damage = car->damageManager ? car->damageManager.get() : player->GetComponent<DamageManager>();
        if (damage) {
            max = damage->maxDamage;
            cur = damage->currentDamage;
        }
    }
    // Written as a negated comparison so that a NaN maximum is caught too, which max <= 0 would
    // let through.
    if (!(max > 0.f)) {
        // Nothing to measure against (no match, no damage model): leave the bar as it is
        // rather than show a percentage of nothing.
        spdlog::warn("CanvasManager :: no maximum damage to show on the health bar");
        return;
    }
    if (!slider) return;
    // The range is set before the value, so the new value is placed on the current car's scale.
    slider->SetMinValue(0.f);
    slider->SetMaxValue(max);

    // Share of health left, which picks the colour. With a maximum of 200, damage 50 gives 0.75
    // and green; damage 100 gives exactly 0.5 and is already yellow; damage 150 gives 0.25, still
    // yellow; damage 160 gives 0.2 and red.
    const float ratio = 1.f - cur / max;
    if (Image* fill = currentDamageLineImage.get())
        if (const GlobalReferences* refs = GlobalReferences::Instance()) {
            if (ratio > 0.5f)
                fill->sprite = refs->greenBarSprite;
            else if (ratio >= 0.25f)
                fill->sprite = refs->yellowBarSprite;
            else
                fill->sprite = refs->redBarSprite;
        }

    if (TweenManager* tm = TweenManager::Get()) tm->Kill(slider);  // the latest value wins
    const float left = max - cur;
    // Damage beyond the maximum would put the value below the slider's minimum, so the bar is
    // emptied at once without a glide.
    if (left < 0.f) {
        slider->SetValue(0.f);
        return;
    }
    // The slider carries remaining health, not damage: 50 of 200 glides to 150 and the label reads
    // 75.0%.
    DOValue(*slider, left, kHealthGlideSeconds);
    if (Text* percent = percentOfHpLeftText.get()) percent->text = fmt::format("{:.1f}%", ratio * 100.f);
}

void CanvasManager::CopyStatsFromCarToSliders() {
    // Minimal: the tuning sliders are filled from the player's car with the tuning view.
}

// --- buttons --------------------------------------------------------------------------------------

void CanvasManager::HandleButtonKeys() {
    const GameManager* gm = GameManager::Instance();
    // Keys count only during a running match and not once the scene is being left.
    if (!gm || !gm->inGame || gm->isLeaving()) return;
    const Input& input = Input::Get();
    // Through Tap, as a finger would: a hidden button (the resume button in the pause's first
    // second, the gameplay buttons while paused) ignores its key.
    auto tap = [](const Ref<Button>& button) {
        if (Button* b = button.get()) b->Tap();
    };
    // One key serves both ways. The button is chosen before the tap changes isPaused, so a single
    // press cannot pause and resume at once.
    if (input.GetKeyDown(kPauseKey)) tap(gm->isPaused ? resumeButton : pauseButton);
    if (input.GetKeyDown(kCameraKey)) tap(changeCameraButton);
    if (input.GetKeyDown(kResetKey)) tap(resetButton);
}

void CanvasManager::OnChangeCameraButtonClicked() {
    spdlog::info("ChageCameraButton clicked");
    if (GameManager* gm = GameManager::Instance()) gm->ChangeCamera();
    PlayTapSound();
}

void CanvasManager::OnResetButtonClicked() {
    spdlog::info("ResetButton clicked");
    // Resetting depends on the mode, so the request goes to the active mode manager and is dropped
    // when there is none.
    if (GameManager* gm = GameManager::Instance())
        if (ModeManagerBase* mode = gm->activeGameplayModeManager.get()) mode->ResetPlayer();
    PlayTapSound();
}

void CanvasManager::OnPauseButtonClicked() {
    // The advertising facade's banner request replaces any banner already there.
    if (AdManager* ads = AdManager::Instance()) ads->DisplayBanner();
    spdlog::info("PauseButton clicked");
    // Hidden before the pause view appears, so neither button is seen or can be tapped until
    // PauseButtonsDelay brings them back.
    SetWidgetActive(returnToMainMenuButton, false);
    SetWidgetActive(resumeButton, false);
    EnableView(pauseView.get());
    // Slows the game after the view was requested; the view's fade is unaffected because it runs
    // on real time.
    if (GameManager* gm = GameManager::Instance()) gm->PauseGame();
    PlayTapSound();
    if (Minimap* map = Minimap::Instance()) map->FadeTo(0.f, kMinimapFadeSeconds);
    // Without this routine the pause view would keep both buttons hidden, leaving no way to resume
    // from it.
    StartRoutine(PauseButtonsDelay());
}

Routine CanvasManager::PauseButtonsDelay() {
    // Real time: the game runs at a thousandth of its speed while paused.
    co_await WaitRealSeconds(kPauseButtonsDelay);
    SetWidgetActive(returnToMainMenuButton, true);
    SetWidgetActive(resumeButton, true);
}

void CanvasManager::OnResumeButtonClicked() {
    // Withdraws the banner that the pause requested, provided one is actually showing.
    if (AdManager* ads = AdManager::Instance())
        if (ads->bannerShown()) ads->HideBanner();
    spdlog::info("OnResumeButtonClicked");
    // Undoes the pause step by step: the gameplay view returns, the game speed is restored and the
    // minimap fades back to full.
    EnableView(gameplayView.get());
    if (GameManager* gm = GameManager::Instance()) gm->UnpauseGame();
    PlayTapSound();
    if (Minimap* map = Minimap::Instance()) map->FadeTo(1.f, kMinimapFadeSeconds);
}

void CanvasManager::OnReturnToMainMenuClicked() {
    spdlog::info("OnReturnToMainMenuClicked");
    GameManager* gm = GameManager::Instance();
    // Pays once: a second tap while the fade to black runs must not pay again.
    if (gm && !gm->isLeaving() && !paidOnLeaving_) {
        // Set before the payment and kept separately from isLeaving, so paying once does not
        // depend on when the game manager starts to leave.
        paidOnLeaving_ = true;
        // A test drive earns nothing and sends no cash events, yet still goes on to the menu
        // below.
        if (gm->isTestDrive) {
            spdlog::info("CanvasManager :: test drive; nothing to pay");
        } else if (ProfileManager* profile = ProfileManager::Instance()) {
            // AddCash also saves the profile, so the save is attempted before the menu is
            // requested.
            profile->AddCash(gm->currentSessionCash);
            gm->SendGAEventByCashEarned();
            gm->SendGAEventByTotalCashEarned();
        } else {
            spdlog::error("CanvasManager :: no ProfileManager; the match cash of {} cannot be paid",
                          gm->currentSessionCash);
        }
        // Reached from all three branches, so a payment that could not be made does not trap the
        // player in the match.
        gm->LoadMainMenu();
    }
    // Outside the check, so even an ignored tap is heard.
    PlayTapSound();
}

void CanvasManager::OnRestartGameWonButton() {
    // Restarts without touching the cash; no payment is made in this handler.
    if (GameManager* gm = GameManager::Instance()) gm->RestartScene();
    PlayTapSound();
}

void CanvasManager::OnReturnToMenuGameWon() {
    // Unlike the pause view's return button, this one neither pays nor sends cash events; it just
    // requests the menu.
    if (GameManager* gm = GameManager::Instance()) gm->LoadMainMenu();
    PlayTapSound();
}

void CanvasManager::OnRestartGameLostButton() {
    if (GameManager* gm = GameManager::Instance()) gm->RestartScene();
    PlayTapSound();
}

void CanvasManager::OnReturnToMenuGameLost() {
    // Pays nothing either, as on the won view.
    if (GameManager* gm = GameManager::Instance()) gm->LoadMainMenu();
    PlayTapSound();
}

}  // namespace cy
