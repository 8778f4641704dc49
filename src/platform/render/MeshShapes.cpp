#include "platform/render/MeshShapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

namespace cy::MeshShapes {

namespace {

// One sheet of a box-like face: the grid P(i, j) = N*offset + U*s[i] + V*t[j] with
// cross(U, V) = N, so the triangles below face N (see the winding rule in Mesh.h). With a
// corner radius the points are pushed onto the rounded box of half size `half`.
void AddFaceGrid(Mesh& m, glm::vec3 n, glm::vec3 u, glm::vec3 v, float offset, const std::vector<float>& s,
                 const std::vector<float>& t, glm::vec3 half, float radius) {
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    const float s0 = s.front(), s1 = s.back(), t0 = t.front(), t1 = t.back();
    for (float tj : t) {
        for (float si : s) {
            glm::vec3 p = n * offset + u * si + v * tj;
            glm::vec3 normal = n;
            if (radius > 0.f) {
                const glm::vec3 inner = glm::clamp(p, -(half - radius), half - radius);
                const glm::vec3 d = p - inner;
                const float len = glm::length(d);
                if (len > 1e-9f) {
                    normal = d / len;
                    p = inner + normal * radius;
                }
            }
            m.vertices.push_back(p);
            m.normals.push_back(normal);
            m.uvs.emplace_back(s1 > s0 ? (si - s0) / (s1 - s0) : 0.f, t1 > t0 ? (tj - t0) / (t1 - t0) : 0.f);
        }
    }
    const auto cols = static_cast<std::uint32_t>(s.size());
    for (std::uint32_t j = 0; j + 1 < t.size(); ++j) {
        for (std::uint32_t i = 0; i + 1 < cols; ++i) {
            const std::uint32_t a = base + j * cols + i;  // (i, j)
            const std::uint32_t b = a + 1;                // (i+1, j)
            const std::uint32_t c = a + cols + 1;         // (i+1, j+1)
            const std::uint32_t d = a + cols;             // (i, j+1)
            m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
        }
    }
}

// Grid coordinates across a side of half length `h`: evenly spaced over each rounded band
// of width `r` at the ends, one flat cell between them.
std::vector<float> BoxSteps(float h, float r, int segments) {
    std::vector<float> out;
    if (r <= 0.f) return {-h, h};
    for (int k = 0; k <= segments; ++k) out.push_back(-h + r * static_cast<float>(k) / static_cast<float>(segments));
    for (int k = 0; k <= segments; ++k) {
        const float x = (h - r) + r * static_cast<float>(k) / static_cast<float>(segments);
        if (x > out.back() + 1e-6f) out.push_back(x);
    }
    return out;
}

// A point of a profile turned about the Y axis: distance from the axis, height, and the
// outward normal in that (r, y) plane.
struct ProfilePoint {
    float r, y;
    glm::vec2 n;
};
using Strip = std::vector<ProfilePoint>;

// Turns each strip about +Y. Strips run counter-clockwise in the (r right, y up) plane with
// their normals on the outside; consecutive strips meet at hard edges.
void Revolve(Mesh& m, const std::vector<Strip>& strips, int segments) {
    float total = 0.f;
    for (const auto& s : strips)
        for (std::size_t i = 1; i < s.size(); ++i) total += std::hypot(s[i].r - s[i - 1].r, s[i].y - s[i - 1].y);
    float run = 0.f;
    const auto cols = static_cast<std::uint32_t>(segments + 1);
    for (const auto& strip : strips) {
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        for (std::size_t i = 0; i < strip.size(); ++i) {
            if (i > 0) run += std::hypot(strip[i].r - strip[i - 1].r, strip[i].y - strip[i - 1].y);
            const ProfilePoint& p = strip[i];
            for (int j = 0; j <= segments; ++j) {
                const float a = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(segments);
                const float c = std::cos(a), s = std::sin(a);
                m.vertices.emplace_back(p.r * c, p.y, p.r * s);
                m.normals.push_back(glm::normalize(glm::vec3(p.n.x * c, p.n.y, p.n.x * s)));
                m.uvs.emplace_back(static_cast<float>(j) / static_cast<float>(segments), total > 0.f ? run / total : 0.f);
            }
        }
        for (std::uint32_t i = 0; i + 1 < strip.size(); ++i) {
            const bool lowOnAxis = strip[i].r < 1e-7f;
            const bool highOnAxis = strip[i + 1].r < 1e-7f;
            for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
                const std::uint32_t a = base + i * cols + j;        // (i, j)
                const std::uint32_t b = base + (i + 1) * cols + j;  // (i+1, j)
                const std::uint32_t c = b + 1;                      // (i+1, j+1)
                const std::uint32_t d = a + 1;                      // (i, j+1)
                // A quad touching the axis collapses to one triangle.
                if (!highOnAxis) m.indices.insert(m.indices.end(), {a, b, c});
                if (!lowOnAxis) m.indices.insert(m.indices.end(), {a, c, d});
            }
        }
    }
}

// Quarter arc about (cr, cy) of radius `rad` from angle a0 to a1 (radians), outward normals.
void AppendArc(Strip& s, float cr, float cy, float rad, float a0, float a1, int steps, bool skipFirst) {
    for (int k = skipFirst ? 1 : 0; k <= steps; ++k) {
        const float a = a0 + (a1 - a0) * static_cast<float>(k) / static_cast<float>(steps);
        const glm::vec2 n(std::cos(a), std::sin(a));
        s.push_back({std::max(0.f, cr + rad * n.x), cy + rad * n.y, n});
    }
}

Strip Line(float r0, float y0, float r1, float y1) {
    const glm::vec2 t = glm::normalize(glm::vec2(r1 - r0, y1 - y0));
    const glm::vec2 n(t.y, -t.x);  // the outside of a counter-clockwise profile
    return {{r0, y0, n}, {r1, y1, n}};
}

Mesh Finish(Mesh m, const char* name) {
    m.name = name;
    m.RecalculateBounds();
    return m;
}

// Adds one flat polygon (a fan) facing `normal`, whatever order its corners come in.
void AddFlat(Mesh& m, const std::vector<glm::vec3>& corners, glm::vec3 normal, const std::vector<glm::vec2>& uv) {
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        m.vertices.push_back(corners[i]);
        m.normals.push_back(normal);
        m.uvs.push_back(uv[i]);
    }
    const bool flip = glm::dot(glm::cross(corners[1] - corners[0], corners[2] - corners[0]), normal) < 0.f;
    for (std::uint32_t i = 1; i + 1 < corners.size(); ++i) {
        if (flip)
            m.indices.insert(m.indices.end(), {base, base + i + 1, base + i});
        else
            m.indices.insert(m.indices.end(), {base, base + i, base + i + 1});
    }
}

}  // namespace

