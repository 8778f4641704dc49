#pragma once
// Vector and rotation helpers for the world frame: Y up, +Z forward, +X right (left-handed).
// Angles are degrees throughout. Euler angles are (pitch about X, yaw about Y, roll about Z),
// applied roll first, then pitch, then yaw: Euler(e) == yaw * pitch * roll.

#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace cy {

inline constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 kRight{1.0f, 0.0f, 0.0f};

/// Rotation from Euler angles in degrees (x = pitch, y = yaw, z = roll).
glm::quat Euler(glm::vec3 degrees);
inline glm::quat Euler(float pitch, float yaw, float roll) { return Euler(glm::vec3(pitch, yaw, roll)); }
/// Euler angles in degrees, each in [0, 360); Euler(ToEuler(q)) is q. At gimbal lock roll is 0.
glm::vec3 ToEuler(const glm::quat& q);
/// Rotation taking +Z to `forward` and +Y as close to `up` as possible. Zero forward: identity.
glm::quat LookRotation(glm::vec3 forward, glm::vec3 up = kUp);
/// Turns `from` towards `to` by at most `maxDegrees`, never past `to`.
glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees);

/// The rotated frame's axes.
inline glm::vec3 Forward(const glm::quat& q) { return q * kForward; }
inline glm::vec3 Up(const glm::quat& q) { return q * kUp; }
inline glm::vec3 Right(const glm::quat& q) { return q * kRight; }

/// Angle in degrees, [0, 180], between two rotations.
float Angle(const glm::quat& a, const glm::quat& b);
/// Angle in degrees, [0, 180], between two directions; 0 if either is zero.
float Angle(glm::vec3 from, glm::vec3 to);
/// Angle in degrees, [-180, 180], between two directions, signed by the turn about `axis`:
/// with axis = up, turning to the right is positive (+Z to +X is +90).
float SignedAngle(glm::vec3 from, glm::vec3 to, glm::vec3 axis);

/// Moves `current` towards `target` by at most `maxDelta`, never past it.
float MoveTowards(float current, float target, float maxDelta);
glm::vec3 MoveTowards(glm::vec3 current, glm::vec3 target, float maxDistance);
/// `v` shortened to at most `maxLength`.
glm::vec3 ClampMagnitude(glm::vec3 v, float maxLength);

/// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Saturates.
int RoundToInt(float value);
/// `value` clamped to [0, 1].
float Clamp01(float value);
/// Where `value` lies between `a` and `b`, clamped to [0, 1]; 0 when a == b.
float InverseLerp(float a, float b, float value);
/// a + (b - a) * t with t clamped to [0, 1].
float Lerp(float a, float b, float t);
/// a + (b - a) * t without clamping.
float LerpUnclamped(float a, float b, float t);
/// Shortest signed difference target - current in degrees, in (-180, 180].
float DeltaAngle(float current, float target);
/// `t` wrapped into [0, length).
float Repeat(float t, float length);
/// Critically damped follow of `target`; `velocity` is state the caller keeps (units/s).
/// `smoothTime` is roughly the time to reach the target (s), `deltaTime` the step (s).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = std::numeric_limits<float>::infinity());

}  // namespace cy
