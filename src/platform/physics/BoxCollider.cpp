#include "platform/physics/BoxCollider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>

#include "platform/physics/BulletConvert.h"

namespace cy {

void BoxCollider::SetCenter(glm::vec3 c) {
    center_ = c;
    MarkShapeDirty();
}

void BoxCollider::SetSize(glm::vec3 s) {
    size_ = s;
    MarkShapeDirty();
}

std::unique_ptr<btCollisionShape> BoxCollider::CreateShape(glm::vec3 scale, bool) const {
    const glm::vec3 half = glm::max(glm::abs(size_ * scale) * 0.5f, glm::vec3(1e-4f));
    auto shape = std::make_unique<btBoxShape>(bt::ToBt(half));
    // Bullet keeps the outer size and rounds the edges by the margin; thin boxes need a
    // thinner margin than the default 4 cm.
    shape->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
    return shape;
}

float BoxCollider::ShapeVolume(glm::vec3 scale) const {
    const glm::vec3 s = glm::abs(size_ * scale);
    return s.x * s.y * s.z;
}

}  // namespace cy
