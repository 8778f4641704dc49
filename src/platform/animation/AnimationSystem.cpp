/*
 * Moves animators on first and animations second, each by scaled or unscaled time as its own flag
 * asks, and compacts both lists afterwards.
 */
#include "platform/animation/AnimationSystem.h"

#include "platform/animation/Animation.h"
#include "platform/animation/Animator.h"

namespace cy {

void AnimationSystem::FrameUpdate(float scaledDt, float unscaledDt) {
    animators_.ForEach([=](Animator& a) { a.Advance(a.useUnscaledTime ? unscaledDt : scaledDt); });
    animations_.ForEach([=](Animation& a) { a.Advance(a.useUnscaledTime ? unscaledDt : scaledDt); });
    animators_.Compact();
    animations_.Compact();
}

}  // namespace cy
