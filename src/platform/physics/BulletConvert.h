/*
 * Copies vectors, quaternions and poses component by component, with no change of units or axes; a
 * pose here is position and rotation only, without scale.
 */
#pragma once
// Conversions between GLM and Bullet types (internal to the physics module).

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace cy::bt {

inline btVector3 ToBt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(glm::quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
// glm's constructor takes w first, Bullet's takes it last.
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(glm::vec3 p, glm::quat q) { return btTransform(ToBt(q), ToBt(p)); }
// Bullet derives this quaternion from the 3x3 basis, so normalizing removes the rounding error.
inline glm::quat RotationOf(const btTransform& t) { return glm::normalize(ToGlm(t.getRotation())); }
inline glm::vec3 PositionOf(const btTransform& t) { return ToGlm(t.getOrigin()); }

}  // namespace cy::bt
