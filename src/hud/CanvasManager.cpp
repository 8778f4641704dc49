#include "hud/CanvasManager.h"

#include <spdlog/spdlog.h>

#include "match/GameManager.h"
#include "match/GlobalReferences.h"
#include "match/TimeManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/services/Localization.h"
#include "platform/tween/TweenManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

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

Tween FadeText(TweenManager& tm, Text* t, float to, float seconds) {
    return tm.To<float>([t] { return t->color.a; }, [t](float a) { t->color.a = a; }, to, seconds).SetTarget(t);
}

Tween ScaleTo(TweenManager& tm, Transform* tr, float to, float seconds) {
    return tm.To<glm::vec3>([tr] { return tr->localScale(); }, [tr](glm::vec3 s) { tr->SetLocalScale(s); },
                            glm::vec3(to), seconds)
        .SetTarget(tr);
}
}  // namespace

void CanvasManager::Start() {
    MiddleNotification("", Color::White(), 0.f);
    if (GameObject* f = fadeIn.get()) {
        f->SetActive(false);
        f->SetActive(true);
    }
}

// --- views and effects ----------------------------------------------------------------------

void CanvasManager::EnableView(GameObject* view) {
    TweenManager* tm = TweenManager::Get();
    for (const Ref<GameObject>& v : allViews) {
        GameObject* o = v.get();
        if (!o) continue;
        o->SetActive(false);
        if (auto* group = o->GetComponent<CanvasGroup>()) {
            if (tm) tm->Kill(group);  // a fade-in still running must not bring a hidden view back
            group->alpha = 0.f;
        }
    }
    if (!view) return;
    view->SetActive(true);
    auto* group = view->GetComponent<CanvasGroup>();
    if (!group) return;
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
    const float d = howLong * 0.25f;
    tm->Kill(t);  // the fades only; the scale tweens belong to the transform
    t->text = textToSet;
    t->color = textColor;
    FadeText(*tm, t, 0.f, 0.01f).Complete();
    FadeText(*tm, t, 1.f, 0.01f);
    Transform* tr = &t->transform();
    ScaleTo(*tm, tr, 1.25f, d);
    FadeText(*tm, t, 0.f, 0.1f).SetDelay(howLong);
    ScaleTo(*tm, tr, 1.f, d).SetDelay(howLong - 3.f * d);
}

void CanvasManager::UIConfetti() {
    if (!confettiTemplate) {
        spdlog::warn("CanvasManager :: no confetti template");
        return;
    }
    for (int i = 0; i < 10; ++i) {
        Invoke(
            [this] {
                GameObject* tmpl = confettiTemplate.get();
                if (!tmpl) return;
                const float x = static_cast<float>(Random::Range(0, Screen::width()));
                const float y = static_cast<float>(Random::Range(0, Screen::height()));
                GameObject* copy = Instantiate(*tmpl, glm::vec3(x, y, 0.f), glm::quat(1.f, 0.f, 0.f, 0.f),
                                               tmpl->transform().parent());
                if (!copy) return;
                copy->SetActive(true);
                Destroy(copy, 5.f);
            },
            static_cast<float>(i) * 0.25f);
    }
}

void CanvasManager::FadeOut() {
    if (GameObject* f = fadeOut.get()) f->SetActive(true);
}

// --- countdown ---------------------------------------------------------------------------------

void CanvasManager::StartSemaphoreSequence() {
    Invoke(
        [] {
            if (GameManager* gm = GameManager::Instance()) gm->TweenStartCameraToCarCamera();
        },
        0.3f);
    EnableSemaphore(0);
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
            if (GameManager* gm = GameManager::Instance()) gm->StartGame();
        },
        3.f);
    Invoke([this] { EnableSemaphore(-1); }, 3.5f);
}

void CanvasManager::EnableSemaphore(int index) {
    for (const Ref<Image>& light : semaphoresList)
        if (light) light->gameObject().SetActive(false);
    if (index >= 0 && index < static_cast<int>(semaphoresList.size()))
        if (Image* light = semaphoresList[static_cast<std::size_t>(index)].get()) light->gameObject().SetActive(true);
}

// --- read-outs -----------------------------------------------------------------------------------

Routine CanvasManager::TimeLabelUpdate() { return RunTimeLabel(Ref<CanvasManager>(this)); }

Routine CanvasManager::RunTimeLabel(Ref<CanvasManager> self) {
    for (;;) {
        if (!self) co_return;
        GameManager* gm = GameManager::Instance();
        if (gm && gm->inGame) {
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
    if (label && clock) label->text = clock->GetFormatedTime();
}

void CanvasManager::UpdateDamageSlider() {
    // Minimal: the health bar (slider range, picture by health ratio, percentage text) comes
    // with the damage model and the HUD work.
}

void CanvasManager::CopyStatsFromCarToSliders() {
    // Minimal: the tuning sliders are filled from the player's car with the tuning view.
}

}  // namespace cy
