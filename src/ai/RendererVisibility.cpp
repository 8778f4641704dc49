/*
 * Tests a renderer's bounding sphere against the view volume of each enabled camera that draws its
 * layer, until one passes. The sphere is built once in world space from the mesh bounds, then
 * checked per camera. The test is generous: a sphere near a corner of the volume can pass while
 * lying outside it.
 */
#include "ai/RendererVisibility.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

namespace cy {

namespace {

/// Sphere against the six planes of clip = proj * view (depth -1..1).
bool SphereInView(const Camera& cam, glm::vec3 centre, float radius) {
    const glm::mat4 m = cam.projectionMatrix() * cam.worldToCameraMatrix();
    // glm indexes by column first, so each row of the matrix is gathered across the four columns.
    const glm::vec4 row[4] = {{m[0][0], m[1][0], m[2][0], m[3][0]},
                              {m[0][1], m[1][1], m[2][1], m[3][1]},
                              {m[0][2], m[1][2], m[2][2], m[3][2]},
                              {m[0][3], m[1][3], m[2][3], m[3][3]}};
    // A point is inside when -w <= x <= w, and likewise for y and z; w + x >= 0 gives the plane
    // row[3] + row[0].
    const glm::vec4 planes[6] = {row[3] + row[0], row[3] - row[0], row[3] + row[1],
                                 row[3] - row[1], row[3] + row[2], row[3] - row[2]};
    for (const glm::vec4& p : planes) {
        const float len = glm::length(glm::vec3(p));
        if (len < 1e-9f) continue;
        // Dividing by the normal's length gives a true distance. With radius 2, a centre 3 outside
        // a plane is rejected and one 1 outside is kept.
        if ((glm::dot(glm::vec3(p), centre) + p.w) / len < -radius) return false;
    }
    return true;
}

}  // namespace

bool IsVisibleToAnyCamera(const MeshRenderer* renderer) {
    if (!renderer || !renderer->isActiveAndEnabled()) return false;
    const Mesh* mesh = renderer->mesh();
    if (!mesh) return false;
    const Transform& t = renderer->transform();
    const glm::vec3 s = t.lossyScale();
    // The largest axis scale keeps the whole mesh inside the sphere: a scale of (1, 3, 1) uses 3.
    const float scale = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    const glm::vec3 centre = t.TransformPoint((mesh->boundsMin + mesh->boundsMax) * 0.5f);
    const float radius = glm::length(mesh->boundsMax - mesh->boundsMin) * 0.5f * scale;
    const int layer = renderer->gameObject().layer;
    bool visible = false;
    if (Engine* e = Engine::Current())
        e->ForEachComponent([&](Component* c) {
            const auto* cam = dynamic_cast<const Camera*>(c);
            if (cam && cam->isActiveAndEnabled() && layer >= 0 && layer < 32 && ((cam->cullingMask >> layer) & 1) &&
                SphereInView(*cam, centre, radius))
                visible = true;
            return !visible;
        });
    return visible;
}

}  // namespace cy
