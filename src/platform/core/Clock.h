#pragma once
// Where the frame loop gets its real time from: the wall clock for the window, a virtual
// clock for headless runs and tests so that "real seconds" are deterministic too.

#include <chrono>

namespace cy {

class Clock {
public:
    virtual ~Clock() = default;
    /// Real seconds since the previous call (the first call returns the nominal frame time).
    virtual float NextFrameSeconds(float nominalFrameSeconds) = 0;
};

/// Advances by exactly the nominal frame time on every frame.
class VirtualClock final : public Clock {
public:
    float NextFrameSeconds(float nominalFrameSeconds) override { return nominalFrameSeconds; }
};

class RealClock final : public Clock {
public:
    float NextFrameSeconds(float nominalFrameSeconds) override;

private:
    std::chrono::steady_clock::time_point last_{};
    bool started_ = false;
};

}  // namespace cy
