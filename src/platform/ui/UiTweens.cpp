/*
 * Builds widget tweens from a getter, a setter, an end value and a duration, and sets the widget
 * as the tween's target. The Tween is returned, so a caller can configure it further. Fades,
 * colours and rectangles are written straight to fields, while fill amount and slider value go
 * through the widget's setters.
 */
#include "platform/ui/UiTweens.h"

#include <algorithm>

#include "platform/tween/Tweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"

namespace cy {

// The getters and setters hold raw widget pointers: the tween targets the widget, and a
// destroyed target ends the tween before it could call them again.

Tween DOFade(CanvasGroup& group, float alpha, float duration) {
    // The lambdas copy this pointer, so they do not depend on the reference parameter, which is
    // gone once the function returns.
    CanvasGroup* g = &group;
    // Only the end value is clamped: a request for 1.5 fades to 1.
    return Tweens::To([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, std::clamp(alpha, 0.f, 1.f), duration)
        .SetTarget(g);
}

Tween DOFade(Graphic& graphic, float alpha, float duration) {
    Graphic* g = &graphic;
    return Tweens::To([g] { return g->color.a; }, [g](float a) { g->color.a = a; }, std::clamp(alpha, 0.f, 1.f),
                      duration)
        .SetTarget(g);
}

Tween DOColor(Graphic& graphic, Color to, float duration) {
    Graphic* g = &graphic;
    // Unlike the fades, the end colour is passed on unclamped.
    return Tweens::To([g] { return g->color; }, [g](Color c) { g->color = c; }, to, duration).SetTarget(g);
}

Tween DOFillAmount(Image& image, float value, float duration) {
    Image* i = &image;
    return Tweens::To([i] { return i->fillAmount(); }, [i](float v) { i->SetFillAmount(v); },
                      std::clamp(value, 0.f, 1.f), duration)
        .SetTarget(i);
}

Tween DOValue(Slider& slider, float value, float duration) {
    Slider* s = &slider;
    // The end value is not clamped here, because the range belongs to the slider.
    return Tweens::To([s] { return s->value(); }, [s](float v) { s->SetValue(v); }, value, duration).SetTarget(s);
}

Tween DOAnchorPos(RectTransform& rect, glm::vec2 to, float duration) {
    RectTransform* r = &rect;
    return Tweens::To([r] { return r->anchoredPosition; }, [r](glm::vec2 v) { r->anchoredPosition = v; }, to, duration)
        .SetTarget(r);
}

Tween DOSizeDelta(RectTransform& rect, glm::vec2 to, float duration) {
    RectTransform* r = &rect;
    return Tweens::To([r] { return r->sizeDelta; }, [r](glm::vec2 v) { r->sizeDelta = v; }, to, duration).SetTarget(r);
}

}  // namespace cy
