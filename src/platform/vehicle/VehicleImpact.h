#pragma once
// The two impact records a vehicle reports: one for each contact that begins on its body,
// and the processed impacts it makes from them at a bounded rate.

#include <glm/glm.hpp>

class btCollisionObject;

namespace cy {

/// Where a contact came from, as far as the physics layer knows it.
struct ContactSource {
    /// The other object; null when unknown.
    const btCollisionObject* other = nullptr;
    /// Index of the touched child shape of the car's compound body; -1 when not compound.
    int ownChildIndex = -1;
    /// Index of the touching child shape of the other object; -1 when not compound.
    int otherChildIndex = -1;
};

/// One contact that began on the car's body.
struct ContactEvent {
    /// Contact point on the car, world, m.
    glm::vec3 worldPoint{0.0f};
    /// Contact normal pointing into the car (away from the other object), world.
    glm::vec3 worldNormal{0.0f};
    /// Velocity of the other object relative to the car at the contact point, world, m/s,
    /// as it was before the step that made the contact.
    glm::vec3 relativeVelocity{0.0f};
    /// Running sum of the contact velocities gathered since the previous processed impact,
    /// this contact included, world, m/s.
    glm::vec3 impactSum{0.0f};
    /// Number of contacts in `impactSum`.
    int impactCount = 0;
    ContactSource source;
};

/// One processed impact: the mean of the contacts gathered since the previous one.
struct ProcessedImpact {
    /// Mean contact velocity in the car's frame (the direction the car's surface is pushed), m/s.
    glm::vec3 localVelocity{0.0f};
    /// Impact point in the car's frame, m: the point of the fastest contact gathered.
    glm::vec3 localPoint{0.0f};
    /// The same point, world, m.
    glm::vec3 worldPoint{0.0f};
    /// Length of `localVelocity`, m/s.
    float speed = 0.0f;
};

}  // namespace cy
