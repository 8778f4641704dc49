#pragma once
// Sounds of a vehicle as requests for the audio device: one-shot clips at a position, and
// the engine note (pitch and volume from the speed and throttle) updated every frame. The
// audio front-end drains the requests; without one they simply pile up to a limit.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class VehiclePhysics;

class VehicleAudio final : public Component {
public:
    struct OneShot {
        std::string clip;         // clip resource name
        glm::vec3 position{0.0f}; // world, m
        float volume = 1.0f;      // 0..1
        float pitch = 1.0f;       // playback rate
        float time = 0.0f;        // game time of the request, s
    };

    /// Engine note at a standstill and at top speed (playback rate).
    float minEnginePitch = 0.8f;
    float maxEnginePitch = 2.0f;
    /// Most requests kept when nobody drains them.
    int maxPending = 64;

    /// Asks for `clip` to play once at `position`. Ignored while the component is off.
    void PlayOneShot(const std::string& clip, glm::vec3 position, float volume = 1.0f, float pitch = 1.0f);
    /// Requests not yet taken, oldest first.
    const std::vector<OneShot>& pending() const { return pending_; }
    /// Hands the requests to the caller and forgets them.
    std::vector<OneShot> TakePending();

    /// Engine note now.
    float enginePitch() const { return enginePitch_; }
    float engineVolume() const { return engineVolume_; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    Ref<VehiclePhysics> vehicle_;
    std::vector<OneShot> pending_;
    float enginePitch_ = 0.8f;
    float engineVolume_ = 0.0f;
};

}  // namespace cy
