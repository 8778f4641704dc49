#pragma once
// A body moved by the physics world. Its colliders (on its object and on descendants that
// carry no body of their own) form one compound shape; the world writes the body's pose
// back to the object's transform after every step. Moving the transform from game code
// teleports the body at the next step.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <LinearMath/btTransform.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Component.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsTypes.h"

class btRigidBody;

namespace cy {

struct Collision;
class HingeJoint;

class Rigidbody final : public Component {
public:
    /// Called once per new contact pair of any of this body's colliders (`began` true), and
    /// when registered with `includeOngoing`, also at every later step the pair still
    /// touches (`began` false). The Collision is seen from this body's side.
    using ContactListener = std::function<void(const Collision&, bool began)>;
    using ListenerId = std::uint64_t;

    Rigidbody();
    ~Rigidbody() override;

    /// kg; values at or below zero are raised to 1e-4.
    float mass() const { return mass_; }
    void SetMass(float kg);
    /// m/s, world frame.
    glm::vec3 velocity() const;
    void SetVelocity(glm::vec3 v);
    /// rad/s, world frame.
    glm::vec3 angularVelocity() const;
    void SetAngularVelocity(glm::vec3 w);
    /// Linear drag, 1/s: velocity shrinks by about drag·dt each step.
    float drag() const { return drag_; }
    void SetDrag(float d);
    /// Angular drag, 1/s.
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    /// Angular speed limit, rad/s (7 by default, like most engines).
    float maxAngularVelocity() const { return maxAngularVelocity_; }
    void SetMaxAngularVelocity(float w);

