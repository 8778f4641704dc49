#pragma once
// The settings of a particle effect, grouped as effect designers know them: main, emission,
// shape, colour/size/rotation over lifetime and drawing. Plain records, set from content.

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Reflect.h"
#include "platform/math/Color.h"
#include "platform/render/Material.h"

namespace cy {

/// A value drawn uniformly between `min` and `max` for each particle. In content a plain
/// number sets both, [a, b] sets the range.
struct FloatRange {
    float min = 0.f;
    float max = 0.f;
    FloatRange() = default;
    FloatRange(float v) : min(v), max(v) {}
    FloatRange(float a, float b) : min(a), max(b) {}
};

template <> struct JsonTraits<FloatRange> {
    static bool Read(const Json& j, FloatRange& v, ReadContext&, std::string& err);
    static void Write(const FloatRange& v, Json& out, WriteContext&);
};

enum class ParticleSimulationSpace { Local, World };
enum class ParticleStopAction { None, Disable, Destroy, Callback };
enum class ParticleShapeType { Cone, Sphere, Hemisphere, Box };
enum class ParticleRenderMode { Billboard, StretchedBillboard, HorizontalBillboard, VerticalBillboard };

struct ParticleMain {
    float duration = 5.f;  ///< s of one emission cycle
    bool looping = true;
    FloatRange startDelay{0.f};     ///< s before emission starts after Play
    FloatRange startLifetime{5.f};  ///< s
    FloatRange startSpeed{5.f};     ///< m/s along the shape's direction
    FloatRange startSize{1.f};      ///< m
    FloatRange startRotation{0.f};  ///< degrees about the view axis
    Color startColor = Color::White();
    /// When set, each particle's colour is drawn between startColor and this.
    bool randomColor = false;
    Color startColorMax = Color::White();
    float gravityModifier = 0.f;  ///< multiples of 9.81 m/s² downwards
    float drag = 0.f;             ///< share of speed lost per second (0..)
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
    float simulationSpeed = 1.f;
    bool useUnscaledTime = false;  ///< run on real time (keeps going while the game is paused)
    bool playOnAwake = true;
    int maxParticles = 1000;
    ParticleStopAction stopAction = ParticleStopAction::None;
};

struct ParticleBurst {
    float time = 0.f;  ///< s into the cycle
    int minCount = 30;
    int maxCount = 30;
    int cycles = 1;           ///< how many times it fires per emission cycle
    float interval = 0.01f;   ///< s between its cycles
    float probability = 1.f;  ///< 0..1 chance that each cycle fires
};

struct ParticleEmission {
    bool enabled = true;
    float rateOverTime = 10.f;     ///< particles per second
    float rateOverDistance = 0.f;  ///< particles per metre the effect moves (world space)
    std::vector<ParticleBurst> bursts;
};

struct ParticleShape {
    bool enabled = true;
    ParticleShapeType shapeType = ParticleShapeType::Cone;
    float angle = 25.f;           ///< cone: opening half-angle, degrees
    float radius = 1.f;           ///< cone base, sphere, hemisphere: m
    float radiusThickness = 1.f;  ///< 0 emits from the surface only, 1 from the whole volume
    glm::vec3 boxSize{1.f};       ///< box: m
    glm::vec3 position{0.f};      ///< shape offset in the effect's frame, m
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    float randomizeDirection = 0.f;  ///< 0 keeps the shape's direction, 1 fully random
};

/// Colour multiplier over each particle's life, from `start` at birth to `end` at death.
struct ParticleColorOverLifetime {
    bool enabled = false;
    Color start = Color::White();
    Color end = Color::White();
};

/// Size multiplier over each particle's life.
struct ParticleSizeOverLifetime {
    bool enabled = false;
    float start = 1.f;
    float end = 1.f;
};

struct ParticleRotationOverLifetime {
    bool enabled = false;
    FloatRange angularVelocity{45.f};  ///< degrees per second
};

struct ParticleRenderSettings {
    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    MaterialRef material;
    float lengthScale = 2.f;    ///< stretched billboards: length per size
    float velocityScale = 0.f;  ///< stretched billboards: extra length per m/s
};

}  // namespace cy