Mesh Box(glm::vec3 size, float cornerRadius, int cornerSegments) {
    size = glm::max(size, glm::vec3(1e-4f));
    const glm::vec3 h = size * 0.5f;
    const float r = std::clamp(cornerRadius, 0.f, std::min({h.x, h.y, h.z}));
    const int seg = std::max(1, cornerSegments);
    const std::vector<float> sx = BoxSteps(h.x, r, seg), sy = BoxSteps(h.y, r, seg), sz = BoxSteps(h.z, r, seg);
    Mesh m;
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    AddFaceGrid(m, X, Y, Z, h.x, sy, sz, h, r);
    AddFaceGrid(m, -X, Z, Y, h.x, sz, sy, h, r);
    AddFaceGrid(m, Y, Z, X, h.y, sz, sx, h, r);
    AddFaceGrid(m, -Y, X, Z, h.y, sx, sz, h, r);
    AddFaceGrid(m, Z, X, Y, h.z, sx, sy, h, r);
    AddFaceGrid(m, -Z, Y, X, h.z, sy, sx, h, r);
    return Finish(std::move(m), r > 0.f ? "RoundedBox" : "Cube");
}

Mesh Sphere(float radius, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    Strip s;
    AppendArc(s, 0.f, 0.f, radius, -glm::half_pi<float>(), glm::half_pi<float>(), rings, false);
    s.front().r = s.back().r = 0.f;
    Mesh m;
    Revolve(m, {s}, segments);
    return Finish(std::move(m), "Sphere");
}

Mesh Cylinder(float radius, float height, int segments) {
    segments = std::max(3, segments);
    const float hy = height * 0.5f;
    Mesh m;
    Revolve(m, {Line(0.f, -hy, radius, -hy), Line(radius, -hy, radius, hy), Line(radius, hy, 0.f, hy)}, segments);
    return Finish(std::move(m), "Cylinder");
}

Mesh Capsule(float radius, float height, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(1, rings);
    const float half = std::max(0.f, height * 0.5f - radius);
    Strip s;
    AppendArc(s, 0.f, -half, radius, -glm::half_pi<float>(), 0.f, rings, false);
    AppendArc(s, 0.f, half, radius, 0.f, glm::half_pi<float>(), rings, half <= 0.f);
    s.front().r = s.back().r = 0.f;
    Mesh m;
    Revolve(m, {s}, segments);
    return Finish(std::move(m), "Capsule");
}

