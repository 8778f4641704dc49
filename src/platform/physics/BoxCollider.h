#pragma once
// Box-shaped collider.

#include "platform/physics/Collider.h"

namespace cy {

class BoxCollider final : public Collider {
public:
    /// Centre of the box in the object's local frame (object units).
    glm::vec3 center() const { return center_; }
    void SetCenter(glm::vec3 c);
    /// Full edge lengths in the object's local frame (object units; scaled by the object).
    glm::vec3 size() const { return size_; }
    void SetSize(glm::vec3 s);


private:
    std::unique_ptr<btCollisionShape> CreateShape(glm::vec3 scale, bool forBody) const override;
    glm::vec3 ShapeCenter() const override { return center_; }
    float ShapeVolume(glm::vec3 scale) const override;

    glm::vec3 center_{0.f};
    glm::vec3 size_{1.f};
};

}  // namespace cy
