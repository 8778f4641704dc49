#include "platform/tween/TweenPath.h"

#include <algorithm>
#include <cmath>

namespace cy {

void TweenPath::Reserve(std::size_t pointCount) {
    points_.reserve(pointCount);
    const std::size_t segments = pointCount > 1 ? pointCount - 1 : 0;
    distances_.reserve(segments * static_cast<std::size_t>(resolution_) + 1);
}

void TweenPath::Build(const glm::vec3* points, std::size_t count) {
    points_.assign(points, points + count);
    distances_.clear();
    length_ = 0.f;
    if (points_.empty()) return;
    distances_.push_back(0.f);
    const std::size_t segments = points_.size() - 1;
    const std::size_t samples = segments * static_cast<std::size_t>(resolution_);
    glm::vec3 prev = points_.front();
    for (std::size_t k = 1; k <= samples; ++k) {
        const glm::vec3 p = PointAtParameter(static_cast<float>(k) / static_cast<float>(resolution_));
        length_ += glm::length(p - prev);
        distances_.push_back(length_);
        prev = p;
    }
}

float TweenPath::DistanceAtPoint(std::size_t i) const {
    const std::size_t k = i * static_cast<std::size_t>(resolution_);
    return k < distances_.size() ? distances_[k] : length_;
}

glm::vec3 TweenPath::PointAtParameter(float u) const {
    if (points_.empty()) return glm::vec3(0.f);
    const std::size_t last = points_.size() - 1;
    if (last == 0 || !(u > 0.f)) return points_.front();
    if (u >= static_cast<float>(last)) return points_.back();
    const std::size_t i = std::min(static_cast<std::size_t>(u), last - 1);
    const float t = u - static_cast<float>(i);
    const glm::vec3& p1 = points_[i];
    const glm::vec3& p2 = points_[i + 1];
    if (type_ == PathType::Linear) return p1 + (p2 - p1) * t;
    // Past the ends the curve continues the first and last segment straight on, which
    // gives the end points a natural tangent.
    const glm::vec3 p0 = i > 0 ? points_[i - 1] : 2.f * p1 - p2;
    const glm::vec3 p3 = i + 2 <= last ? points_[i + 2] : 2.f * p2 - p1;
    const float t2 = t * t, t3 = t2 * t;
    return 0.5f * (2.f * p1 + (p2 - p0) * t + (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * t2 +
                   (3.f * p1 - p0 - 3.f * p2 + p3) * t3);
}

glm::vec3 TweenPath::PointAtFraction(float fraction) const {
    if (points_.empty()) return glm::vec3(0.f);
    if (!(fraction > 0.f)) return points_.front();
    if (fraction >= 1.f || !(length_ > 0.f)) return points_.back();
    const float d = fraction * length_;
    // First sample at or beyond d; the parameter is interpolated between it and the one before.
    const auto it = std::lower_bound(distances_.begin(), distances_.end(), d);
    if (it == distances_.end()) return points_.back();
    const std::size_t k = static_cast<std::size_t>(it - distances_.begin());
    if (k == 0 || *it == d) return PointAtParameter(static_cast<float>(k) / static_cast<float>(resolution_));
    const float d0 = distances_[k - 1], d1 = *it;
    if (!(d1 > d0)) return PointAtParameter(static_cast<float>(k) / static_cast<float>(resolution_));
    // Within one sample the curve's speed can still change a lot (tight bends): find the
    // parameter whose chord from the sample start has the wanted length, by a few
    // false-position steps, rather than assuming even speed across the sample.
    const float inv = 1.f / static_cast<float>(resolution_);
    const float ua = static_cast<float>(k - 1) * inv;
    const glm::vec3 a = PointAtParameter(ua);
    const float want = d - d0;
    float lo = 0.f, hi = 1.f, flo = -want, fhi = (d1 - d0) - want;
    float s = want / (d1 - d0);
    for (int i = 0; i < 4; ++i) {
        const float f = glm::length(PointAtParameter(ua + s * inv) - a) - want;
        if (std::fabs(f) < 1e-5f * (d1 - d0)) break;
        if (f < 0.f) {
            lo = s;
            flo = f;
        } else {
            hi = s;
            fhi = f;
        }
        s = fhi > flo ? lo + (hi - lo) * (-flo / (fhi - flo)) : 0.5f * (lo + hi);
    }
    return PointAtParameter(ua + s * inv);
}

}  // namespace cy
