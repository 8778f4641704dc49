/*
 * Turns three input axes into the steer, throttle, brake and handbrake values of the
 * VehiclePhysics each fixed step. The sign of the pedal against the forward speed decides whether
 * it drives or brakes.
 */
#include "platform/vehicle/VehicleDrivingInput.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/services/Input.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "platform/vehicle/VehicleRegistry.h"

namespace cy {

namespace {
// Pulling back above this speed brakes rather than reverses, m/s.
constexpr float kBrakeSpeed = 1.0f;

float Axis(const Input& input, const std::string& name) {
    const float v = input.GetAxis(name);
    // std::clamp would let a NaN through, so a non-finite reading becomes 0.
    return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}
}  // namespace

void VehicleDrivingInput::Awake() {
    VehicleRegistry::Register();
    vehicle_ = GetComponent<VehiclePhysics>();
}

void VehicleDrivingInput::FixedUpdate() {
    if (!vehicle_) vehicle_ = GetComponent<VehiclePhysics>();
    VehiclePhysics* v = vehicle_.get();
    if (!v) return;
    // An unset gate is tested first, since calling an empty std::function throws.
    if (gate && !gate()) {
        WriteZero();
        return;
    }
    const Input& input = Input::Get();
    const float steer = Axis(input, steerAxis);
    const float pedal = Axis(input, throttleAxis);
    const float speed = v->ForwardSpeed();
    v->steerInput = steer;
    // Pedal -0.6 at 8 m/s gives brake 0.6 and no throttle; at 0.5 m/s it gives throttle -0.6.
    // Rolling backwards mirrors this.
    if (pedal < 0.0f && speed > kBrakeSpeed) {
        v->throttleInput = 0.0f;
        v->brakeInput = -pedal;
    } else if (pedal > 0.0f && speed < -kBrakeSpeed) {
        v->throttleInput = 0.0f;
        v->brakeInput = pedal;
    } else {
        v->throttleInput = pedal;
        v->brakeInput = 0.0f;
    }
    float handbrake = std::max(0.0f, Axis(input, handbrakeAxis));
    if (input.GetKey(handbrakeAxis)) handbrake = 1.0f;
    v->handbrakeInput = handbrake;
}

void VehicleDrivingInput::OnDisable() { WriteZero(); }

void VehicleDrivingInput::WriteZero() {
    if (VehiclePhysics* v = vehicle_.get()) v->steerInput = v->throttleInput = v->brakeInput = v->handbrakeInput = 0.0f;
}

}  // namespace cy
