#pragma once
// Tween shortcuts for widgets. Each tween targets the widget it animates, so
// Tweens::Kill(&widget) finds it and it ends by itself when the widget is destroyed.
// Durations in seconds (game time unless the tween is set to SetUpdate(true)).

#include <glm/glm.hpp>

#include "platform/math/Color.h"
#include "platform/tween/Tween.h"

namespace cy {

class CanvasGroup;
class Graphic;
class Image;
class RectTransform;
class Slider;

/// The group's alpha to `alpha` (0..1).
Tween DOFade(CanvasGroup& group, float alpha, float duration);
/// The graphic's colour alpha to `alpha` (0..1); red, green and blue stay.
Tween DOFade(Graphic& graphic, float alpha, float duration);
/// The graphic's whole colour, alpha included, to `to`.
Tween DOColor(Graphic& graphic, Color to, float duration);
/// The image's fill amount to `value` (clamped to 0..1).
Tween DOFillAmount(Image& image, float value, float duration);
/// The slider's value to `value` (clamped by the slider; listeners hear every step).
Tween DOValue(Slider& slider, float value, float duration);
/// The rectangle's anchoredPosition to `to`, canvas units.
Tween DOAnchorPos(RectTransform& rect, glm::vec2 to, float duration);
/// The rectangle's sizeDelta to `to`, canvas units.
Tween DOSizeDelta(RectTransform& rect, glm::vec2 to, float duration);

}  // namespace cy
