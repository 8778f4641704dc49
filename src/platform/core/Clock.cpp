/*
 * Measures real time between calls on the steady clock, so setting the system clock cannot produce
 * a negative frame.
 */
#include "platform/core/Clock.h"

namespace cy {

float RealClock::NextFrameSeconds(float nominalFrameSeconds) {
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        last_ = now;
        return nominalFrameSeconds;
    }
    const float dt = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    return dt;
}

}  // namespace cy
