#pragma once
// The vehicle's smoke, fire, boost and spark effects and the boost sound. The damage model
// switches smoke and fire, the boost switches the flames and their sound, and every processed
// impact throws sparks at its contact point. The effects and the sound source are template
// data; the manager sits on the car's root or one of its children.

#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class AudioSource;
class ParticleSystem;

class ParticleManager : public Component {
public:
    bool isPlayingSmoke = false;
    bool isPlayingFire = false;
    bool isPlayingBoost = false;
    Ref<ParticleSystem> sparksPS;
    std::vector<Ref<ParticleSystem>> smokeParticles;
    std::vector<Ref<ParticleSystem>> fireParticles;
    std::vector<Ref<ParticleSystem>> boostParticles;
    Ref<AudioSource> boostAudioSource;

    /// Stops fire, smoke and boost.
    void Init();
    void PlaySmokeParticles();
    void StopSmokeParticles();
    void PlayFireParticles();
    void StopFireParticles();
    /// Boost flames and the boost sound. The sound starts from its beginning when the boost
    /// comes on; while the boost stays on (the boost calls this every physics step) it keeps
    /// running.
    void PlayBoostParticles();
    void StopBoostParticles();
    /// Sparks at a contact point (world, m), pointing away from the world origin.
    void ImpactParticles(glm::vec3 contactPoint);
};

}  // namespace cy
