#pragma once
// The driver's controls of one vehicle: one copyable value that the player's input, the AI
// driver or a replay writes and only the vehicle reads.

namespace cy {

struct VehicleInputs {
    /// Steering, -1 (full left) .. 1 (full right).
    float steer = 0.0f;
    /// Throttle, -1 (full reverse) .. 1 (full forward). Against the direction of travel
    /// (above 1 m/s) it brakes instead.
    float throttle = 0.0f;
    /// Brake, 0..1.
    float brake = 0.0f;
    /// Handbrake, 0..1.
    float handbrake = 0.0f;
};

}  // namespace cy
