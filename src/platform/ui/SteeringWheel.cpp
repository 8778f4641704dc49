/*
 * Turns a pointer's movement around the wheel's centre into an angle and holds it on an input
 * axis. OnPointerDown grabs, each drag adds the change in pointer angle, and once nothing grabs
 * the wheel Update winds it back to zero. Every turn goes through SetAngle, which keeps the
 * picture and the axis in step with angle_.
 */
#include "platform/ui/SteeringWheel.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/services/Input.h"
#include "platform/ui/RectTransform.h"

namespace cy {

namespace {
// A pointer this close to the centre (fraction of the smaller half-size) gives no angle worth
// following: a tiny move there would spin the wheel.
constexpr float kDeadCentre = 0.15f;
}  // namespace

float SteeringWheel::value() const { return maxAngle > 0.f ? std::clamp(angle_ / maxAngle, -1.f, 1.f) : 0.f; }

glm::vec2 SteeringWheel::Centre() const {
    RectTransform* rt = rectTransform();
    return rt ? rt->ScreenRect().center() : glm::vec2(transform().position());
}

void SteeringWheel::OnPointerDown(glm::vec2 screenPoint) {
    if (!CanBeTapped()) return;
    grabbed_ = true;
    // With no previous angle the first drag only records one, so grabbing does not turn the wheel.
    hasLast_ = false;
    OnPointerDrag(screenPoint);
}

void SteeringWheel::OnPointerDrag(glm::vec2 screenPoint) {
    if (!grabbed_) return;
    if (!CanBeTapped()) {
        grabbed_ = false;
        return;
    }
    const glm::vec2 d = screenPoint - Centre();
    float radius = 0.f;
    if (RectTransform* rt = rectTransform()) {
        const UiRect r = rt->ScreenRect();
        radius = 0.5f * std::min(r.width, r.height);
    }
    if (glm::length(d) <= radius * kDeadCentre) {
        hasLast_ = false;  // follow again from wherever the pointer leaves the centre
        return;
    }
    const float a = glm::degrees(std::atan2(d.y, d.x));
    if (hasLast_) {
        // atan2 jumps at 180 degrees: moving from 170 to -170 gives -340, which becomes the true
        // step of 20.
        float step = a - lastPointerAngle_;
        if (step > 180.f) step -= 360.f;
        if (step < -180.f) step += 360.f;
        SetAngle(angle_ - step);  // counter-clockwise on screen turns left
    }
    lastPointerAngle_ = a;
    hasLast_ = true;
}

void SteeringWheel::OnPointerUp(glm::vec2) {
    // The press count has already dropped here, so the wheel stays grabbed while another pointer
    // still holds it.
    if (!isPressed()) grabbed_ = false;
}

void SteeringWheel::Update() {
    if (grabbed_ && !CanBeTapped()) grabbed_ = false;
    if (grabbed_ || angle_ == 0.f) return;
    const float limit = std::max(maxAngle, 0.f);
    if (returnSeconds <= 0.f || limit == 0.f) {
        SetAngle(0.f);
        return;
    }
    // With a limit of 90 and 0.25 seconds the speed is 360 degrees a second, or 3.6 in a frame of
    // 0.01 seconds. The max and min below stop it at zero instead of swinging past.
    const float step = limit / returnSeconds * Time::unscaledDeltaTime();
    SetAngle(angle_ > 0.f ? std::max(0.f, angle_ - step) : std::min(0.f, angle_ + step));
}

void SteeringWheel::SetAngle(float degrees) {
    const float limit = std::max(maxAngle, 0.f);
    angle_ = std::isfinite(degrees) ? std::clamp(degrees, -limit, limit) : 0.f;
    // Positive z rotation is counter-clockwise, whereas angle_ counts clockwise.
    transform().SetLocalEulerAngles({0.f, 0.f, -angle_});
    const bool hold = angle_ != 0.f && !axis.empty();
    // Lets go of the old axis when the wheel is centred or the axis name has changed, since the
    // source was set under heldAxis_.
    if (holding_ && (!hold || heldAxis_ != axis)) {
        Input::Get().ClearAxisSource(heldAxis_, this);
        holding_ = false;
    }
    if (!hold) return;
    Input::Get().SetAxisSource(axis, this, value());
    holding_ = true;
    heldAxis_ = axis;
}

void SteeringWheel::Release() {
    grabbed_ = false;
    hasLast_ = false;
    if (angle_ != 0.f || holding_) SetAngle(0.f);
}

void SteeringWheel::OnDisable() { Release(); }

// Input was given this as the source, so it must be cleared before the object goes. The Transform
// is left alone.
void SteeringWheel::OnDestroy() {
    grabbed_ = false;
    if (holding_) Input::Get().ClearAxisSource(heldAxis_, this);
    holding_ = false;
}

namespace {
const bool registered = [] {
    ComponentType<SteeringWheel> type("SteeringWheel");
    AddSelectableFields(type)
        .Field("axis", &SteeringWheel::axis)
        .Field("maxAngle", &SteeringWheel::maxAngle)
        .Field("returnSeconds", &SteeringWheel::returnSeconds);
    return true;
}();
}  // namespace

}  // namespace cy
