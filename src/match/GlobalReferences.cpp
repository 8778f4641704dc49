/*
 * Registers the scene's shared effects, sounds and pictures as content fields and offers two
 * services on them. A sound request goes straight to the 2D source, or is dropped with a warning
 * when there is none. A burst request creates its first copy at once and leaves the others to
 * delayed calls, which look up the template and the parent again when they run.
 */
#include "match/GlobalReferences.h"

#include <spdlog/spdlog.h>

#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"

namespace cy {

namespace {
// The bool exists so that the registration runs during static initialisation; nothing reads its
// value.
const bool registered = [] {
    ComponentType<GlobalReferences>("GlobalReferences")
        .Field("confettiPrefab", &GlobalReferences::confettiPrefab)
        .Field("explosionPrefab", &GlobalReferences::explosionPrefab)
        .Field("explosionCarPrefab", &GlobalReferences::explosionCarPrefab)
        .Field("greenBarSprite", &GlobalReferences::greenBarSprite)
        .Field("yellowBarSprite", &GlobalReferences::yellowBarSprite)
        .Field("redBarSprite", &GlobalReferences::redBarSprite)
        .Field("meteorSprite", &GlobalReferences::meteorSprite)
        .Field("meteorTargetSprite", &GlobalReferences::meteorTargetSprite)
        .Field("carExplosionAC", &GlobalReferences::carExplosionAC)
        .Field("countdown1AC", &GlobalReferences::countdown1AC)
        .Field("countdownDoneAC", &GlobalReferences::countdownDoneAC)
        .Field("kachingAC", &GlobalReferences::kachingAC)
        .Property<glm::vec3>(
            "carPhyMat",
            [](const GlobalReferences& g) {
                // The order x dynamic, y static, z bounciness must match the setter below, or a
                // value read and written back would swap the coefficients.
                return glm::vec3(g.carPhyMat->dynamicFriction, g.carPhyMat->staticFriction, g.carPhyMat->bounciness);
            },
            [](GlobalReferences& g, const glm::vec3& v) {
                // Writes into the existing material instead of replacing it, so whoever shares the
                // pointer sees the new values. carPhyMat must not be null here; its initialiser
                // creates one.
                g.carPhyMat->dynamicFriction = v.x;
                g.carPhyMat->staticFriction = v.y;
                g.carPhyMat->bounciness = v.z;
            })
        .Field("globalAudioSource2d", &GlobalReferences::globalAudioSource2d)
        .Field("orangeColor", &GlobalReferences::orangeColor);
    return true;
}();
}  // namespace

void GlobalReferences::PlayOneShotAudio(const AudioClipRef& clip) {
    AudioSource* source = globalAudioSource2d.get();
    if (!source) {
        spdlog::warn("GlobalReferences :: no 2D audio source for '{}'", clip.name);
        return;
    }
    source->PlayOneShot(clip);
}

void GlobalReferences::MultipleObjectInstantiation(GameObject* prefab, glm::vec3 pos, float randomInsideUnitSphereMultiplier,
                                                   int countOfExplosions, float delaysBetweenExplosions,
                                                   Transform* parent) {
    if (!prefab) {
        spdlog::error("GlobalReferences :: MultipleObjectInstantiation without a template");
        return;
    }
    // Delayed copies run after this call has returned, so the lambda holds Refs and fetches the
    // objects anew each time. If the template has gone by then, that copy is skipped.
    const Ref<GameObject> proto(prefab);
    const Ref<Transform> parentRef(parent);
    const bool hasParent = parent != nullptr;
    auto spawn = [proto, parentRef, hasParent, pos, randomInsideUnitSphereMultiplier] {
        GameObject* p = proto.get();
        if (!p) return;
        // A parent that went away meanwhile: the effect still plays where it was meant to.
        Transform* under = hasParent ? parentRef.get() : nullptr;
        // pos is the value given at the call, so later copies still appear around that spot even
        // if the parent has moved since. With a multiplier of 3 a copy lands at most 3 units away
        // from it.
        const glm::vec3 at = pos + Random::InsideUnitSphere() * randomInsideUnitSphereMultiplier;
        Instantiate(*p, at, glm::quat(1.f, 0.f, 0.f, 0.f), under);
    };
    // A count of 4 with a delay of 0.1 creates copies at 0, 0.1, 0.2 and 0.3 s; a count of zero or
    // less creates none.
    for (int i = 0; i < countOfExplosions; ++i) {
        if (i == 0)
            spawn();  // the first one at once, not at the next round of delayed calls
        else
            Invoke(spawn, static_cast<float>(i) * delaysBetweenExplosions);
    }
}

}  // namespace cy
