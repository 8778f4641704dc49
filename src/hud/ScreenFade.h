#pragma once
// Plays a fade each time its object is switched on: the CanvasGroup on the object (or else
// its picture or text) goes from `fromAlpha` to `toAlpha` over `duration` real seconds. The
// HUD's fade-in and fade-out panels and the confetti bursts use it. It counts its own time
// rather than running a tween, so leaving a scene (which stops every tween) cannot freeze a
// fade to black half-way.

#include "platform/core/Component.h"

namespace cy {

class ScreenFade : public Component {
public:
    float fromAlpha = 1.f;          ///< 0..1, shown as soon as the object is switched on
    float toAlpha = 0.f;            ///< 0..1, reached after `duration`
    float duration = 0.5f;          ///< real seconds; 0 or less jumps to `toAlpha`
    bool deactivateWhenDone = false;  ///< switch the object off at the end (a fade-in panel)

    /// Seconds played since the object was last switched on (real time).
    float elapsed() const { return elapsed_; }
    bool finished() const { return done_; }

    void OnEnable() override;
    void Update() override;

private:
    void Apply(float alpha);

    float elapsed_ = 0.f;
    bool done_ = false;
};

}  // namespace cy
