#pragma once
// Scene queries against the physics world of the engine in use. Queries see the world as
// the last physics step left it, plus colliders added or changed since; call
// SyncTransforms() first to also see transforms moved since then.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsTypes.h"

namespace cy {

struct Physics {
    /// Nearest hit along the ray from `origin` in `direction` (any length) within
    /// `maxDistance` metres, on the layers in `layerMask`.
    static bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit,
                        std::uint32_t layerMask = Layers::kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Whether the ray hits anything.
    static bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance = kInfinity,
                        std::uint32_t layerMask = Layers::kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Nearest hit of a sphere of `radius` swept from `origin` along `direction`. Colliders
    /// the sphere already overlaps at the start are not reported.
    static bool SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance,
                           RaycastHit& hit, std::uint32_t layerMask = Layers::kDefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Fills `out` (cleared first) with the colliders touching or inside the sphere, in the
    /// order they joined the world; returns their number. Allocates nothing once `out` has
    /// enough capacity.
    static int OverlapSphere(glm::vec3 center, float radius, std::vector<Collider*>& out,
                             std::uint32_t layerMask = Layers::kAllLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// The same, keeping only the colliders `keep` accepts. `keep` is asked before the exact
    /// shape test (the costly part), so a caller that wants a few of them skips the rest.
    static int OverlapSphere(glm::vec3 center, float radius, std::vector<Collider*>& out, bool (*keep)(const Collider&),
                             std::uint32_t layerMask = Layers::kAllLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    /// Stops (or resumes) contacts between two colliders whatever their layers (a launcher
    /// and its own shots, say). Queries still see both.
    static void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    static bool GetIgnoreCollision(const Collider& a, const Collider& b);

    /// m/s².
    static glm::vec3 gravity();
    static void SetGravity(glm::vec3 g);
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);
    /// Makes queries see transforms moved since the last step.
    static void SyncTransforms();
};

}  // namespace cy
