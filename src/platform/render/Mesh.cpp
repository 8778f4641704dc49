/*
 * Rebuilds what a mesh derives from its arrays, namely normals and bounds, checks that those
 * arrays agree, and makes renamed copies. Recalculating normals also clears the stale flag and
 * raises the version that drawers compare. Recalculating bounds leaves the version alone, so
 * callers that move vertices mark the change themselves.
 */
#include "platform/render/Mesh.h"

#include <glm/geometric.hpp>

namespace cy {

Mesh Mesh::CopyNamed(std::string newName) const {
    Mesh m;
    m.name = std::move(newName);
    m.vertices = vertices;
    m.normals = normals;
    m.uvs = uvs;
    m.indices = indices;
    m.boundsMin = boundsMin;
    m.boundsMax = boundsMax;
    m.version_ = version_;
    // A copy of a mesh with stale normals still owes the recalculation, so the flag travels with
    // the arrays.
    m.normalsStale_ = normalsStale_;
    return m;
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), glm::vec3(0.f));
    const std::size_t n = vertices.size();
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle with an index out of range is skipped, so this can run on a mesh that
        // Validate would reject.
        if (a >= n || b >= n || c >= n) continue;
        // Unnormalised cross product: larger faces weigh more.
        const glm::vec3 face = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += face;
        normals[b] += face;
        normals[c] += face;
    }
    for (auto& v : normals) {
        const float len = glm::length(v);
        // Vertices in no face, or only in zero-area ones, have no direction to normalise; they get
        // +y instead of a division by zero.
        v = len > 1e-12f ? v / len : glm::vec3(0.f, 1.f, 0.f);
    }
    normalsStale_ = false;
    MarkChanged();
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        boundsMin = boundsMax = glm::vec3(0.f);
        return;
    }
    boundsMin = boundsMax = vertices.front();
    for (const auto& v : vertices) {
        boundsMin = glm::min(boundsMin, v);
        boundsMax = glm::max(boundsMax, v);
    }
}

bool Mesh::Validate(std::string* error) const {
    auto fail = [error](std::string what) {
        if (error) *error = std::move(what);
        return false;
    };
    if (indices.size() % 3 != 0) return fail("index count " + std::to_string(indices.size()) + " is not a multiple of 3");
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertices.size())
            return fail("index " + std::to_string(i) + " (" + std::to_string(indices[i]) + ") is past the " +
                        std::to_string(vertices.size()) + " vertices");
    if (normals.size() != vertices.size())
        return fail(std::to_string(normals.size()) + " normals for " + std::to_string(vertices.size()) + " vertices");
    if (!uvs.empty() && uvs.size() != vertices.size())
        return fail(std::to_string(uvs.size()) + " uvs for " + std::to_string(vertices.size()) + " vertices");
    return true;
}

}  // namespace cy
