#pragma once
// What one raycast wheel did in the last physics step, for effects and sound, and where it
// is drawn.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

class btCollisionObject;

namespace cy {

struct WheelState {
    /// The wheel touches something.
    bool contact = false;
    /// The wheel is locked by the brakes while the car moves.
    bool locked = false;
    /// Suspension compression, 0 (fully extended) to 1 (fully compressed).
    float compression = 0.0f;
    /// Suspension force along the contact normal, N (0 in the air).
    float load = 0.0f;
    /// Sliding speed of the tyre along its rolling direction (wheel spin or lock), m/s, >= 0.
    float forwardSlip = 0.0f;
    /// Sliding speed of the tyre sideways that its grip could not stop, m/s, >= 0.
    float sideSlip = 0.0f;
    /// Combined sliding speed, m/s (the length of the two above).
    float slip = 0.0f;
    /// Drive force the wheel was given, N, signed along its rolling direction.
    float driveForce = 0.0f;
    /// Steering angle of the wheel, degrees (positive = to the right).
    float steerAngle = 0.0f;
    /// Spin angle of the wheel about its axle, radians in [0, 2π).
    float spinAngle = 0.0f;
    /// Contact point and normal on what the wheel touches, world.
    glm::vec3 contactPoint{0.0f};
    glm::vec3 contactNormal{0.0f, 1.0f, 0.0f};
    /// What the wheel touches; null in the air.
    const btCollisionObject* ground = nullptr;
};

/// Where a wheel is drawn: its centre and orientation (steering and spin included), world.
struct WheelPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace cy
