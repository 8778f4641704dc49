#pragma once
// Small scenes built in code for the navigation tests: a flat 60 m floor centred on the
// origin with a 10 m square obstacle in the middle, given as a solid box or as a volume.

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "platform/navigation/NavGeometry.h"

namespace cy::navtest {

inline constexpr float kFloorHalf = 30.0f;
inline constexpr float kObstacleHalf = 5.0f;

enum class Obstacle { None, Box, Volume };

inline NavGeometry FloorScene(Obstacle obstacle) {
    NavGeometry g;
    g.AddFloor(-kFloorHalf, -kFloorHalf, kFloorHalf, kFloorHalf, 0.0f);
    if (obstacle == Obstacle::Box) g.AddBox({-kObstacleHalf, 0.0f, -kObstacleHalf}, {kObstacleHalf, 3.0f, kObstacleHalf});
    if (obstacle == Obstacle::Volume)
        g.AddVolume({{-kObstacleHalf, 0, -kObstacleHalf}, {-kObstacleHalf, 0, kObstacleHalf},
                     {kObstacleHalf, 0, kObstacleHalf}, {kObstacleHalf, 0, -kObstacleHalf}},
                    -1.0f, 4.0f);
    return g;
}

/// Floor plus a 3 m high platform (x 10..20, z -5..5) reached by a ramp of `slopeDeg` from -x.
inline NavGeometry RampScene(float slopeDeg) {
    NavGeometry g;
    g.AddFloor(-kFloorHalf, -kFloorHalf, kFloorHalf, kFloorHalf, 0.0f);
    g.AddBox({10.0f, 0.0f, -5.0f}, {20.0f, 3.0f, 5.0f});
    const float run = 3.0f / std::tan(glm::radians(slopeDeg));
    g.AddQuad({10.0f - run, 0.0f, -5.0f}, {10.0f - run, 0.0f, 5.0f}, {10.0f, 3.0f, 5.0f}, {10.0f, 3.0f, -5.0f});
    return g;
}

/// True when the segment a-b crosses the axis-aligned square |x|,|z| < half (XZ plane).
inline bool SegmentHitsSquare(glm::vec3 a, glm::vec3 b, float half) {
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {b.x - a.x, b.z - a.z};
    const float p[2] = {a.x, a.z};
    for (int axis = 0; axis < 2; ++axis) {
        if (std::fabs(d[axis]) < 1e-7f) {
            if (p[axis] <= -half || p[axis] >= half) return false;
            continue;
        }
        float ta = (-half - p[axis]) / d[axis], tb = (half - p[axis]) / d[axis];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 >= t1) return false;
    }
    return true;
}

inline float DistXZ(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace cy::navtest
