#pragma once
// Shared content of one scene (effect templates, sounds, bar and minimap pictures, the car
// physics material) and two services: one-shot sounds through the scene's 2D source, and a
// burst of effect copies spread over time.

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Instance.h"
#include "platform/math/Color.h"
#include "platform/physics/PhysicsTypes.h"

namespace cy {

class AudioSource;
class GameObject;
class Transform;

class GlobalReferences : public Component {
public:
    static GlobalReferences* Instance() { return FindInstance<GlobalReferences>(); }

    Ref<GameObject> confettiPrefab;      ///< template; the HUD keeps its own confetti
    Ref<GameObject> explosionPrefab;     ///< template of the loss cut-scene's explosions
    Ref<GameObject> explosionCarPrefab;  ///< template of a car blowing up
    std::string greenBarSprite;          ///< health-bar picture names
    std::string yellowBarSprite;
    std::string redBarSprite;
    std::string meteorSprite;            ///< minimap picture of a meteorite
    std::string meteorTargetSprite;      ///< minimap picture of a meteorite's target spot
    AudioClipRef carExplosionAC;         ///< an opponent blowing up
    AudioClipRef countdown1AC;           ///< "READY" and "STEADY"
    AudioClipRef countdownDoneAC;        ///< "GO!"
    AudioClipRef kachingAC;
    /// Shared by vehicle colliders and detachable parts. Content gives it as
    /// [dynamicFriction, staticFriction, bounciness].
    std::shared_ptr<PhysicMaterial> carPhyMat = std::make_shared<PhysicMaterial>();
    /// The scene's 2D audio source.
    Ref<AudioSource> globalAudioSource2d;
    Color orangeColor = Color::White();

    /// Plays `clip` once on the 2D source, overlapping earlier sounds.
    void PlayOneShotAudio(const AudioClipRef& clip);

    /// Creates `countOfExplosions` copies of `prefab`, the i-th after i × delaysBetweenExplosions
    /// game seconds, each at `pos` plus a random point of the unit ball × the multiplier, with
    /// no rotation, under `parent` when given (kept at that world position, then moving with it).
    void MultipleObjectInstantiation(GameObject* prefab, glm::vec3 pos, float randomInsideUnitSphereMultiplier = 1.f,
                                     int countOfExplosions = 20, float delaysBetweenExplosions = 0.1f,
                                     Transform* parent = nullptr);
};

}  // namespace cy
