#include "platform/math/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace cy {

namespace {

constexpr double kRadToDeg = 57.295779513082320876798;

// Wraps into [0, 360); a tiny negative input must not come back as 360.
float Wrap360(double degrees) {
    double w = std::fmod(degrees, 360.0);
    if (w < 0.0) w += 360.0;
    float f = static_cast<float>(w);
    return f >= 360.0f ? 0.0f : f;
}

}  // namespace

glm::quat Euler(glm::vec3 degrees) {
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat pitch = glm::angleAxis(r.x, kRight);
    const glm::quat yaw = glm::angleAxis(r.y, kUp);
    const glm::quat roll = glm::angleAxis(r.z, kForward);
    return yaw * pitch * roll;
}

glm::vec3 ToEuler(const glm::quat& qf) {
    // Double precision from the quaternion itself: the float matrix loses the small terms
    // that decide yaw close to gimbal lock.
    glm::dquat q(qf.w, qf.x, qf.y, qf.z);
    const double n = glm::length(q);
    if (!(n > 0.0)) return glm::vec3(0.0f);
    q /= n;
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    // Elements (row, column) of the matrix yaw * pitch * roll; m12 = -sin(pitch).
    const double m02 = 2.0 * (x * z + w * y);
    const double m22 = 1.0 - 2.0 * (x * x + y * y);
    const double m12 = 2.0 * (y * z - w * x);
    const double cosPitch = std::sqrt(m02 * m02 + m22 * m22);
    const double pitch = std::atan2(-m12, cosPitch);
    double yaw;
    if (cosPitch > 1e-6) {
        yaw = std::atan2(m02, m22);
    } else {
        // Pitch is +-90, where yaw and roll turn about the same axis: give it all to yaw.
        const double m00 = 1.0 - 2.0 * (y * y + z * z);
        const double m20 = 2.0 * (x * z - w * y);
        yaw = std::atan2(-m20, m00);
    }
    // Roll is whatever twist about Z is left once yaw and pitch are undone. Taking it this
    // way absorbs any error in yaw near gimbal lock, so Euler(ToEuler(q)) stays q.
    const glm::dquat yawPitch = glm::angleAxis(yaw, glm::dvec3(0, 1, 0)) * glm::angleAxis(pitch, glm::dvec3(1, 0, 0));
    const glm::dquat rest = glm::conjugate(yawPitch) * q;
    const double roll = 2.0 * std::atan2(rest.z, rest.w);
    return glm::vec3(Wrap360(pitch * kRadToDeg), Wrap360(yaw * kRadToDeg), Wrap360(roll * kRadToDeg));
}

glm::quat LookRotation(glm::vec3 forward, glm::vec3 up) {
    const float len = glm::length(forward);
    if (!(len > 1e-6f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec3 f = forward / len;
    glm::vec3 r = glm::cross(up, f);
    float rl = glm::length(r);
    if (!(rl > 1e-6f)) {
        // `up` is parallel to forward (or zero): any right-angle reference will do; keep the
        // result continuous with the usual case by preferring world up, then world forward.
        r = glm::cross(std::fabs(f.y) < 0.999f ? kUp : kForward, f);
        rl = glm::length(r);
    }
    r /= rl;
    const glm::vec3 u = glm::cross(f, r);
    return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees) {
    const float angle = Angle(from, to);
    if (angle == 0.0f || maxDegrees >= angle) return to;
    return glm::slerp(from, to, maxDegrees / angle);
}

float Angle(const glm::quat& a, const glm::quat& b) {
    // atan2 of the relative rotation stays exact for tiny angles where acos(dot) does not.
    const glm::quat d = glm::inverse(a) * b;
    const float s = glm::length(glm::vec3(d.x, d.y, d.z));
    return static_cast<float>(2.0 * std::atan2(s, std::fabs(d.w)) * kRadToDeg);
}

float Angle(glm::vec3 from, glm::vec3 to) {
    const float s = glm::length(glm::cross(from, to));
    const float c = glm::dot(from, to);
    if (s == 0.0f && c == 0.0f) return 0.0f;
    return static_cast<float>(std::atan2(s, c) * kRadToDeg);
}

float SignedAngle(glm::vec3 from, glm::vec3 to, glm::vec3 axis) {
    const float angle = Angle(from, to);
    return glm::dot(axis, glm::cross(from, to)) < 0.0f ? -angle : angle;
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

glm::vec3 MoveTowards(glm::vec3 current, glm::vec3 target, float maxDistance) {
    const glm::vec3 d = target - current;
    const float dist = glm::length(d);
    if (dist <= maxDistance || dist == 0.0f) return target;
    return current + d * (maxDistance / dist);
}

glm::vec3 ClampMagnitude(glm::vec3 v, float maxLength) {
    const float len = glm::length(v);
    return len > maxLength ? v * (maxLength / len) : v;
}

int RoundToInt(float value) {
    if (std::isnan(value)) return 0;
    const double v = value;
    double r = std::floor(v);
    const double frac = v - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

float InverseLerp(float a, float b, float value) {
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}

float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float Repeat(float t, float length) {
    if (!(length > 0.0f)) return 0.0f;
    const float r = t - std::floor(t / length) * length;
    return r >= length ? 0.0f : std::max(r, 0.0f);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    if (!(deltaTime > 0.0f)) return current;
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float goal = target;
    const float maxChange = maxSpeed * smoothTime;
    const float change = std::clamp(current - target, -maxChange, maxChange);
    target = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // Never overshoot the real goal.
    if ((goal - current > 0.0f) == (out > goal)) {
        out = goal;
        velocity = 0.0f;
    }
    return out;
}

}  // namespace cy
