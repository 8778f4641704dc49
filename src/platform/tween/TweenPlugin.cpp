/*
 * Turns an eased share into a written value for rotations, for punches that swing around a start
 * vector and for walks along a path. Begin reads the start through the getter and works out what
 * the motion needs, so it has to run before Apply, and before a rotation's ChangeSize. Apply
 * computes from that stored start, not from the current value, so it can repeat, jump or go
 * backwards without drifting.
 */
#include "platform/tween/TweenPlugin.h"

#include <algorithm>
#include <cmath>

#include "platform/math/MathUtil.h"

namespace cy {

namespace {

constexpr float kPi = 3.14159265358979f;

// Shortest arc taking `from` to `to`: angle (radians) and axis, so that
// angleAxis(angle, axis) * from == to.
void ShortestArc(const glm::quat& from, const glm::quat& to, float& angle, glm::vec3& axis) {
    glm::quat d = glm::normalize(to * glm::inverse(from));
    // q and -q are the same rotation, but a negative w describes the long way round: 270 degrees
    // becomes 90 the other way.
    if (d.w < 0.f) d = -d;
    const float s = std::sqrt(std::max(0.f, 1.f - d.w * d.w));
    // With almost no rotation the axis is undefined and the division below would blow up; at angle
    // 0 an arbitrary unit axis will do.
    if (s < 1e-6f) {
        angle = 0.f;
        axis = glm::vec3(0.f, 1.f, 0.f);
        return;
    }
    angle = 2.f * std::atan2(s, d.w);
    axis = glm::vec3(d.x, d.y, d.z) / s;
}

}  // namespace

// --- rotation ------------------------------------------------------------------------

RotationPlugin::RotationPlugin(std::function<glm::quat()> getter, std::function<void(glm::quat)> setter,
                               glm::vec3 endEuler, RotateMode mode)
    : get_(std::move(getter)), set_(std::move(setter)), endEuler_(endEuler), mode_(mode) {}

RotationPlugin::RotationPlugin(std::function<glm::quat()> getter, std::function<void(glm::quat)> setter,
                               glm::quat end)
    : get_(std::move(getter)), set_(std::move(setter)), endQuat_(end), quatTarget_(true) {}

void RotationPlugin::Begin(bool relative) {
    start_ = glm::normalize(get_());
    if (quatTarget_) {
        // Relative: turn by `end` on top of the start rotation.
        target_ = glm::normalize(relative ? endQuat_ * start_ : endQuat_);
        ShortestArc(start_, target_, angle_, axis_);
        return;
    }
    startEuler_ = ToEuler(start_);
    if (mode_ == RotateMode::FastBeyond360) {
        // Kept as plain degrees per axis so that full turns survive: from 0 to 720 stays two
        // turns, which a quaternion could not tell from standing still.
        changeEuler_ = relative ? endEuler_ : endEuler_ - startEuler_;
        target_ = Euler(startEuler_ + changeEuler_);
        return;
    }
    target_ = Euler(relative ? startEuler_ + endEuler_ : endEuler_);
    ShortestArc(start_, target_, angle_, axis_);
}

void RotationPlugin::Apply(float e, int increments) {
    // The two ends are written from the stored rotations, so they carry no rounding from the angle
    // arithmetic.
    if (increments == 0 && e == 1.f) return set_(target_);
    if (increments == 0 && e == 0.f) return set_(start_);
    // Each finished incremental loop adds one whole change: 2 increments at e = 0.5 turn by 2.5
    // times the angle.
    const float s = static_cast<float>(increments) + e;
    if (!quatTarget_ && mode_ == RotateMode::FastBeyond360) return set_(Euler(startEuler_ + changeEuler_ * s));
    set_(glm::normalize(glm::angleAxis(angle_ * s, axis_) * start_));
}

float RotationPlugin::ChangeSize() const {
    // The axis that turns furthest sets the size, in degrees: a change of (90, -360, 0) gives 360,
    // so a speed-based tween reads its speed as degrees per second.
    if (!quatTarget_ && mode_ == RotateMode::FastBeyond360)
        return std::max({std::fabs(changeEuler_.x), std::fabs(changeEuler_.y), std::fabs(changeEuler_.z)});
    return glm::degrees(angle_);
}

// --- punch ---------------------------------------------------------------------------

glm::vec3 PunchOffset(glm::vec3 punch, int vibrato, float elasticity, float t) {
    if (!(t > 0.f) || t >= 1.f) return glm::vec3(0.f);
    // One swing per half wave: the first goes out by the full punch, each later one is
    // smaller by the same step and turns the other way, scaled by the elasticity.
    const int swings = std::max(vibrato, 0) + 1;
    // With vibrato 3 there are 4 swings; t = 0.375 gives x = 1.5, the middle of swing 1. Its size
    // is 0.75, and with elasticity 0.5 the offset is -0.375 times the punch.
    const float x = t * static_cast<float>(swings);
    const int i = std::min(static_cast<int>(x), swings - 1);
    const float local = x - static_cast<float>(i);
    const float size = 1.f - static_cast<float>(i) / static_cast<float>(swings);
    const float sign = (i % 2 == 0) ? 1.f : -std::clamp(elasticity, 0.f, 1.f);
    return punch * (size * sign * std::sin(kPi * local));
}

PunchPlugin::PunchPlugin(std::function<glm::vec3()> getter, std::function<void(glm::vec3)> setter,
                         glm::vec3 punch, int vibrato, float elasticity)
    : get_(std::move(getter)), set_(std::move(setter)), punch_(punch), vibrato_(vibrato), elasticity_(elasticity) {}

void PunchPlugin::Begin(bool /*relative*/) { start_ = get_(); }

void PunchPlugin::Apply(float e, int /*increments*/) { set_(start_ + PunchOffset(punch_, vibrato_, elasticity_, e)); }

// --- path ----------------------------------------------------------------------------

PathPlugin::PathPlugin(std::function<glm::vec3()> getter, std::function<void(glm::vec3)> setter,
                       std::vector<glm::vec3> waypoints, PathType type, int resolution)
    : get_(std::move(getter)), set_(std::move(setter)), waypoints_(std::move(waypoints)), path_(type, resolution) {
    // One more than the waypoints, for the start point that Begin puts in front; with this room
    // Begin does not have to grow the list.
    points_.reserve(waypoints_.size() + 1);
    path_.Reserve(waypoints_.size() + 1);
}

void PathPlugin::Begin(bool relative) {
    const glm::vec3 start = get_();
    points_.clear();
    points_.push_back(start);
    for (const glm::vec3& w : waypoints_) {
        const glm::vec3 p = relative ? start + w : w;
        // A waypoint on top of the previous point (typically the start itself) would add a
        // zero-length segment, which a Catmull-Rom curve turns into a hook backwards.
        if (glm::length(p - points_.back()) > 1e-5f) points_.push_back(p);
    }
    path_.Build(points_);
}

void PathPlugin::Apply(float e, int increments) {
    glm::vec3 p = path_.PointAtFraction(e);
    // Each finished loop shifts the path by its start-to-end offset, so the next one continues
    // where the last ended: a path from 0 to 5 is moved by 10 after two loops.
    if (increments != 0) p += (points_.back() - points_.front()) * static_cast<float>(increments);
    set_(p);
}

}  // namespace cy
