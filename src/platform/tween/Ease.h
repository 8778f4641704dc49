#pragma once
// Easing curves: map a tween's normalised time (0 at its start, 1 at its end) to the share
// of the change applied. Every curve gives exactly 0 at 0 and exactly 1 at 1; Back and
// Elastic overshoot in between.

#include <string_view>

namespace cy {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};

/// Value tweens start with this curve unless told otherwise.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

/// Eased share of the change at normalised time `t` (clamped to [0, 1]).
float EvaluateEase(Ease ease, float t);

/// The curve's name as content files write it ("OutQuad").
std::string_view EaseName(Ease ease);
/// Reads a curve name; false (and `out` unchanged) for an unknown name.
bool ParseEase(std::string_view name, Ease& out);

}  // namespace cy
