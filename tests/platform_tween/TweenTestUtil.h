#pragma once
// Drives a tween manager with fixed steps. 1/64 s is exact in binary, so whole and half
// seconds land exactly on loop ends.

#include "platform/core/Object.h"
#include "platform/tween/TweenManager.h"

namespace cytest {

inline constexpr float kStep = 1.f / 64.f;

/// Advances `seconds` of game time in steps of `step`; real time runs 1/timeScale faster.
inline void RunFor(cy::TweenManager& m, float seconds, float step = kStep, float timeScale = 1.f) {
    const int n = static_cast<int>(seconds / step + 0.5f);
    for (int i = 0; i < n; ++i) m.Update(step * timeScale, step);
}

/// A plain object to target tweens at (destroy it with delete).
struct Thing : cy::Object {};

}  // namespace cytest
