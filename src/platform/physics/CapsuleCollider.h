#pragma once
// Capsule collider: a cylinder with hemispherical ends along one local axis.

#include "platform/physics/Collider.h"

namespace cy {

class CapsuleCollider final : public Collider {
public:
    /// Centre in the object's local frame (object units).
    glm::vec3 center() const { return center_; }
    void SetCenter(glm::vec3 c);
    /// Radius of the ends, object units.
    float radius() const { return radius_; }
    void SetRadius(float r);
    /// Total length including both ends, object units (never less than two radii).
    float height() const { return height_; }
    void SetHeight(float h);
    /// Long axis: 0 = X, 1 = Y, 2 = Z.
    int direction() const { return direction_; }
    void SetDirection(int axis);


private:
    std::unique_ptr<btCollisionShape> CreateShape(glm::vec3 scale, bool forBody) const override;
    glm::vec3 ShapeCenter() const override { return center_; }
    float ShapeVolume(glm::vec3 scale) const override;
    void Dimensions(glm::vec3 scale, float& radius, float& halfCylinder) const;

    glm::vec3 center_{0.f};
    float radius_ = 0.5f;
    float height_ = 2.f;
    int direction_ = 1;
};

}  // namespace cy
