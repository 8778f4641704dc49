#pragma once
// The build of one raycast wheel, in the chassis body's frame (Y up, +Z forward, +X right).

#include <glm/glm.hpp>

namespace cy {

struct WheelSettings {
    /// Wheel centre with the suspension fully compressed, m, chassis frame. The wheel hangs
    /// down from here by up to `suspensionTravel`.
    glm::vec3 position{0.0f};
    /// Wheel radius, m.
    float radius = 0.35f;
    /// Suspension travel from fully compressed to fully extended, m.
    float suspensionTravel = 0.3f;
    /// Spring rate, N/m; the spring force is zero at full extension.
    float suspensionStiffness = 35000.0f;
    /// Damper rate, N·s/m.
    float suspensionDamping = 3000.0f;
    /// The wheel turns with the steering. Wheels that do not steer carry the handbrake.
    bool steered = false;
    /// The wheel gets a share of the drive force.
    bool driven = false;
    /// A disabled wheel (a tyre that came off, a wreck) casts no ray and never touches.
    bool enabled = true;
};

}  // namespace cy
