#pragma once
// The player's driving input: reads the named control axes each physics step and writes the
// controls of the VehiclePhysics on the same object. Pulling back while rolling forward
// brakes (so the brake lights show it) and reverses once the car has stopped. While the
// component is off, or its gate says no, it writes zero controls.

#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class VehiclePhysics;

class VehicleDrivingInput final : public Component {
public:
    /// Steering axis, -1..1.
    std::string steerAxis = "Horizontal";
    /// Throttle (up) and brake/reverse (down) axis, -1..1.
    std::string throttleAxis = "Vertical";
    /// Handbrake axis, 0..1; the key of the same name counts as full handbrake.
    std::string handbrakeAxis = "Handbrake";
    /// Whether driving is allowed now (e.g. a match is running); none means always.
    std::function<bool()> gate;

    void Awake() override;
    void FixedUpdate() override;
    void OnDisable() override;

private:
    void WriteZero();
    Ref<VehiclePhysics> vehicle_;
};

}  // namespace cy
