#pragma once
// The rigid-body world of one engine: a Bullet dynamics world stepped at the fixed physics
// rate, kept in step with the scene's Rigidbody, Collider and HingeJoint components.
//
// Each PhysicsStep: pick up what game code changed (moved transforms, re-parented or
// re-layered objects, resized colliders), step Bullet once, write body poses back to the
// transforms, then report new contacts (OnCollisionEnter), new trigger overlaps
// (OnTriggerEnter) and broken joints (OnJointBreak), in a stable order and never from
// inside Bullet. A scene load gives the next scene a fresh Bullet world.
//
// Get it with Engine::Current()->GetOrCreateSystem<PhysicsWorld>(), or PhysicsWorld::Get().

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Object.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsTypes.h"

class btDiscreteDynamicsWorld;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btSequentialImpulseConstraintSolver;
class btCollisionObject;
class btActionInterface;
class btTransform;
class btCompoundShape;
class btCollisionShape;
struct btCollisionAlgorithmCreateFunc;

namespace cy {

class Collider;
class Rigidbody;
class HingeJoint;
class Component;

class PhysicsWorld final : public EngineSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    /// The world of the engine in use (created on first use); null without an engine.
    static PhysicsWorld* Get();

    void PhysicsStep(float dt) override;
    void SceneUnloading(Scene& scene) override;

    /// Raw Bullet world for the vehicle kit. It is replaced when a scene load starts a
    /// fresh world: re-read it rather than keeping it, and register actions through
    /// AddAction so they move along.
    btDiscreteDynamicsWorld* bulletWorld() {
        ApplyPendingReset();
        return world_.get();
    }
    /// Counts Bullet world replacements (0 for the first world).
    std::uint64_t generation() const { return generation_; }
    /// Adds a Bullet action (updated inside every step); kept across world replacement.
    void AddAction(btActionInterface* action);
    void RemoveAction(btActionInterface* action);

    /// m/s².
    glm::vec3 gravity() const { return gravity_; }
    void SetGravity(glm::vec3 g);
    /// Whether queries report triggers when they do not say (QueryTriggerInteraction::UseGlobal).
    bool queriesHitTriggers = true;

    /// Stops (or resumes) contacts between two colliders, whatever their layers. Queries
    /// are not affected. Forgotten when either collider is destroyed.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool IsCollisionIgnored(const Collider& a, const Collider& b) const;

    /// Picks up moved transforms and every pending change now (queries otherwise see the
    /// world as the last step left it, plus colliders added or changed since).
    void SyncTransforms();
    /// Applies pending collider, body and joint changes (cheap when there are none).
    void Flush();

    /// Collider of a Bullet collision object and child shape index (null when it is not ours).
    Collider* ColliderOf(const btCollisionObject* object, int childIndex) const;
    /// Number of physics steps taken.
    std::uint64_t stepCount() const { return stepCount_; }

    // --- used by the components -----------------------------------------------------
    void ActivateCollider(Collider& c);
    void DeactivateCollider(Collider& c);
    void ForgetCollider(Collider& c);
    void ActivateBody(Rigidbody& rb);
    void DeactivateBody(Rigidbody& rb);
    void ForgetBody(Rigidbody& rb);
    void ActivateJoint(HingeJoint& j);
    void DeactivateJoint(HingeJoint& j);
    void ForgetJoint(HingeJoint& j);
    void MarkColliderDirty(Collider& c);
    void MarkBodyDirty(Rigidbody& rb);
    void MarkJointDirty(HingeJoint& j);
    /// Brings one body up to date (its colliders and its Bullet body); the rest of the
    /// pending changes wait for the next Flush.
    void FlushBody(Rigidbody& rb);
    /// World pose of a collider's shape as the world holds it (flushes first); false when
    /// the collider has no shape in the world.
    bool ShapeWorldPose(const Collider& c, btTransform& pose);
    void RefreshBodyFilter(Rigidbody& rb);

private:
    struct PairKey {
        std::uint64_t lo, hi;  // instance ids of the two colliders, lower first
        friend bool operator<(const PairKey& a, const PairKey& b) { return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi; }
        friend bool operator==(const PairKey& a, const PairKey& b) { return a.lo == b.lo && a.hi == b.hi; }
    };
    /// One touching manifold point, seen from the lower-id collider of its pair.
    struct ContactRecord {
        glm::vec3 point;
        glm::vec3 normal;  // from hi into lo
        float separation;
        float impulse;     // along `normal`, on lo
    };
    /// Points gathered one after another for the same collider pair (a manifold's points
    /// nearly always are): sorting these sorts the points by pair, in gathering order.
    struct ContactRun {
        PairKey key;
        Collider* lo;
        Collider* hi;
        std::uint32_t first;  // in gatheredContacts_; unique, so it keeps the sort stable
        std::uint32_t count;
    };
    /// A touching collider pair and its points in `contacts_`.
    struct PairRecord {
        PairKey key;
        Collider* lo;
        Collider* hi;
        std::uint32_t first;
        std::uint32_t count;
        bool trigger;
        bool isNew;
    };

