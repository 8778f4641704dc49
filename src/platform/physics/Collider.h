#pragma once
// Base of the collider components. A collider belongs to the nearest Rigidbody on its own
// object or above it (within that body, colliders form one compound shape in the body's
// frame, with the object scale applied); a collider with no body above it is static.
// Triggers report overlaps (OnTriggerEnter) and never push anything.

#include <cstdint>
#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Component.h"
#include "platform/physics/PhysicsTypes.h"

class btCollisionShape;
class btCollisionObject;
class btCompoundShape;

namespace cy {

class PhysicsWorld;

namespace detail {
/// What a Bullet collision object created by the physics module stands for.
struct ObjectLink {
    Rigidbody* body = nullptr;     // the body, or the body a trigger is carried by
    Collider* collider = nullptr;  // set for objects made for one collider (static, trigger)
    /// The object's shape's relative contact-breaking distance (m), kept when the shape is
    /// built; negative until then.
    float breakingThreshold = -1.f;
};
/// Tag in btCollisionObject user indices marking our own objects.
inline constexpr int kObjectTag = 0x43590052;
/// A collider's shape carries kShapeTag in its user index, the low byte holding what the
/// physics world's child-pair filter needs (its layer and ignored-pair mark): test with
/// IsShapeTag.
inline constexpr int kShapeTag = 0x43590000;
inline constexpr int kShapeStampBits = 0xFF;
inline constexpr bool IsShapeTag(int userIndex) { return (userIndex & ~kShapeStampBits) == kShapeTag; }
}  // namespace detail

/// Axis-aligned box in world space, metres.
struct Bounds {
    glm::vec3 min{0.f};
    glm::vec3 max{0.f};
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
};

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);

    /// Material shared with other colliders (null means the default material).
    const std::shared_ptr<PhysicMaterial>& sharedMaterial() const { return sharedMaterial_; }
    void SetSharedMaterial(std::shared_ptr<PhysicMaterial> material);
    /// This collider's own material: the first call copies the shared one, so changes made
    /// through it affect this collider only. Takes effect for contacts made from now on.
    PhysicMaterial& material();
    /// The material contacts use: the own one, else the shared one, else the default.
    const PhysicMaterial& effectiveMaterial() const;

    /// The body this collider moves with, or null when static or not in the world.
    Rigidbody* attachedRigidbody() const;
    /// World bounds of the collider as the physics world last placed it.
    Bounds bounds() const;
    /// Closest point on the collider's surface or inside it to `worldPoint`.
    glm::vec3 ClosestPoint(glm::vec3 worldPoint) const;

    void OnEnable() override;
    void OnDisable() override;

    /// How the physics world holds a collider: in its body's compound, as a trigger carried
    /// by its body, as a static collider, or not at all.
    enum class Placement : std::uint8_t { None, Child, Trigger, Static };

protected:
    Collider();
    /// Subclasses call this when a setter changes the shape; the world rebuilds it before the
    /// next step or query.
    void MarkShapeDirty();

private:
    friend class PhysicsWorld;
    friend class Rigidbody;

    /// Shape in the collider's own frame, centred on its `center`, with `scale` applied.
    /// Null when there is nothing to collide with (e.g. a mesh collider without a mesh).
    virtual std::unique_ptr<btCollisionShape> CreateShape(glm::vec3 scale, bool forBody) const = 0;
    /// Local offset of the shape's centre (unscaled object units).
    virtual glm::vec3 ShapeCenter() const = 0;
    /// Volume used to share the body's mass among its colliders (m³).
    virtual float ShapeVolume(glm::vec3 scale) const = 0;

    // --- state kept by the physics world -------------------------------------------
    PhysicsWorld* world_ = nullptr;
    bool isTrigger_ = false;
    std::shared_ptr<PhysicMaterial> sharedMaterial_;
    std::unique_ptr<PhysicMaterial> ownMaterial_;

    Placement placement_ = Placement::None;
    bool active_ = false;         // enabled and on an active object (OnEnable seen)
    bool needsResolve_ = false;   // owner to be found at the next flush
    bool resolveQueued_ = false;  // in the world's list of colliders to look at in the flush
    bool shapeDirty_ = true;
    Rigidbody* body_ = nullptr;   // owner, null for static colliders
    int childIndex_ = -1;         // index in the owner's compound (solid colliders)
    std::unique_ptr<btCollisionShape> shape_;
    // Own collision object: static colliders and triggers (a trigger carried by a body
    // follows it every step).
    std::unique_ptr<btCollisionObject> ownObject_;
    bool ownInWorld_ = false;
    detail::ObjectLink link_;
    // Pose of the shape relative to the owner's object frame (or the world for statics):
    // position, rotation.
    glm::vec3 localPos_{0.f};
    glm::quat localRot_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 builtScale_{1.f};
    int layer_ = 0;
    // Named in an IgnoreCollision pair at some time (never cleared: the child-pair filter then
    // merely looks the pair up).
    bool inIgnoredPair_ = false;
    std::uint32_t layerSlot_ = ~0u;  // in the world's list of layers to check each step
    std::uint64_t knownPose_ = ~std::uint64_t{0};
    std::uint64_t seq_ = 0;       // order of joining the world (keeps the live list in that order)
};

}  // namespace cy
