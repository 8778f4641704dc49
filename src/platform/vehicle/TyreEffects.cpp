#include "platform/vehicle/TyreEffects.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "platform/vehicle/VehicleRegistry.h"

namespace cy {

bool TyreEffects::marksEnabled = false;

void TyreEffects::Awake() {
    VehicleRegistry::Register();
    vehicle_ = GetComponent<VehiclePhysics>();
    // The ring fills up in play: room for all of it now, while the car is being set up.
    segments_.reserve(static_cast<std::size_t>(std::max(1, maxSegments)));
}

bool TyreEffects::IsMarking(int i) const {
    return i >= 0 && static_cast<std::size_t>(i) < wheels_.size() && wheels_[static_cast<std::size_t>(i)].marking;
}

void TyreEffects::Clear() {
    segments_.clear();
    next_ = 0;
    for (WheelMark& w : wheels_) w.marking = false;
}

void TyreEffects::OnDisable() {
    for (WheelMark& w : wheels_) w.marking = false;
}

void TyreEffects::Add(const Segment& s) {
    const std::size_t cap = static_cast<std::size_t>(std::max(1, maxSegments));
    if (segments_.size() > cap) {  // the cap was lowered
        segments_.clear();
        next_ = 0;
    }
    if (segments_.size() < cap) {
        if (segments_.capacity() < cap) segments_.reserve(cap);  // the cap was raised
        segments_.push_back(s);
    } else {
        segments_[next_] = s;
        next_ = (next_ + 1) % cap;
    }
    ++laid_;
}

void TyreEffects::FixedUpdate() {
    if (!vehicle_) vehicle_ = GetComponent<VehiclePhysics>();
    const VehiclePhysics* v = vehicle_.get();
    if (!v) return;
    const std::size_t n = static_cast<std::size_t>(v->WheelCount());
    if (wheels_.size() != n) wheels_.assign(n, WheelMark{});
    // Without a simulation (or past its wheels) a wheel has the default state: no contact.
    const VehicleDynamics* d = v->dynamics();
    const std::size_t simulated = marksEnabled && d ? std::min(n, static_cast<std::size_t>(d->WheelCount())) : 0;
    for (std::size_t i = simulated; i < n; ++i) wheels_[i].marking = false;
    const float range = std::max(1e-3f, maxSlip - minSlip);
    for (std::size_t i = 0; i < simulated; ++i) {
        const WheelState& s = d->GetWheelState(static_cast<int>(i));
        const bool slides = s.contact && s.slip > minSlip;
        WheelMark& w = wheels_[i];
        if (!slides) {
            w.marking = false;
            continue;
        }
        // Lay the mark just above the ground so it does not flicker into it.
        const glm::vec3 point = s.contactPoint + s.contactNormal * 0.01f;
        if (w.marking) {
            Segment seg;
            seg.from = w.lastPoint;
            seg.to = point;
            seg.normal = s.contactNormal;
            seg.width = markWidth;
            seg.intensity = std::clamp((s.slip - minSlip) / range, 0.0f, 1.0f);
            seg.wheel = static_cast<int>(i);
            Add(seg);
        }
        w.lastPoint = point;
        w.marking = true;
    }
}

}  // namespace cy
