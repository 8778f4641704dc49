/*
 * Passes path and nearest-point queries to the mesh of the active surface, which is looked up
 * again on every call, so no mesh is held in between.
 */
#include "platform/navigation/Navigation.h"

#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshSurface.h"

namespace cy {

bool Navigation::CalculatePath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& corners,
                               NavPathStatus* status) {
    NavMeshSurface* surface = NavMeshSurface::Active();
    NavMesh* mesh = surface ? surface->navMesh() : nullptr;
    if (!mesh) {
        // Clearing keeps a reused vector from showing the corners of an earlier query.
        corners.clear();
        if (status) *status = NavPathStatus::Failed;
        return false;
    }
    return mesh->FindPath(from, to, corners, status);
}

bool Navigation::SamplePosition(glm::vec3 point, float maxDistance, glm::vec3& out) {
    NavMeshSurface* surface = NavMeshSurface::Active();
    NavMesh* mesh = surface ? surface->navMesh() : nullptr;
    // Without a mesh the result is false and out is untouched.
    return mesh && mesh->SamplePosition(point, maxDistance, out);
}

}  // namespace cy
