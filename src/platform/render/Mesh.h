#pragma once
// Vertex data of a drawable shape, in the object's own frame (m). Shared meshes are built
// once and then only read (held as std::shared_ptr<const Mesh>); an object that dents its
// mesh works on a copy of its own (MeshFilter::MutableMesh).
//
// Winding: triangle (a, b, c) faces the side that cross(b - a, c - a) points to, which in
// our left-handed frame is the side from which a, b, c run clockwise. Vertex normals point
// to that same side.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace cy {

class Mesh {
public:
    std::string name;
    std::vector<glm::vec3> vertices;     ///< positions, m
    std::vector<glm::vec3> normals;      ///< unit, one per vertex
    std::vector<glm::vec2> uvs;          ///< texture coordinates; empty or one per vertex
    std::vector<std::uint32_t> indices;  ///< triangles, three per face
    glm::vec3 boundsMin{0.f};            ///< of the vertices, m
    glm::vec3 boundsMax{0.f};

    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }

    /// Area-weighted face normals averaged per vertex (vertices at a hard edge are separate).
    void RecalculateNormals();
    /// Marks the normals out of date with the vertices; UpdateNormals recomputes them when
    /// they are needed (a dented copy changes far more often than it is drawn, and headless
    /// never draws it).
    void InvalidateNormals() { normalsStale_ = true; }
    /// Recomputes the normals when InvalidateNormals was called since they were last worked out.
    void UpdateNormals() {
        if (normalsStale_) RecalculateNormals();
    }
    /// The normals lag behind the vertices until UpdateNormals.
    bool normalsStale() const { return normalsStale_; }
    void RecalculateBounds();
    /// Indices in range and a multiple of three, normals and uvs matching the vertices.
    bool Validate(std::string* error = nullptr) const;

    /// A copy of this mesh under another name (made without copying this one's name first).
    Mesh CopyNamed(std::string newName) const;

    /// Grows each time the vertices change, so a drawer knows to upload them again.
    std::uint32_t version() const { return version_; }
    /// Call after changing the arrays in place.
    void MarkChanged() { ++version_; }

private:
    std::uint32_t version_ = 0;
    bool normalsStale_ = false;
};

}  // namespace cy
