#pragma once
// An on-screen steering wheel. A pointer pressed on it turns it as it circles the wheel's
// centre (the turn follows the pointer's change of angle, so grabbing the rim anywhere does
// not jerk it), up to `maxAngle` either way; the picture on the same object turns with it.
// Let go, it springs back to the centre at a steady speed: from full lock in `returnSeconds`
// of real time. Its value, -1 (full left) .. 1 (full right), is held on the input axis
// `axis` (cy::Input's on-screen share) while it is off centre. One pointer turns it at a
// time. Turn it about its centre: give its rectangle a centred pivot.

#include <string>

#include "platform/ui/Selectable.h"

namespace cy {

class SteeringWheel final : public Selectable {
public:
    /// The input axis held; empty holds none.
    std::string axis = "Horizontal";
    /// The furthest turn either way, degrees.
    float maxAngle = 90.f;
    /// Real seconds a wheel let go at full lock takes to come back to the centre (0: at once).
    float returnSeconds = 0.25f;

    /// The turn, degrees: positive clockwise (to the right).
    float angle() const { return angle_; }
    /// -1 (full left) .. 1 (full right).
    float value() const;
    /// Whether a pointer turns it now.
    bool isGrabbed() const { return grabbed_; }

    PointerStyle pointerStyle() const override { return PointerStyle::Drag; }
    /// A tap alone does not turn the wheel.
    void OnPointerTap(glm::vec2) override {}
    void OnPointerDown(glm::vec2 screenPoint) override;
    void OnPointerDrag(glm::vec2 screenPoint) override;
    void OnPointerUp(glm::vec2 screenPoint) override;

    /// The spring back, and letting go when the wheel stops being tappable.
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    /// The centre in screen pixels.
    glm::vec2 Centre() const;
    /// Sets the turn, shows it and holds the axis.
    void SetAngle(float degrees);
    void Release();

    float angle_ = 0.f;
    bool grabbed_ = false;
    bool hasLast_ = false;
    float lastPointerAngle_ = 0.f;  // degrees counter-clockwise, of the pointer about the centre
    bool holding_ = false;
    std::string heldAxis_;
};

}  // namespace cy
