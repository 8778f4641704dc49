#pragma once
// Drives the player's car in headless runs the way a person would: through the named input
// axes ("Horizontal", "Vertical") that the car's driving input reads, never by touching the
// car. It aims at the nearest living opponent, backs off when it is stuck against something,
// and taps the HUD's reset button when the car has been on its side or roof for a while.
// Between matches (no match running) it holds the controls at zero.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class GameObject;
class Transform;

class Autopilot : public Component {
public:
    /// Heading error that gives full steering lock, degrees.
    float fullLockAngle = 30.f;
    /// Seconds below `stuckSpeed` with the throttle open before it backs off.
    float stuckSeconds = 1.5f;
    /// Speed under which the car counts as stopped, m/s.
    float stuckSpeed = 1.f;
    /// Seconds of reversing when stuck.
    float reverseSeconds = 1.2f;
    /// Seconds between choosing the nearest opponent again.
    float retargetSeconds = 0.5f;
    /// Seconds on the side or roof before the reset button is tapped.
    float flippedSeconds = 3.f;
    /// Axes written; the same names the car's driving input reads.
    std::string steerAxis = "Horizontal";
    std::string throttleAxis = "Vertical";

    /// What it drives at now (null: the middle of the arena).
    Ref<Transform> target;
    /// Physics steps it has driven through (one FixedUpdate each).
    long physicsSteps = 0;
    /// Times it tapped the reset button.
    int resets = 0;

    void FixedUpdate() override;
    void OnDisable() override;

    /// The nearest opponent of the active mode that is not wrecked, or null.
    static Transform* NearestLivingOpponent(const GameObject& car);

private:
    void Drive(GameObject& car, float dt);
    void WriteAxes(float steer, float throttle);

    float sinceRetarget_ = 1e9f;
    float stuckFor_ = 0.f;
    float reverseLeft_ = 0.f;
    float flippedFor_ = 0.f;
};

}  // namespace cy
