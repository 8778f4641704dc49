#pragma once
// Small value types shared by the physics components and queries.

#include <cstdint>
#include <limits>

#include <glm/glm.hpp>

namespace cy {

class Collider;
class Rigidbody;
class Transform;

/// How AddForce/AddTorque interpret their argument (dt is the physics step, m the mass).
enum class ForceMode : std::uint8_t {
    Force,           // N: velocity changes by F·dt/m over the next step
    Acceleration,    // m/s²: velocity changes by a·dt, whatever the mass
    Impulse,         // N·s: velocity changes by J/m at once
    VelocityChange,  // m/s: velocity changes by v at once, whatever the mass
};

enum class RigidbodyInterpolation : std::uint8_t { None, Interpolate, Extrapolate };

/// Discrete tests overlaps at each step; the continuous modes sweep fast bodies so they
/// cannot tunnel through thin colliders.
enum class CollisionDetectionMode : std::uint8_t { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

/// Whether a query reports trigger colliders. UseGlobal follows Physics::queriesHitTriggers.
enum class QueryTriggerInteraction : std::uint8_t { UseGlobal, Ignore, Collide };

/// Surface properties of a collider. Contacts combine the two sides by averaging.
struct PhysicMaterial {
    float dynamicFriction = 0.6f;  // friction while sliding (also used at rest)
    float staticFriction = 0.6f;   // kept for data; contacts use dynamicFriction
    float bounciness = 0.f;        // 0 no bounce .. 1 fully elastic
};

/// One point of a contact between two colliders, seen from `thisCollider`.
struct ContactPoint {
    glm::vec3 point{0.f};   // world position, metres
    glm::vec3 normal{0.f};  // unit, pointing from the other collider into this one
    float separation = 0.f; // metres; negative while the colliders overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

/// Result of a ray or sphere cast.
struct RaycastHit {
    glm::vec3 point{0.f};   // world position of the hit, metres
    glm::vec3 normal{0.f};  // unit surface normal at the hit
    float distance = 0.f;   // metres from the origin along the ray
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the collider's body, null for static colliders
    Transform* transform = nullptr;  // of the body when there is one, else of the collider
};

/// Angular limits of a hinge, degrees.
struct JointLimits {
    float min = 0.f;
    float max = 0.f;
    float bounciness = 0.f;         // 0..1, how much the hinge bounces back off a limit
    float bounceMinVelocity = 0.2f; // m/s; slower approaches do not bounce (kept for data)
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

}  // namespace cy
