/*
 * Appends world-space shapes to flat vertex and index arrays, and marking volumes to a separate
 * list. Floors and boxes reduce to AddQuad, and quads, triangles and meshes store their corners
 * through AddVertex. No corner is shared between calls, so earlier indices stay valid as shapes
 * are added. Input is stored without checks.
 */
#include "platform/navigation/NavGeometry.h"

#include <utility>

namespace cy {

int NavGeometry::AddVertex(glm::vec3 p) {
    vertices.push_back(p.x);
    vertices.push_back(p.y);
    vertices.push_back(p.z);
    return vertexCount() - 1;
}

void NavGeometry::AddTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    indices.push_back(AddVertex(a));
    indices.push_back(AddVertex(b));
    indices.push_back(AddVertex(c));
}

void NavGeometry::AddQuad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    // Declarators are evaluated left to right, so the corners get consecutive indices in the order
    // a, b, c, d.
    const int ia = AddVertex(a), ib = AddVertex(b), ic = AddVertex(c), id = AddVertex(d);
    // Splits along the a-c diagonal, which keeps the winding in both halves: on empty geometry the
    // indices are 0, 1, 2 and 0, 2, 3.
    indices.insert(indices.end(), {ia, ib, ic, ia, ic, id});
}

void NavGeometry::AddFloor(float minX, float minZ, float maxX, float maxZ, float y) {
    // Clockwise from above: (min,min) -> (min,max) -> (max,max) -> (max,min).
    AddQuad({minX, y, minZ}, {minX, y, maxZ}, {maxX, y, maxZ}, {maxX, y, minZ});
}

void NavGeometry::AddBox(glm::vec3 min, glm::vec3 max) {
    // For min (0, 0, 0) and max (4, 2, 6) both the centre and the half size are (2, 1, 3). Each
    // min component must not exceed its max, since one negative half size mirrors the box and
    // turns its faces inward.
    const glm::vec3 c = (min + max) * 0.5f;
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(c, 1.0f);
    AddBox(m, (max - min) * 0.5f);
}

void NavGeometry::AddBox(const glm::mat4& toWorld, glm::vec3 h) {
    static constexpr float kCorners[8][3] = {
        {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1},
        {-1, 1, -1},  {1, 1, -1},  {1, 1, 1},  {-1, 1, 1},
    };
    // Each face is listed so that (b - a) x (c - a) points out of the box.
    static constexpr int kFaces[6][4] = {
        {4, 7, 6, 5},  // top (+y)
        {0, 1, 2, 3},  // bottom (-y)
        {1, 5, 6, 2},  // +x
        {0, 3, 7, 4},  // -x
        {3, 2, 6, 7},  // +z
        {0, 4, 5, 1},  // -z
    };
    glm::vec3 w[8];
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 local(kCorners[i][0] * h.x, kCorners[i][1] * h.y, kCorners[i][2] * h.z);
        w[i] = glm::vec3(toWorld * glm::vec4(local, 1.0f));
    }
    for (const auto& f : kFaces) AddQuad(w[f[0]], w[f[1]], w[f[2]], w[f[3]]);
}

void NavGeometry::AddMesh(const float* xyz, int count, const int* tris, int indexCount,
                          const glm::mat4& toWorld) {
    // Must be read before the loop appends: with 10 vertices present, mesh index 2 becomes 12.
    const int base = vertexCount();
    for (int i = 0; i < count; ++i) {
        const glm::vec4 p = toWorld * glm::vec4(xyz[i * 3], xyz[i * 3 + 1], xyz[i * 3 + 2], 1.0f);
        AddVertex(glm::vec3(p));
    }
    // Out-of-range indices are kept as given (offset) so the builder reports them.
    for (int i = 0; i + 2 < indexCount; i += 3) {
        // One or two leftover indices are dropped, so an indexCount of 7 gives two triangles.
        indices.push_back(base + tris[i]);
        indices.push_back(base + tris[i + 1]);
        indices.push_back(base + tris[i + 2]);
    }
}

void NavGeometry::AddVolume(std::vector<glm::vec3> footprint, float minY, float maxY,
                            std::uint8_t area) {
    volumes.push_back(NavVolume{std::move(footprint), minY, maxY, area});
}

}  // namespace cy
