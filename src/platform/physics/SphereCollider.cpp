/*
 * Builds a Bullet sphere and computes its volume from one radius, both sized through RadiusScale,
 * while the setters store a value and then mark the shape dirty.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>
#include <glm/gtc/constants.hpp>

namespace cy {

namespace {
float RadiusScale(glm::vec3 scale) {
    const glm::vec3 a = glm::abs(scale);
    return std::max({a.x, a.y, a.z});
}
}  // namespace

void SphereCollider::SetCenter(glm::vec3 c) {
    center_ = c;
    MarkShapeDirty();
}

void SphereCollider::SetRadius(float r) {
    radius_ = r;
    MarkShapeDirty();
}

std::unique_ptr<btCollisionShape> SphereCollider::CreateShape(glm::vec3 scale, bool) const {
    // The floor keeps a zero radius or scale from making a sphere of no size; ShapeVolume has no
    // floor and returns 0 then.
    return std::make_unique<btSphereShape>(std::max(1e-4f, std::abs(radius_) * RadiusScale(scale)));
}

float SphereCollider::ShapeVolume(glm::vec3 scale) const {
    const float r = std::abs(radius_) * RadiusScale(scale);
    return 4.f / 3.f * glm::pi<float>() * r * r * r;
}

}  // namespace cy
