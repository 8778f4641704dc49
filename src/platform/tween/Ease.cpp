/*
 * Maps progress from 0 to 1 onto easing curves and converts between curves and their names.
 * EvaluateEase pins both ends and then picks a formula; the In and InOut bounces are built from
 * OutBounce by mirroring and scaling. A new curve needs a case in the switch, a row in kNames and
 * a row in the RegisterEnum list, which are kept separately.
 */
#include "platform/tween/Ease.h"

#include <array>
#include <cmath>
#include <utility>

#include "platform/core/Reflect.h"

namespace cy {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;            // overshoot of the Back curves (about 10 %)
// About 2.595; the larger factor makes up for each half of the curve being scaled down by two.
constexpr float kBackInOut = kBack * 1.525f;
// Angle per unit of 10t, so one full wave takes 0.3 of the duration.
constexpr float kElasticPeriod = 2.f * kPi / 3.f;
// Angle per unit of 20t, so one full wave takes 0.225 of the duration.
constexpr float kElasticPeriodInOut = 2.f * kPi / 4.5f;

float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.f / d) return n * t * t;
    if (t < 2.f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// The size must equal the number of rows. A larger one would pad the table with empty names, which
// ParseEase would match for an empty input.
constexpr std::array<std::pair<std::string_view, Ease>, 31> kNames{{
    {"Linear", Ease::Linear},
    {"InSine", Ease::InSine}, {"OutSine", Ease::OutSine}, {"InOutSine", Ease::InOutSine},
    {"InQuad", Ease::InQuad}, {"OutQuad", Ease::OutQuad}, {"InOutQuad", Ease::InOutQuad},
    {"InCubic", Ease::InCubic}, {"OutCubic", Ease::OutCubic}, {"InOutCubic", Ease::InOutCubic},
    {"InQuart", Ease::InQuart}, {"OutQuart", Ease::OutQuart}, {"InOutQuart", Ease::InOutQuart},
    {"InQuint", Ease::InQuint}, {"OutQuint", Ease::OutQuint}, {"InOutQuint", Ease::InOutQuint},
    {"InExpo", Ease::InExpo}, {"OutExpo", Ease::OutExpo}, {"InOutExpo", Ease::InOutExpo},
    {"InCirc", Ease::InCirc}, {"OutCirc", Ease::OutCirc}, {"InOutCirc", Ease::InOutCirc},
    {"InElastic", Ease::InElastic}, {"OutElastic", Ease::OutElastic}, {"InOutElastic", Ease::InOutElastic},
    {"InBack", Ease::InBack}, {"OutBack", Ease::OutBack}, {"InOutBack", Ease::InOutBack},
    {"InBounce", Ease::InBounce}, {"OutBounce", Ease::OutBounce}, {"InOutBounce", Ease::InOutBounce},
}};

}  // namespace

