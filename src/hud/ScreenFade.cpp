/*
 * Switching the object on rewinds the fade and writes its first alpha in the same call, so the old
 * value is not carried over. Each update then writes a linear blend until the end value is
 * reached, after which updates do nothing.
 */
#include "hud/ScreenFade.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<ScreenFade>("ScreenFade")
        .Field("fromAlpha", &ScreenFade::fromAlpha)
        .Field("toAlpha", &ScreenFade::toAlpha)
        .Field("duration", &ScreenFade::duration)
        .Field("deactivateWhenDone", &ScreenFade::deactivateWhenDone);
    return true;
}();
}  // namespace

void ScreenFade::OnEnable() {
    elapsed_ = 0.f;
    done_ = false;
    Apply(duration > 0.f ? fromAlpha : toAlpha);
}

void ScreenFade::Update() {
    if (done_) return;
    elapsed_ += Time::unscaledDeltaTime();
    const float t = duration > 0.f ? std::min(elapsed_ / duration, 1.f) : 1.f;
    // From 1 to 0 over 0.5 s, 0.125 s played gives t = 0.25 and alpha 0.75.
    Apply(fromAlpha + (toAlpha - fromAlpha) * t);
    if (t < 1.f) return;
    done_ = true;
    if (deactivateWhenDone) gameObject().SetActive(false);
}

void ScreenFade::Apply(float alpha) {
    alpha = std::clamp(alpha, 0.f, 1.f);
    // A CanvasGroup wins over a graphic; with neither, the fade still runs its time and finishes.
    if (auto* group = GetComponent<CanvasGroup>()) {
        group->alpha = alpha;
    } else if (auto* graphic = GetComponent<Graphic>()) {
        graphic->color.a = alpha;
    }
}

}  // namespace cy
