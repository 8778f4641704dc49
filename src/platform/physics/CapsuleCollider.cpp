/*
 * Turns radius, total height and axis into a Bullet capsule. Shape and volume both go through
 * Dimensions, so the mass share matches the shape that collides.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>
#include <glm/gtc/constants.hpp>

namespace cy {

void CapsuleCollider::SetCenter(glm::vec3 c) {
    center_ = c;
    MarkShapeDirty();
}

void CapsuleCollider::SetRadius(float r) {
    radius_ = r;
    MarkShapeDirty();
}

void CapsuleCollider::SetHeight(float h) {
    height_ = h;
    MarkShapeDirty();
}

void CapsuleCollider::SetDirection(int axis) {
    direction_ = std::clamp(axis, 0, 2);
    MarkShapeDirty();
}

// Height scales along the long axis, radius by the larger of the other two. With scale (1, 2, 3),
// axis Y, radius 0.5 and height 2, the radius is 1.5, the total 4 and halfCylinder 0.5.
void CapsuleCollider::Dimensions(glm::vec3 scale, float& radius, float& halfCylinder) const {
    const glm::vec3 a = glm::abs(scale);
    const int d = direction_;
    const float along = a[d];
    const float across = std::max(a[(d + 1) % 3], a[(d + 2) % 3]);
    radius = std::max(1e-4f, std::abs(radius_) * across);
    // A height below two radii gives a sphere, never a negative cylinder.
    const float total = std::max(std::abs(height_) * along, 2.f * radius);
    halfCylinder = 0.5f * (total - 2.f * radius);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape(glm::vec3 scale, bool) const {
    float r = 0.f, half = 0.f;
    Dimensions(scale, r, half);
    // Bullet takes the length of the cylinder part, without the ends.
    switch (direction_) {
        case 0: return std::make_unique<btCapsuleShapeX>(r, 2.f * half);
        case 2: return std::make_unique<btCapsuleShapeZ>(r, 2.f * half);
        default: return std::make_unique<btCapsuleShape>(r, 2.f * half);
    }
}

float CapsuleCollider::ShapeVolume(glm::vec3 scale) const {
    float r = 0.f, half = 0.f;
    Dimensions(scale, r, half);
    return glm::pi<float>() * r * r * (2.f * half) + 4.f / 3.f * glm::pi<float>() * r * r * r;
}

}  // namespace cy
