#pragma once
// Path queries on the active navigation mesh (NavMeshSurface::Active()), for drivers that
// plan their own way. Main thread only.

#include <vector>

#include <glm/glm.hpp>

#include "platform/navigation/NavQuery.h"

namespace cy {

struct Navigation {
    /// Path over all area types from `from` to `to`, both snapped to the mesh. On success
    /// `corners` holds the snapped start, each turn and the end (the nearest reachable point
    /// when `to` cannot be reached: a partial path still returns true). False, with
    /// `corners` empty, when there is no active mesh or either end is off it. Allocates
    /// nothing once `corners` has room for the path.
    static bool CalculatePath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& corners,
                              NavPathStatus* status = nullptr);
    /// Nearest point of the active mesh within `maxDistance` metres of `point`.
    static bool SamplePosition(glm::vec3 point, float maxDistance, glm::vec3& out);
};

}  // namespace cy