// Input outside 0 to 1 is clamped, and NaN fails the first comparison and gives 0. Results may
// leave that range in between for the Back and Elastic curves.
float EvaluateEase(Ease ease, float t) {
    // The ends are pinned so loops and sequences land exactly on their values.
    if (!(t > 0.f)) return 0.f;
    if (t >= 1.f) return 1.f;
    // Past the guards t lies strictly between 0 and 1, which keeps the square roots of the Circ
    // curves off negative numbers.
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.f - std::cos(t * kPi * 0.5f);
        case Ease::OutSine: return std::sin(t * kPi * 0.5f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.f) * 0.5f;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1.f - (1.f - t) * (1.f - t);
        // The InOut power curves run the In form at double speed and half height, then its mirror
        // image. Here t = 0.25 gives 0.125 and t = 0.75 gives 0.875; both halves meet at 0.5.
        case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : 1.f - std::pow(-2.f * t + 2.f, 2.f) * 0.5f;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1.f - std::pow(1.f - t, 3.f);
        case Ease::InOutCubic: return t < 0.5f ? 4.f * t * t * t : 1.f - std::pow(-2.f * t + 2.f, 3.f) * 0.5f;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: return 1.f - std::pow(1.f - t, 4.f);
        case Ease::InOutQuart: return t < 0.5f ? 8.f * t * t * t * t : 1.f - std::pow(-2.f * t + 2.f, 4.f) * 0.5f;
        case Ease::InQuint: return t * t * t * t * t;
        case Ease::OutQuint: return 1.f - std::pow(1.f - t, 5.f);
        case Ease::InOutQuint:
            return t < 0.5f ? 16.f * t * t * t * t * t : 1.f - std::pow(-2.f * t + 2.f, 5.f) * 0.5f;
        // Tends to 2^-10, about 0.001, near t = 0, so the pinned 0 at the start hides a tiny step.
        // OutExpo has the same step at its end.
        case Ease::InExpo: return std::pow(2.f, 10.f * t - 10.f);
        case Ease::OutExpo: return 1.f - std::pow(2.f, -10.f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.f, 20.f * t - 10.f) * 0.5f : (2.f - std::pow(2.f, -20.f * t + 10.f)) * 0.5f;
        case Ease::InCirc: return 1.f - std::sqrt(1.f - t * t);
        case Ease::OutCirc: return std::sqrt(1.f - (t - 1.f) * (t - 1.f));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.f - std::sqrt(1.f - 4.f * t * t)) * 0.5f
                            : (std::sqrt(1.f - std::pow(-2.f * t + 2.f, 2.f)) + 1.f) * 0.5f;
        case Ease::InElastic:
            // The offset 10.75 puts the sine at -1 when t = 1, so the curve arrives at exactly 1
            // at full swing.
            return -std::pow(2.f, 10.f * t - 10.f) * std::sin((t * 10.f - 10.75f) * kElasticPeriod);
        case Ease::OutElastic: return std::pow(2.f, -10.f * t) * std::sin((t * 10.f - 0.75f) * kElasticPeriod) + 1.f;
        case Ease::InOutElastic:
            // At t = 0.5 the angle is -1.125 times the period factor, a quarter turn back, so both
            // halves give 0.5 there.
            return t < 0.5f ? -(std::pow(2.f, 20.f * t - 10.f) * std::sin((20.f * t - 11.125f) * kElasticPeriodInOut)) * 0.5f
                            : std::pow(2.f, -20.f * t + 10.f) * std::sin((20.f * t - 11.125f) * kElasticPeriodInOut) * 0.5f + 1.f;
        // Negative until t is about 0.63, with its lowest point near -0.1 at t = 0.42.
        case Ease::InBack: return (kBack + 1.f) * t * t * t - kBack * t * t;
        case Ease::OutBack: {
            // Measured back from the end, this is InBack mirrored: the peak of about 1.1 comes at
            // t = 0.58.
            const float u = t - 1.f;
            return 1.f + (kBack + 1.f) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2.f * t, 2.f) * ((kBackInOut + 1.f) * 2.f * t - kBackInOut)) * 0.5f
                            : (std::pow(2.f * t - 2.f, 2.f) * ((kBackInOut + 1.f) * (t * 2.f - 2.f) + kBackInOut) + 2.f) * 0.5f;
        case Ease::InBounce: return 1.f - OutBounce(1.f - t);
        case Ease::OutBounce: return OutBounce(t);
        // Each half is a bounce at double speed and half height: t = 0.25 uses OutBounce(0.5) and
        // gives (1 - 0.765625) / 2, about 0.117.
        case Ease::InOutBounce: return t < 0.5f ? (1.f - OutBounce(1.f - 2.f * t)) * 0.5f : (1.f + OutBounce(2.f * t - 1.f)) * 0.5f;
    }
    // Reached just for a value that is none of the cases; it then moves linearly.
    return t;
}

std::string_view EaseName(Ease ease) {
    for (const auto& [name, e] : kNames)
        if (e == ease) return name;
    // Matches the linear fallback of EvaluateEase for a value not in the table.
    return "Linear";
}

// The match is exact, including case. On failure out keeps its value, so a caller can set a
// default first.
bool ParseEase(std::string_view name, Ease& out) {
    for (const auto& [n, e] : kNames)
        if (n == name) {
            out = e;
            return true;
        }
    return false;
}

namespace {
// Content can name curves ("ease": "OutBack") in component fields.
const bool registered = [] {
    // Runs while static objects are initialised; the bool exists to give the call a place to run.
    RegisterEnum<Ease>({
        {"Linear", Ease::Linear},
        {"InSine", Ease::InSine}, {"OutSine", Ease::OutSine}, {"InOutSine", Ease::InOutSine},
        {"InQuad", Ease::InQuad}, {"OutQuad", Ease::OutQuad}, {"InOutQuad", Ease::InOutQuad},
        {"InCubic", Ease::InCubic}, {"OutCubic", Ease::OutCubic}, {"InOutCubic", Ease::InOutCubic},
        {"InQuart", Ease::InQuart}, {"OutQuart", Ease::OutQuart}, {"InOutQuart", Ease::InOutQuart},
        {"InQuint", Ease::InQuint}, {"OutQuint", Ease::OutQuint}, {"InOutQuint", Ease::InOutQuint},
        {"InExpo", Ease::InExpo}, {"OutExpo", Ease::OutExpo}, {"InOutExpo", Ease::InOutExpo},
        {"InCirc", Ease::InCirc}, {"OutCirc", Ease::OutCirc}, {"InOutCirc", Ease::InOutCirc},
        {"InElastic", Ease::InElastic}, {"OutElastic", Ease::OutElastic}, {"InOutElastic", Ease::InOutElastic},
        {"InBack", Ease::InBack}, {"OutBack", Ease::OutBack}, {"InOutBack", Ease::InOutBack},
        {"InBounce", Ease::InBounce}, {"OutBounce", Ease::OutBounce}, {"InOutBounce", Ease::InOutBounce},
    });
    return true;
}();
}  // namespace

}  // namespace cy
