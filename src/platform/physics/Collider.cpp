/*
 * Holds what the collider kinds share: joining and leaving the physics world, material choice and
 * spatial queries. Setters only mark the shape dirty and leave rebuilding to the world, while
 * queries ask the world for the current pose first.
 */
#include "platform/physics/Collider.h"

#include <btBulletCollisionCommon.h>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/ShapeQueries.h"

namespace cy {

namespace {
const PhysicMaterial kDefaultMaterial{};
}

Collider::Collider() = default;

Collider::~Collider() {
    // The world must drop its pointers to this collider before the memory goes.
    if (world_) world_->ForgetCollider(*this);
}

void Collider::OnEnable() {
    // A collider that already has a world goes back to that one.
    if (PhysicsWorld* w = world_ ? world_ : PhysicsWorld::Get()) w->ActivateCollider(*this);
}

void Collider::OnDisable() {
    if (world_) world_->DeactivateCollider(*this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    MarkShapeDirty();
}

void Collider::MarkShapeDirty() {
    // Set even outside the world, so a change made while disabled is not lost.
    shapeDirty_ = true;
    if (world_ && active_) world_->MarkColliderDirty(*this);
}

void Collider::SetSharedMaterial(std::shared_ptr<PhysicMaterial> material) {
    sharedMaterial_ = std::move(material);
    // Drops the own copy, which would otherwise still win in effectiveMaterial.
    ownMaterial_.reset();
}

PhysicMaterial& Collider::material() {
    if (!ownMaterial_) ownMaterial_ = std::make_unique<PhysicMaterial>(sharedMaterial_ ? *sharedMaterial_ : kDefaultMaterial);
    return *ownMaterial_;
}

const PhysicMaterial& Collider::effectiveMaterial() const {
    if (ownMaterial_) return *ownMaterial_;
    if (sharedMaterial_) return *sharedMaterial_;
    return kDefaultMaterial;
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!world_ || !active_) return nullptr;
    // Pending changes may alter the owner, so they are settled before body_ is read.
    world_->Flush();
    return body_;
}

Bounds Collider::bounds() const {
    Bounds b;
    btTransform pose;
    // Outside the world the result is a zero-size box at the origin.
    if (!world_ || !active_ || !world_->ShapeWorldPose(*this, pose)) return b;
    btVector3 mn, mx;
    shape_->getAabb(pose, mn, mx);
    b.min = bt::ToGlm(mn);
    b.max = bt::ToGlm(mx);
    return b;
}

glm::vec3 Collider::ClosestPoint(glm::vec3 worldPoint) const {
    btTransform pose;
    // Without a placed shape the query point itself comes back.
    if (!world_ || !active_ || !world_->ShapeWorldPose(*this, pose)) return worldPoint;
    btVector3 cp;
    bool inside = false;
    if (!bt::ClosestPoint(*shape_, pose, bt::ToBt(worldPoint), 1e6f, cp, inside)) return worldPoint;
    return bt::ToGlm(cp);
}

}  // namespace cy
