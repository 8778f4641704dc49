/*
 * Queues one-shot requests in pending_ until TakePending empties it, and separately derives the
 * engine note from the vehicle's speed and throttle on each Update. Without a VehiclePhysics the
 * note keeps its last values.
 */
#include "platform/vehicle/VehicleAudio.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "platform/vehicle/VehicleRegistry.h"

namespace cy {

void VehicleAudio::Awake() {
    VehicleRegistry::Register();
    vehicle_ = GetComponent<VehiclePhysics>();
}

void VehicleAudio::PlayOneShot(const std::string& clip, glm::vec3 position, float volume, float pitch) {
    if (!isActiveAndEnabled() || clip.empty()) return;
    // When full, the oldest request is dropped in favour of the new one; a limit below 1 counts as
    // 1.
    if (static_cast<int>(pending_.size()) >= std::max(1, maxPending)) pending_.erase(pending_.begin());
    pending_.push_back({clip, position, std::clamp(volume, 0.0f, 1.0f), std::max(0.0f, pitch), Time::time()});
}

std::vector<VehicleAudio::OneShot> VehicleAudio::TakePending() {
    std::vector<OneShot> out;
    out.swap(pending_);
    return out;
}

void VehicleAudio::Update() {
    if (!vehicle_) vehicle_ = GetComponent<VehiclePhysics>();
    const VehiclePhysics* v = vehicle_.get();
    if (!v) return;
    const float top = std::max(0.1f, v->MaxSpeedForwardMs());
    // The absolute value makes reversing raise the pitch too. At half of top speed the default
    // pitch is 0.8 + 1.2 × 0.5 = 1.4.
    const float t = std::clamp(std::abs(v->ForwardSpeed()) / top, 0.0f, 1.0f);
    enginePitch_ = minEnginePitch + (maxEnginePitch - minEnginePitch) * t;
    engineVolume_ = std::clamp(0.3f + 0.7f * std::abs(v->throttleInput), 0.0f, 1.0f);
}

void VehicleAudio::OnDisable() { engineVolume_ = 0.0f; }

}  // namespace cy
