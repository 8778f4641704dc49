#pragma once
// Exact point and sphere tests against single Bullet shapes (internal). None of them
// allocates, so overlap queries and explosions stay allocation-free.

#include <LinearMath/btTransform.h>

class btCollisionShape;

namespace cy::bt {

/// Closest point of `shape` placed at `pose` to `point`. Returns false when the shape kind
/// is not supported (compounds, or triangle meshes when `searchRadius` < 0). `inside` is
/// set when the point lies within a solid shape (then `closest` == `point`). For triangle
/// meshes only triangles within `searchRadius` of the point are examined; with none there,
/// the function returns false.
bool ClosestPoint(const btCollisionShape& shape, const btTransform& pose, const btVector3& point,
                  float searchRadius, btVector3& closest, bool& inside);

/// Whether the sphere touches or lies inside the shape.
bool SphereTouches(const btCollisionShape& shape, const btTransform& pose, const btVector3& center, float radius);

}  // namespace cy::bt