    /// A scene load asked for a fresh world: make it once the old scene's objects are gone.
    void ApplyPendingReset();
    void CreateBulletWorld();
    /// Bullet's child-pair hook: layer matrix and ignored pairs, per collider.
    static bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b);
    /// Copies what the child-pair filter needs (layer, ignored-pair mark) into the collider's
    /// shape, which the filter has at hand; called wherever either or the shape changes.
    static void StampShape(Collider& c);
    /// Brings the filter's copy of the layer matrix up to date (each flush).
    static void RefreshChildPairRows();
    void DestroyBulletWorld();
    void RecreateBulletWorld();

    // Sync (PhysicsWorldSync.cpp)
    /// Puts `item` into (or takes it out of) a live list kept in joining order.
    template <class T>
    static void Enlist(std::vector<T*>& list, T& item);
    template <class T>
    static void Delist(std::vector<T*>& list, T& item);
    Rigidbody* FindOwner(const Collider& c) const;
    void ResolveCollider(Collider& c);
    void AttachToBody(Collider& c, Rigidbody& rb);
    void DetachFromBody(Collider& c);
    void BuildStatic(Collider& c);
    void BuildTrigger(Collider& c);
    void EnsureOwnObject(Collider& c);
    void ApplyOwnFilter(Collider& c);
    void RemoveOwnObject(Collider& c);
    void RebuildShape(Collider& c);
    void ComputeLocalPose(Collider& c, glm::vec3& pos, glm::quat& rot) const;
    void RebuildBody(Rigidbody& rb);
    void AddBodyToWorld(Rigidbody& rb);
    void BodyFilter(const Rigidbody& rb, int& group, int& mask) const;
    void RemoveBodyFromWorld(Rigidbody& rb);
    void ApplyBodyFilter(Rigidbody& rb);
    void PlaceTrigger(Collider& c);
    void PollChanges();
    /// Takes the collider's object layer as the one its filters now stand for.
    void SnapLayer(Collider& c);
    void RebuildLayerWatch();
    /// Notes a collider whose owner is to be found again, or a body to rebuild or re-filter,
    /// for the next flush.
    void QueueResolve(Collider& c);
    void QueueBody(Rigidbody& rb);
    /// Finds the owners of the queued colliders and builds the static ones among them.
    void ResolveQueued();
    void TeleportBody(Rigidbody& rb);
    void PrepareBodies(float dt);
    void WriteBack();
    void SortBodies();

    // Joints (PhysicsWorldJoints.cpp)
    void BuildJoint(HingeJoint& j);
    void DropConstraint(HingeJoint& j);
    void CheckJoints(float dt);

    // Contacts (PhysicsWorldContacts.cpp)
    void GatherContacts();
    void DispatchContacts();
    void FillCollision(Collision& out, const PairRecord& pair, bool loSide) const;
    void CollectRecipients(Collider& c, std::vector<Ref<Component>>& out) const;

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> convexPairCreate_;  // outlives dispatcher_
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    glm::vec3 gravity_{0.f, -9.81f, 0.f};
    std::vector<btActionInterface*> actions_;

    // Every component that holds a pointer to this world, in the order it first joined.
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::vector<HingeJoint*> joints_;
    // The active ones, in the same order: the per-step passes visit only these (switched-off
    // wrecks and parts stay registered all match long).
    std::vector<Collider*> liveColliders_;
    std::vector<Rigidbody*> liveBodies_;
    std::uint64_t nextSeq_ = 1;
    // What the next flush has to look at (a flush visits only these, in joining order).
    std::vector<Collider*> resolveQueue_;
    std::vector<Rigidbody*> bodyQueue_;
    std::uint64_t flushedGeneration_ = 0;  // a new Bullet world flags everything: sweep once
    std::vector<Rigidbody*> writeOrder_;  // active bodies, parents before children
    std::vector<PairKey> ignoredPairs_;   // sorted
    bool orderDirty_ = true;
    // Each live collider's object layer next to the one its filters stand for (its layer_),
    // in live order: the per-step look for changed layers reads one object per collider
    // instead of the collider and its object.
    struct LayerWatch {
        const int* objectLayer;
        int applied;
        Collider* collider;
    };
    std::vector<LayerWatch> layerWatch_;
    bool layerWatchDirty_ = true;
    // Transform::watchedPoseChanges() at the last poll (none seen yet: the first poll looks).
    std::uint64_t polledWatchedChanges_ = ~std::uint64_t{0};

    bool pending_ = true;       // something is waiting for Flush
    bool resetPending_ = false; // a scene load asked for a fresh Bullet world
    std::uint64_t layersRevision_ = 0;
    std::uint64_t stepCount_ = 0;
    std::uint64_t generation_ = 0;
    float lastDt_ = 0.02f;

    // Reused buffers (no allocation in steady state).
    std::vector<Collider*> scratchColliders_;
    std::vector<float> scratchMasses_;
    std::unique_ptr<btCompoundShape> massScratch_;     // children of a body, for its mass frame
    std::unique_ptr<btCollisionShape> emptyShape_;     // stands in for a collider without shape
    std::vector<Ref<Collider>> pairRefs_;
    std::vector<ContactRecord> contacts_;  // sorted by pair; PairRecord::first points here
    std::vector<ContactRecord> gatheredContacts_;
    std::vector<ContactRun> contactRuns_;
    std::vector<PairRecord> pairs_;
    std::vector<PairKey> previousPairs_;
    std::vector<PairKey> currentPairs_;
    std::vector<Ref<Component>> recipients_;
    std::vector<Ref<HingeJoint>> brokenJoints_;
    std::vector<float> brokenForces_;
    Collision collision_;
};

}  // namespace cy
