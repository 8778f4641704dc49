#pragma once
// Sphere-shaped collider. Under non-uniform scale the largest axis scale sizes the radius.

#include "platform/physics/Collider.h"

namespace cy {

class SphereCollider final : public Collider {
public:
    /// Centre in the object's local frame (object units).
    glm::vec3 center() const { return center_; }
    void SetCenter(glm::vec3 c);
    /// Radius in object units.
    float radius() const { return radius_; }
    void SetRadius(float r);


private:
    std::unique_ptr<btCollisionShape> CreateShape(glm::vec3 scale, bool forBody) const override;
    glm::vec3 ShapeCenter() const override { return center_; }
    float ShapeVolume(glm::vec3 scale) const override;

    glm::vec3 center_{0.f};
    float radius_ = 0.5f;
};

}  // namespace cy
