#pragma once
// The static world a navigation mesh is built from: a triangle soup in world space (metres,
// Y up) plus convex volumes that carve holes or mark areas after voxelisation.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace cy {

/// Area id of ordinary walkable ground.
inline constexpr std::uint8_t kNavAreaWalkable = 63;
/// Area id that removes the ground under a volume from the mesh.
inline constexpr std::uint8_t kNavAreaBlocked = 0;

/// A vertical prism over a convex footprint; everything walkable inside it gets `area`.
struct NavVolume {
    std::vector<glm::vec3> footprint;  ///< convex outline, world metres; y is ignored
    float minY = 0.0f;                 ///< bottom of the prism, m
    float maxY = 0.0f;                 ///< top of the prism, m
    std::uint8_t area = kNavAreaBlocked;  ///< 0 carves; 1..63 marks an area type
};

/// Triangles face the side that (b - a) x (c - a) points to (the standard cross product), so
/// a floor triangle is listed clockwise when seen from above in our X-right, Z-forward frame.
/// Only upward-facing triangles are walkable; the others still block. A closed solid taller
/// than an agent leaves an unreachable pocket of mesh inside it (paths there end partial);
/// a blocking volume over its footprint removes it when that matters.
struct NavGeometry {
    std::vector<float> vertices;  ///< x, y, z per vertex, world metres
    std::vector<int> indices;     ///< three per triangle
    std::vector<NavVolume> volumes;

    int vertexCount() const { return static_cast<int>(vertices.size() / 3); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }

    /// Appends one vertex and returns its index.
    int AddVertex(glm::vec3 p);
    /// Appends the triangle a, b, c (winding as above).
    void AddTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c);
    /// Appends the quad a, b, c, d as two triangles; same winding rule as AddTriangle.
    void AddQuad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d);
    /// Appends a horizontal rectangle facing up, from min corner to max corner (x, z) at height y.
    void AddFloor(float minX, float minZ, float maxX, float maxZ, float y);
    /// Appends an axis-aligned solid box with outward-facing sides, metres.
    void AddBox(glm::vec3 min, glm::vec3 max);
    /// Appends a box of the given half size transformed by `toWorld` (rotation and translation).
    void AddBox(const glm::mat4& toWorld, glm::vec3 halfSize);
    /// Appends an indexed mesh (xyz floats, three indices per triangle) transformed by `toWorld`.
    void AddMesh(const float* xyz, int vertexCount, const int* tris, int indexCount,
                 const glm::mat4& toWorld);
    /// Appends a blocking (or area-marking) volume over a convex footprint.
    void AddVolume(std::vector<glm::vec3> footprint, float minY, float maxY,
                   std::uint8_t area = kNavAreaBlocked);
};

}  // namespace cy
