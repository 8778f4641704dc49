#pragma once
// Advances every live Animation and Animator once per frame, after the updates and routines.

#include "platform/core/Engine.h"
#include "platform/render/LiveList.h"

namespace cy {

class Animation;
class Animator;

class AnimationSystem : public EngineSystem {
public:
    LiveList<Animation>& animations() { return animations_; }
    LiveList<Animator>& animators() { return animators_; }
    void FrameUpdate(float scaledDt, float unscaledDt) override;

private:
    LiveList<Animation> animations_;
    LiveList<Animator> animators_;
};

}  // namespace cy
