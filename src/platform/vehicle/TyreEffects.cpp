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
}

bool TyreEffects::IsMarking(int i) const {
    return i >= 0 && static_cast<std::size_t>(i) < marking_.size() && marking_[static_cast<std::size_t>(i)];
}

void TyreEffects::Clear() {
    segments_.clear();
    next_ = 0;
    std::fill(marking_.begin(), marking_.end(), 0);
}

void TyreEffects::OnDisable() { std::fill(marking_.begin(), marking_.end(), 0); }

void TyreEffects::Add(const Segment& s) {
    const std::size_t cap = static_cast<std::size_t>(std::max(1, maxSegments));
    if (segments_.size() > cap) {  // the cap was lowered
        segments_.clear();
        next_ = 0;
    }
    if (segments_.size() < cap) {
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
    if (lastPoint_.size() != n) {
        lastPoint_.assign(n, glm::vec3(0.0f));
        marking_.assign(n, 0);
    }
    const float range = std::max(1e-3f, maxSlip - minSlip);
    for (std::size_t i = 0; i < n; ++i) {
        const WheelState& s = v->GetWheelState(static_cast<int>(i));
        const bool slides = marksEnabled && s.contact && s.slip > minSlip;
        if (!slides) {
            marking_[i] = 0;
            continue;
        }
        // Lay the mark just above the ground so it does not flicker into it.
        const glm::vec3 point = s.contactPoint + s.contactNormal * 0.01f;
        if (marking_[i]) {
            Segment seg;
            seg.from = lastPoint_[i];
            seg.to = point;
            seg.normal = s.contactNormal;
            seg.width = markWidth;
            seg.intensity = std::clamp((s.slip - minSlip) / range, 0.0f, 1.0f);
            seg.wheel = static_cast<int>(i);
            Add(seg);
        }
        lastPoint_[i] = point;
        marking_[i] = 1;
    }
}

}  // namespace cy
