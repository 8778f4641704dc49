#pragma once
// A half-line in world space: where it starts and the way it goes.

#include <glm/glm.hpp>

namespace cy {

struct Ray {
    glm::vec3 origin{0.f};                 ///< world position, m
    glm::vec3 direction{0.f, 0.f, 1.f};    ///< unit length

    /// The point `distance` metres along the ray.
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace cy
