#pragma once
// A path through a list of points, walked at constant speed: `PointAtFraction(0.5)` is half
// way along its length. Catmull-Rom paths pass exactly through every point; the length is
// measured on `resolution` samples per segment.

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "platform/tween/TweenTypes.h"

namespace cy {

class TweenPath {
public:
    TweenPath() = default;
    TweenPath(PathType type, int resolution) : type_(type), resolution_(resolution < 1 ? 1 : resolution) {}

    /// Keeps room for `pointCount` points so a later Build allocates nothing.
    void Reserve(std::size_t pointCount);
    /// Replaces the points (at least one) and measures the path.
    void Build(const glm::vec3* points, std::size_t count);
    void Build(const std::vector<glm::vec3>& points) { Build(points.data(), points.size()); }

    /// Metres along the whole path (as sampled).
    float length() const { return length_; }
    std::size_t pointCount() const { return points_.size(); }
    const glm::vec3& point(std::size_t i) const { return points_[i]; }
    /// Distance along the path at which point `i` is reached.
    float DistanceAtPoint(std::size_t i) const;

    /// Position after `fraction` (0..1, clamped) of the length.
    glm::vec3 PointAtFraction(float fraction) const;
    /// Position at curve parameter `u` in [0, pointCount - 1]; point i sits at u = i.
    glm::vec3 PointAtParameter(float u) const;

private:
    PathType type_ = PathType::CatmullRom;
    int resolution_ = 10;
    std::vector<glm::vec3> points_;
    std::vector<float> distances_;  // cumulative, one per sample; sample k sits at u = k / resolution
    float length_ = 0.f;
};

}  // namespace cy
