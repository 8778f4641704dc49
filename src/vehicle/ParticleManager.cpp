#include "vehicle/ParticleManager.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/MathUtil.h"
#include "platform/render/ParticleSystem.h"

namespace cy {

namespace {

const bool registered = [] {
    using P = ParticleManager;
    ComponentType<P>("ParticleManager")
        .Field("isPlayingSmoke", &P::isPlayingSmoke)
        .Field("isPlayingFire", &P::isPlayingFire)
        .Field("isPlayingBoost", &P::isPlayingBoost)
        .Field("sparksPS", &P::sparksPS)
        .Field("smokeParticles", &P::smokeParticles)
        .Field("fireParticles", &P::fireParticles)
        .Field("boostParticles", &P::boostParticles)
        .Field("boostAudioSource", &P::boostAudioSource);
    return true;
}();

// Stopping ends the emission of the effect and its child effects; what is out lives on.
void PlayAll(const std::vector<Ref<ParticleSystem>>& list) {
    for (const Ref<ParticleSystem>& ps : list)
        if (ps) ps->Play(true);
}

void StopAll(const std::vector<Ref<ParticleSystem>>& list) {
    for (const Ref<ParticleSystem>& ps : list)
        if (ps) ps->Stop(true, false);
}

void PrepareAll(const std::vector<Ref<ParticleSystem>>& list) {
    for (const Ref<ParticleSystem>& ps : list)
        if (ps) ps->PreparePool(true);
}

}  // namespace

void ParticleManager::Init() {
    StopFireParticles();
    StopSmokeParticles();
    StopBoostParticles();
    // Each effect first plays in the middle of a match (on a hit, at the smoke threshold, at
    // the wreck): its particles are made now, while the car is set up.
    if (ParticleSystem* sparks = sparksPS.get()) sparks->PreparePool(true);
    PrepareAll(smokeParticles);
    PrepareAll(fireParticles);
    PrepareAll(boostParticles);
}

void ParticleManager::PlaySmokeParticles() {
    isPlayingSmoke = true;
    PlayAll(smokeParticles);
}

void ParticleManager::StopSmokeParticles() {
    isPlayingSmoke = false;
    StopAll(smokeParticles);
}

void ParticleManager::PlayFireParticles() {
    isPlayingFire = true;
    PlayAll(fireParticles);
}

void ParticleManager::StopFireParticles() {
    isPlayingFire = false;
    StopAll(fireParticles);
}

void ParticleManager::PlayBoostParticles() {
    const bool wasOn = isPlayingBoost;
    isPlayingBoost = true;
    PlayAll(boostParticles);
    // Restarting the sound at every physics step of a boost would only ever play its first
    // 20 ms: it (re)starts when the boost comes on and then runs on.
    // A missing clip is reported once by the clip table; the flames still show.
    AudioSource* sound = boostAudioSource.get();
    if (sound && sound->clip && sound->isActiveAndEnabled() && (!wasOn || !sound->isPlaying())) sound->Play();
}

void ParticleManager::StopBoostParticles() {
    isPlayingBoost = false;
    StopAll(boostParticles);
    if (AudioSource* sound = boostAudioSource.get(); sound && sound->isPlaying()) sound->Stop();
}

void ParticleManager::ImpactParticles(glm::vec3 contactPoint) {
    ParticleSystem* sparks = sparksPS.get();
    if (!sparks) return;
    const glm::vec3 away = contactPoint;  // from the world origin to the contact point
    sparks->transform().SetPositionAndRotation(contactPoint, LookRotation(away, away));
    // A new impact starts a new burst even while the last one is still flying.
    sparks->Stop(true, false);
    sparks->Play(true);
}

}  // namespace cy