Mesh Plane(glm::vec2 size, int subdivisions) {
    subdivisions = std::max(1, subdivisions);
    std::vector<float> sx, sz;
    for (int k = 0; k <= subdivisions; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(subdivisions) - 0.5f;
        sx.push_back(f * size.x);
        sz.push_back(f * size.y);
    }
    Mesh m;
    AddFaceGrid(m, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0.f, sz, sx, glm::vec3(0.f), 0.f);
    return Finish(std::move(m), "Plane");
}

Mesh Quad(glm::vec2 size) {
    Mesh m;
    AddFaceGrid(m, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 0.f, {-size.y * 0.5f, size.y * 0.5f},
                {-size.x * 0.5f, size.x * 0.5f}, glm::vec3(0.f), 0.f);
    return Finish(std::move(m), "Quad");
}

Mesh Wheel(float radius, float width, float rimRadius, int segments) {
    segments = std::max(6, segments);
    radius = std::max(radius, 1e-3f);
    width = std::max(width, 1e-3f);
    const float hw = width * 0.5f;
    const float shoulder = std::min(hw * 0.6f, radius * 0.25f);
    rimRadius = std::clamp(rimRadius, 0.f, radius - shoulder - 1e-3f);
    const float inset = width * 0.15f;
    // The profile in the (r, y) plane with y along the axle, counter-clockwise from the hub.
    std::vector<Strip> strips;
    if (rimRadius > 0.f) {
        strips.push_back(Line(0.f, -(hw - inset), rimRadius, -(hw - inset)));  // rim disc
        strips.push_back(Line(rimRadius, -(hw - inset), rimRadius, -hw));      // lip, facing the axle
        strips.push_back(Line(rimRadius, -hw, radius - shoulder, -hw));        // side wall
    } else {
        strips.push_back(Line(0.f, -hw, radius - shoulder, -hw));
    }
    Strip tread;
    AppendArc(tread, radius - shoulder, -hw + shoulder, shoulder, -glm::half_pi<float>(), 0.f, 3, false);
    AppendArc(tread, radius - shoulder, hw - shoulder, shoulder, 0.f, glm::half_pi<float>(), 3, false);
    strips.push_back(tread);
    if (rimRadius > 0.f) {
        strips.push_back(Line(radius - shoulder, hw, rimRadius, hw));
        strips.push_back(Line(rimRadius, hw, rimRadius, hw - inset));
        strips.push_back(Line(rimRadius, hw - inset, 0.f, hw - inset));
    } else {
        strips.push_back(Line(radius - shoulder, hw, 0.f, hw));
    }
    Mesh m;
    Revolve(m, strips, segments);
    // Lay the axle along X: a quarter turn about Z, (x, y, z) -> (-y, x, z), keeps the winding.
    for (auto& v : m.vertices) v = {-v.y, v.x, v.z};
    for (auto& n : m.normals) n = {-n.y, n.x, n.z};
    return Finish(std::move(m), "Wheel");
}

Mesh Wedge(glm::vec3 size) {
    size = glm::max(size, glm::vec3(1e-4f));
    const glm::vec3 h = size * 0.5f;
    Mesh m;
    const glm::vec3 fbl(-h.x, -h.y, -h.z), fbr(h.x, -h.y, -h.z);  // front bottom edge
    const glm::vec3 bbl(-h.x, -h.y, h.z), bbr(h.x, -h.y, h.z);    // back bottom edge
    const glm::vec3 btl(-h.x, h.y, h.z), btr(h.x, h.y, h.z);      // back top edge
    const std::vector<glm::vec2> q{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, tri{{0, 0}, {1, 0}, {1, 1}};
    AddFlat(m, {fbl, fbr, bbr, bbl}, {0, -1, 0}, q);
    AddFlat(m, {bbl, bbr, btr, btl}, {0, 0, 1}, q);
    AddFlat(m, {fbl, fbr, btr, btl}, glm::normalize(glm::vec3(0.f, size.z, -size.y)), q);
    AddFlat(m, {fbl, bbl, btl}, {-1, 0, 0}, tri);
    AddFlat(m, {fbr, bbr, btr}, {1, 0, 0}, tri);
    return Finish(std::move(m), "Wedge");
}

}  // namespace cy::MeshShapes
