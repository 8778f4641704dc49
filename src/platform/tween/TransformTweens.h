#pragma once
// Tween shortcuts for transforms. Each one targets the transform, so Tweens::Kill(&t)
// finds it and the tween ends by itself when the transform's object is destroyed.
// Positions in metres, angles in degrees, durations in seconds.

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/math/MathUtil.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenTypes.h"

namespace cy {

class Transform;

/// World position to `to`.
Tween DOMove(Transform& t, glm::vec3 to, float duration);
/// Local position (relative to the parent) to `to`.
Tween DOLocalMove(Transform& t, glm::vec3 to, float duration);
/// World rotation to Euler angles (pitch, yaw, roll), the shortest way unless told otherwise.
Tween DORotate(Transform& t, glm::vec3 eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
Tween DOLocalRotate(Transform& t, glm::vec3 eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
/// World rotation to `to`, the shortest way.
Tween DORotateQuaternion(Transform& t, glm::quat to, float duration);
Tween DOLocalRotateQuaternion(Transform& t, glm::quat to, float duration);
/// Turns to face `worldPoint` (direction taken when the tween is made), the shortest way.
Tween DOLookAt(Transform& t, glm::vec3 worldPoint, float duration, glm::vec3 up = kUp);
/// Local scale to `to` (a float scales all three axes alike).
Tween DOScale(Transform& t, glm::vec3 to, float duration);
Tween DOScale(Transform& t, float to, float duration);
/// Punches the local scale by `punch` and springs back to it (see PunchPlugin). Linear ease.
Tween DOPunchScale(Transform& t, glm::vec3 punch, float duration, int vibrato = 10, float elasticity = 1.f);
/// Punches the local position by `punch` and springs back to it. Linear ease.
Tween DOPunchPosition(Transform& t, glm::vec3 punch, float duration, int vibrato = 10, float elasticity = 1.f);
/// Moves the world position along a path through the current position and `waypoints`,
/// at constant speed; `resolution` samples per segment measure its length.
Tween DOPath(Transform& t, std::vector<glm::vec3> waypoints, float duration, PathType type = PathType::CatmullRom,
             int resolution = 10);
/// The same in local position.
Tween DOLocalPath(Transform& t, std::vector<glm::vec3> waypoints, float duration,
                  PathType type = PathType::CatmullRom, int resolution = 10);

}  // namespace cy
