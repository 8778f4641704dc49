/*
 * Shows one toast card at a time on an overlay that is kept across scenes. Notification builds a
 * card straight away or, when one is already up, starts a quick fade on it that ends in
 * FinishReplacement, which removes the old card and builds the next from the latest texts.
 * CreateNotification chains a card's life as tweens: slide, rest, fade, destroy. These tweens and
 * the replacing fade share one id, which lets Update notice a card that nothing animates any more.
 */
#include "hud/GlobalCanvas.h"

#include <spdlog/spdlog.h>

#include "hud/NotificationTPL.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/services/Localization.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiTweens.h"

namespace cy {

namespace {
// Runs for its side effect during static initialisation. NotificationTPL is registered here too,
// beside the overlay that fills it in.
const bool registered = [] {
    ComponentType<NotificationTPL>("NotificationTPL")
        .Field("mainImage", &NotificationTPL::mainImage)
        .Field("topText", &NotificationTPL::topText)
        .Field("bottomText", &NotificationTPL::bottomText);
    ComponentType<GlobalCanvas>("GlobalCanvas")
        .Field("notificationVisibleTime", &GlobalCanvas::notificationVisibleTime)
        .Field("currentNotification", &GlobalCanvas::currentNotification)
        .Field("notificationPrefab", &GlobalCanvas::notificationPrefab)
        .Field("startPos", &GlobalCanvas::startPos)
        .Field("endPos", &GlobalCanvas::endPos);
    return true;
}();

// Accepts an empty reference or a card already being destroyed, so the end-of-life callback and a
// replacement may both ask for the same card's removal.
void DestroyCard(const Ref<GameObject>& card) {
    if (GameObject* c = card.get(); c && !c->isDestroying()) Destroy(c);
}
}  // namespace

GlobalCanvas* GlobalCanvas::Instance() {
    // A kept overlay that is being destroyed counts as gone, and the search takes over.
    if (GlobalCanvas* kept = instance_.get(); kept && !kept->gameObject().isDestroying()) return kept;
    return FindInstance<GlobalCanvas>();
}

void GlobalCanvas::Awake() {
    if (!ClaimPersistentInstance(this, instance_)) spdlog::info("GlobalCanvas :: an overlay exists already; this copy goes");
}

// A card marked for destruction no longer counts, so a request arriving then builds a new card at
// once instead of fading a dying one.
bool GlobalCanvas::CardOnScreen() const {
    const GameObject* card = currentNotification.get();
    return card && !card->isDestroying();
}

void GlobalCanvas::Update() {
    if (instance_.get() != this || replacing_ || !CardOnScreen()) return;
    // The slide's completion starts the tween that ends the card, under the same id. With no such
    // tween left, nothing else would remove the card.
    if (!Tweens::IsTweening(kTweenId)) {
        spdlog::info("GlobalCanvas :: the card's animations were stopped; removing it");
        DestroyCard(currentNotification);
        currentNotification = {};
    }
}

void GlobalCanvas::TestNotif() { Notification("NEW ACHIEVEMENT", "UNLOCKED!"); }

void GlobalCanvas::Notification(const std::string& text, const std::string& upperText) {
    // Stored before the replacing check, so the last request wins: with A on screen, B requested
    // and then C during A's fade, C follows A and B is not shown.
    pendingTop_ = text;
    pendingBottom_ = upperText;
    if (replacing_) return;  // the card on its way out makes room for these texts
    if (!CardOnScreen()) {
        currentNotification = Ref<GameObject>(CreateNotification(text, upperText));
        return;
    }
    replacing_ = true;
    // On a card without a CanvasGroup the tween just runs from 0 to 0; it still takes its half
    // second and leads to the swap.
    const Ref<CanvasGroup> group(currentNotification->GetComponent<CanvasGroup>());
    const Ref<GlobalCanvas> self(this);
    // Targets the overlay, not the card: the next card must come even if the old one is
    // removed by someone else while it fades.
    const Tween fade =
        Tweens::To([group] { return group ? group->alpha : 0.f; },
                   [group](float a) {
                       if (CanvasGroup* g = group.get()) g->alpha = a;
                   },
                   0.f, kReplaceFadeSeconds)
            .SetId(kTweenId)
            .SetUpdate(true)
            .SetTarget(this)
            .OnKill([self] {
                // Hooked to the kill, so the next card also comes when the fade is stopped before
                // its end.
                if (GlobalCanvas* overlay = self.get()) overlay->FinishReplacement();
            });
    // With no fade there is no callback, and replacing_ would hold back later requests, so the
    // swap happens now.
    if (!fade) FinishReplacement();
}

void GlobalCanvas::FinishReplacement() {
    if (!replacing_) return;
    // Cleared before the kill below, which covers the replacing fade's id as well: an OnKill that
    // re-enters here returns at the guard instead of building a second card.
    replacing_ = false;
    const Ref<GameObject> old = currentNotification;
    Tweens::Kill(kTweenId, true);
    DestroyCard(old);
    currentNotification = Ref<GameObject>(CreateNotification(pendingTop_, pendingBottom_));
}

GameObject* GlobalCanvas::CreateNotification(const std::string& _upperText, const std::string& _bottomText) {
    GameObject* proto = notificationPrefab.get();
    if (!proto) {
        spdlog::error("GlobalCanvas :: no notification template; '{}' is not shown", _upperText);
        // The null leaves currentNotification empty, so the next request simply tries again.
        return nullptr;
    }
    // Without startPos the card appears at the overlay's own position; without endPos it stays
    // where it appeared, but the move still runs because its completion starts the removal.
    const glm::vec3 from = startPos ? startPos->transform().position() : transform().position();
    const glm::vec3 to = endPos ? endPos->transform().position() : from;
    GameObject* card = Instantiate(*proto, from, glm::quat(1.f, 0.f, 0.f, 0.f), &transform());
    if (!card) return nullptr;
    if (NotificationTPL* tpl = card->GetComponent<NotificationTPL>()) {
        // The callers pass terms ("NEW ACHIEVEMENT"); the card shows them in the player's language.
        auto show = [](const Ref<Text>& label, const std::string& term) {
            if (Text* t = label.get()) t->text = term.empty() ? std::string() : Localization::Get().Translate(term);
        };
        show(tpl->topText, _upperText);
        show(tpl->bottomText, _bottomText);
    } else {
        spdlog::warn("GlobalCanvas :: notification template '{}' has no NotificationTPL", proto->name);
    }

    const Ref<GameObject> cardRef(card);
    // Copied now, so a later change of the field affects only cards created after it. With the
    // default of 1 s a card lasts 0.5 + 1 + 1 = 2.5 s.
    const float visible = notificationVisibleTime;
    DOMove(card->transform(), to, kSlideSeconds)
        .SetId(kTweenId)
        .SetUpdate(true)
        .OnComplete([cardRef, visible] {
            GameObject* c = cardRef.get();
            if (!c) return;
            auto done = [cardRef] {
                Tweens::Kill(kTweenId, false);
                DestroyCard(cardRef);
            };
            // Without a CanvasGroup there is nothing to fade, so the card stays fully visible and
            // goes after the same wait, 1 + 1 = 2 s by default.
            if (CanvasGroup* g = c->GetComponent<CanvasGroup>())
                DOFade(*g, 0.f, kFadeSeconds).SetDelay(visible).SetId(kTweenId).SetUpdate(true).OnComplete(done);
            else
                Tweens::DelayedCall(visible + kFadeSeconds, done).SetId(kTweenId).SetUpdate(true).SetTarget(c);
        });
    return card;
}

}  // namespace cy