    /// A kinematic body is moved only by game code (MovePosition or its transform) and
    /// pushes dynamic bodies without being pushed.
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool k);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool g);
    /// Off: the body takes part in no contacts and no queries (it still moves).
    bool detectCollisions() const { return detectCollisions_; }
    void SetDetectCollisions(bool on);
    RigidbodyInterpolation interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation i) { interpolation_ = i; }
    CollisionDetectionMode collisionDetectionMode() const { return collisionMode_; }
    void SetCollisionDetectionMode(CollisionDetectionMode m);

    /// Centre of mass in the object's local frame (metres, unscaled); computed from the
    /// colliders' volumes unless set.
    glm::vec3 centerOfMass() const;
    void SetCenterOfMass(glm::vec3 local);
    /// Back to the centre of mass computed from the colliders.
    void ResetCenterOfMass();
    /// Centre of mass in world space, metres.
    glm::vec3 worldCenterOfMass() const;
    /// Diagonal of the inertia tensor in its principal frame, kg·m².
    glm::vec3 inertiaTensor() const;

    /// Pose of the body's object as the physics world holds it.
    glm::vec3 position() const;
    glm::quat rotation() const;
    /// The same pose (bit for bit position() and rotation()) as one Bullet transform, m: one
    /// catch-up with pending collider changes for both parts.
    btTransform pose() const;
    /// Moves the body to `p` at the next step: a kinematic body sweeps there (pushing what
    /// it meets), a dynamic one is placed there.
    void MovePosition(glm::vec3 p);
    void MoveRotation(glm::quat q);

    void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    /// Force given in the body's local frame.
    void AddRelativeForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    /// Force at a world point: also turns the body about its centre of mass.
    void AddForceAtPosition(glm::vec3 force, glm::vec3 worldPoint, ForceMode mode = ForceMode::Force);
    /// Torque in world axes (N·m for Force, N·m·s for Impulse, rad/s² or rad/s for the others).
    void AddTorque(glm::vec3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(glm::vec3 torque, ForceMode mode = ForceMode::Force);
    /// Blast from `position`: pushes along the line from the blast centre (lowered by
    /// `upwardsModifier` metres, which lifts what it throws) to the point of the body closest
    /// to the centre, with `force` scaled down linearly to zero at `radius`; nothing happens
    /// beyond `radius` (a radius of 0 means unlimited reach at full force).
    void AddExplosionForce(float force, glm::vec3 position, float radius, float upwardsModifier = 0.f,
                           ForceMode mode = ForceMode::Force);

    /// Velocity of a world point moving with the body, m/s.
    glm::vec3 GetPointVelocity(glm::vec3 worldPoint) const;
    /// Velocity of a point given in the body's local frame, m/s.
    glm::vec3 GetRelativePointVelocity(glm::vec3 localPoint) const;

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    /// Raw Bullet body for the vehicle kit (null until the body first enters a world). The
    /// object stays the same for the component's whole life; the world owns it.
    btRigidBody* bulletBody() const { return body_.get(); }
    /// The physics world this body lives in (null before it was first enabled).
    PhysicsWorld* world() const { return world_; }

    ListenerId AddContactListener(ContactListener fn, bool includeOngoing = false);
    void RemoveContactListener(ListenerId id);

    /// Grows whenever a Rigidbody goes (destroyed, or about to be): whoever holds handles to
    /// bodies and skips looking at them can tell when one of them may have emptied.
    static std::uint64_t retirements() { return retirements_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    friend class HingeJoint;
    friend class Collider;

    /// Brings the Bullet body up to date with pending collider changes (before forces that
    /// depend on the centre of mass, and queries).
    void Flush() const;
    bool simulated() const;  // in the world, dynamic, can take forces
    void ApplyMassProps();
    void ApplyDamping(float dt);
    void ApplyCcd();

    // --- settings --------------------------------------------------------------------
    float mass_ = 1.f;
    float drag_ = 0.f;
    float angularDrag_ = 0.05f;
    float maxAngularVelocity_ = 7.f;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    bool detectCollisions_ = true;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    CollisionDetectionMode collisionMode_ = CollisionDetectionMode::Discrete;
    bool customCom_ = false;
    glm::vec3 customComLocal_{0.f};
    glm::vec3 storedVelocity_{0.f};
    glm::vec3 storedAngularVelocity_{0.f};

    // --- state kept by the physics world ---------------------------------------------
    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<btRigidBody> body_;
    std::unique_ptr<btCompoundShape> compound_;
    detail::ObjectLink link_;
    std::vector<Collider*> children_;  // solid colliders, in compound order
    std::vector<Collider*> triggers_;  // trigger colliders carried by this body
    std::vector<HingeJoint*> joints_;  // joints whose constraint uses this body
    glm::vec3 comLocal_{0.f};          // principal frame in the object frame
    glm::quat comRot_{1.f, 0.f, 0.f, 0.f};
    // The same frame as a Bullet transform and its inverse, set with the two above: the
    // per-step passes turn body poses into object poses and back for every moving body.
    btTransform principal_ = btTransform::getIdentity();
    btTransform principalInv_ = btTransform::getIdentity();
    glm::vec3 unitInertia_{1.f};       // principal inertia per kg
    bool active_ = false;
    bool inWorld_ = false;
    bool compoundDirty_ = true;
    bool filterDirty_ = true;
    bool queued_ = false;             // in the world's list of bodies to look at in the flush
    bool fresh_ = true;               // never simulated yet (takes inherited velocity)
    int depth_ = 0;
    float dampingDt_ = -1.f;
    std::uint64_t knownPose_ = ~std::uint64_t{0};
    std::uint64_t seq_ = 0;           // order of joining the world (keeps the live list in that order)
    bool moved_ = false;              // placed by MovePosition/MoveRotation this step
    bool hasMoveTarget_ = false;
    bool hasRotTarget_ = false;
    glm::vec3 movePos_{0.f};
    glm::quat moveRot_{1.f, 0.f, 0.f, 0.f};
    // Velocities and centre of mass before the last step (impact velocities).
    glm::vec3 preVelocity_{0.f};
    glm::vec3 preAngular_{0.f};
    glm::vec3 preCom_{0.f};

    struct Listener {
        ListenerId id;
        ContactListener fn;
        bool ongoing;
    };
    static inline std::uint64_t retirements_ = 0;

    // Shared so a listener may add or remove listeners while it runs.
    std::vector<std::shared_ptr<Listener>> listeners_;
    ListenerId nextListener_ = 1;
};

}  // namespace cy
