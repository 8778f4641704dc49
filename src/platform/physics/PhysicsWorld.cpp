// PhysicsWorld: Bullet world lifetime, the global Bullet hooks, and the fixed step.
// Keeping scene components and Bullet objects in step lives in PhysicsWorldSync.cpp,
// contacts in PhysicsWorldContacts.cpp, joints in PhysicsWorldJoints.cpp.

#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <utility>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/Collider.h"
#include "platform/physics/CompoundConvexAlgorithm.h"
#include "platform/physics/CompoundPairAlgorithm.h"
#include "platform/physics/ConvexPairAlgorithm.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsRegistry.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/Solver.h"
#include "platform/physics/WorldBroadphase.h"
#include "platform/physics/WorldDynamics.h"

namespace cy {

namespace {

const detail::ObjectLink* LinkOf(const btCollisionObject* o) {
    if (!o || o->getUserIndex() != detail::kObjectTag) return nullptr;
    return static_cast<const detail::ObjectLink*>(o->getUserPointer());
}

const Collider* ColliderOfShape(const btCollisionShape* s) {
    if (!s || !detail::IsShapeTag(s->getUserIndex())) return nullptr;
    return static_cast<const Collider*>(s->getUserPointer());
}

void FindMaterial(const btCollisionObjectWrapper* w, float& friction, float& bounce) {
    for (const btCollisionObjectWrapper* p = w; p; p = p->m_parent) {
        if (const Collider* c = ColliderOfShape(p->getCollisionShape())) {
            const PhysicMaterial& m = c->effectiveMaterial();
            friction = m.dynamicFriction;
            bounce = m.bounciness;
            return;
        }
    }
    friction = static_cast<float>(w->getCollisionObject()->getFriction());
    bounce = static_cast<float>(w->getCollisionObject()->getRestitution());
}

// Per-collider materials, combined by averaging (Bullet's own rule multiplies).
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                      int, int) {
    float f0, b0, f1, b1;
    FindMaterial(w0, f0, b0);
    FindMaterial(w1, f1, b1);
    cp.m_combinedFriction = 0.5f * (f0 + f1);
    cp.m_combinedRestitution = 0.5f * (b0 + b1);
    return true;
}

// Never pairs two static objects; otherwise the usual group/mask test.
struct OverlapFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return !(a && b && a->isStaticObject() && b->isStaticObject());
    }
};
OverlapFilter g_overlapFilter;
detail::CompoundPairAlgorithm::CreateFunc g_compoundPairCreate;  // keeps no state
detail::CompoundConvexAlgorithm::CreateFunc g_compoundConvexCreate(false), g_convexCompoundCreate(true);  // nor these

class Dispatcher final : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (!btCollisionDispatcher::needsCollision(a, b)) return false;
        const detail::ObjectLink* la = LinkOf(a);
        const detail::ObjectLink* lb = LinkOf(b);
        // A body's own triggers ride along with it and never report the body itself.
        if (la && lb && la->body && la->body == lb->body) return false;
        // Kinematic and static solids do not touch each other (nothing could respond).
        if (a->hasContactResponse() && b->hasContactResponse() && a->isStaticOrKinematicObject() &&
            b->isStaticOrKinematicObject())
            return false;
        return true;
    }
};

}  // namespace

// Within a body's compound, each collider keeps its own layer: child pairs are filtered
// by the layer matrix (bodies as a whole pass the broadphase on the union of their layers).
// Only the step's narrowphase asks, after the step's poll and flush have brought every
// collider in a compound its object's layer and the copy of the matrix below up to date. The
// filter runs for each of the many child pairs: it reads the layer and the ignored-pair mark
// each collider stamped into its shape's tag (the pair algorithm has just read the shape) and
// the matrix copy, and reaches for the colliders only when both were ever in an ignored pair.
namespace {

constexpr int kStampLayerBits = 0x3F;  // the layer, or kNoLayer for one outside the matrix
constexpr int kStampIgnored = 0x40;
constexpr int kNoLayer = Layers::kCount;
static_assert((kStampLayerBits | kStampIgnored) <= detail::kShapeStampBits && kNoLayer <= kStampLayerBits);
// Layers::CollisionMask of each layer, and none for kNoLayer: the same answers as
// Layers::Collides, out-of-range layers meeting nothing (64 bits, so that shifting by kNoLayer
// is defined and finds zero).
std::uint64_t g_childPairRows[Layers::kCount + 1] = {};
std::uint64_t g_childPairRowsRevision = 0;  // Layers::revision() starts above zero

}  // namespace

void PhysicsWorld::RefreshChildPairRows() {
    const std::uint64_t revision = Layers::revision();
    if (revision == g_childPairRowsRevision) return;
    for (int l = 0; l < Layers::kCount; ++l) g_childPairRows[l] = Layers::CollisionMask(l);
    g_childPairRows[kNoLayer] = 0;
    g_childPairRowsRevision = revision;
}

void PhysicsWorld::StampShape(Collider& c) {
    if (!c.shape_) return;
    const int layer = c.layer_ >= 0 && c.layer_ < Layers::kCount ? c.layer_ : kNoLayer;
    c.shape_->setUserIndex(detail::kShapeTag | layer | (c.inIgnoredPair_ ? kStampIgnored : 0));
}

// Bullet always hands the hook two shapes.
bool PhysicsWorld::ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b) {
    const int sa = a->getUserIndex();
    const int sb = b->getUserIndex();
    // Unless both are colliders' shapes (tags that differ from kShapeTag in the stamp at most).
    if (((sa ^ detail::kShapeTag) | (sb ^ detail::kShapeTag)) & ~detail::kShapeStampBits) return true;
    if (!((g_childPairRows[sa & kStampLayerBits] >> (sb & kStampLayerBits)) & 1u)) return false;
    // A pair can only be ignored when both colliders were named in one.
    if (!(sa & sb & kStampIgnored)) return true;
    const auto* ca = static_cast<const Collider*>(a->getUserPointer());
    const auto* cb = static_cast<const Collider*>(b->getUserPointer());
    const PhysicsWorld* w = ca->world_;
    return !w || w->ignoredPairs_.empty() || !w->IsCollisionIgnored(*ca, *cb);
}

PhysicsWorld::PhysicsWorld() {
    PhysicsRegistry::Register();
    gCompoundChildShapePairCallback = ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = ChildPairAllowed;
    gContactAddedCallback = CombineMaterials;
    CreateBulletWorld();
    layersRevision_ = Layers::revision();
    RefreshChildPairRows();
}

PhysicsWorld::~PhysicsWorld() {
    for (HingeJoint* j : joints_) {
        DropConstraint(*j);
        j->world_ = nullptr;
        j->active_ = false;
    }
    for (Rigidbody* rb : bodies_) {
        if (rb->inWorld_) world_->removeRigidBody(rb->body_.get());
        if (rb->active_) rb->transform().UnwatchPose();
        rb->inWorld_ = false;
        rb->active_ = false;
        rb->world_ = nullptr;
        while (rb->compound_ && rb->compound_->getNumChildShapes() > 0)
            rb->compound_->removeChildShapeByIndex(rb->compound_->getNumChildShapes() - 1);
        rb->children_.clear();
        rb->triggers_.clear();
    }
    for (Collider* c : colliders_) {
        RemoveOwnObject(*c);
        if (c->active_) c->transform().UnwatchPose();
        c->world_ = nullptr;
        c->active_ = false;
        c->body_ = nullptr;
        c->placement_ = Collider::Placement::None;
    }
    for (btActionInterface* a : actions_) world_->removeAction(a);
    DestroyBulletWorld();
}

PhysicsWorld* PhysicsWorld::Get() {
    Engine* e = Engine::Current();
    return e ? &e->GetOrCreateSystem<PhysicsWorld>() : nullptr;
}

void PhysicsWorld::CreateBulletWorld() {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<Dispatcher>(config_.get());
    // Compound against compound finds child pairs as the plain compound algorithm does (child
    // against the other compound, then child against child; Bullet's tree-against-tree one
    // lets more pairs through to GJK), in one pass without a nested algorithm per child. It
    // asks the child-pair filter too. Queries for closest points keep Bullet's own.
    dispatcher_->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &g_compoundPairCreate);
    // Compound against a convex shape (a car against the arena's colliders) finds the same
    // children, points and manifolds as Bullet's compound algorithm with less bookkeeping, on
    // whichever side the compound is; only where the configuration would use that algorithm.
    for (int t = 0; t < MAX_BROADPHASE_COLLISION_TYPES; ++t) {
        if (!btBroadphaseProxy::isConvex(t)) continue;
        if (dynamic_cast<const btCompoundCollisionAlgorithm::CreateFunc*>(
                config_->getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, t)))
            dispatcher_->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, t, &g_compoundConvexCreate);
        if (dynamic_cast<const btCompoundCollisionAlgorithm::SwappedCreateFunc*>(
                config_->getCollisionAlgorithmCreateFunc(t, COMPOUND_SHAPE_PROXYTYPE)))
            dispatcher_->registerCollisionCreateFunc(t, COMPOUND_SHAPE_PROXYTYPE, &g_convexCompoundCreate);
    }
    // Convex pairs with a hull in them look at the last separating direction and at their
    // oriented boxes before GJK (Bullet's GJK otherwise, so without its perturbation, which
    // this configuration leaves off).
    if (const auto* plain = dynamic_cast<const btConvexConvexAlgorithm::CreateFunc*>(
            config_->getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE));
        plain && plain->m_numPerturbationIterations == 0) {
        convexPairCreate_ = std::make_unique<detail::ConvexPairAlgorithm::CreateFunc>(plain->m_pdSolver);
        for (const auto& [a, b] : {std::pair{CONVEX_HULL_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                                   std::pair{BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE},
                                   std::pair{CONVEX_HULL_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE}})
            dispatcher_->registerCollisionCreateFunc(a, b, convexPairCreate_.get());
    }
    broadphase_ = std::make_unique<detail::WorldBroadphase>();
    solver_ = std::make_unique<detail::Solver>();
    world_ = std::make_unique<detail::WorldDynamics>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(bt::ToBt(gravity_));
    world_->getPairCache()->setOverlapFilterCallback(&g_overlapFilter);
    world_->setForceUpdateAllAabbs(false);
    // Same inputs, same results: the solver keeps its row order.
    world_->getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
}

void PhysicsWorld::DestroyBulletWorld() {
    world_.reset();
    solver_.reset();
    broadphase_.reset();
    dispatcher_.reset();
    convexPairCreate_.reset();
    config_.reset();
}

void PhysicsWorld::RecreateBulletWorld() {
    for (HingeJoint* j : joints_) {
        DropConstraint(*j);
        j->dirty_ = true;
    }
    for (Rigidbody* rb : bodies_) {
        if (rb->inWorld_) {
            rb->storedVelocity_ = rb->velocity();
            rb->storedAngularVelocity_ = rb->angularVelocity();
            world_->removeRigidBody(rb->body_.get());
            rb->inWorld_ = false;
            rb->compoundDirty_ = true;
        }
    }
    for (Collider* c : colliders_) {
        if (c->ownInWorld_) {
            RemoveOwnObject(*c);
            c->shapeDirty_ = true;
            c->needsResolve_ = true;
        }
    }
    for (btActionInterface* a : actions_) world_->removeAction(a);
    // Make the new world while the old one still exists, so the two never share an address.
    auto oldWorld = std::move(world_);
    auto oldSolver = std::move(solver_);
    auto oldBroadphase = std::move(broadphase_);
    auto oldDispatcher = std::move(dispatcher_);
    auto oldConfig = std::move(config_);
    auto oldConvexPair = std::move(convexPairCreate_);
    CreateBulletWorld();
    oldWorld.reset();
    oldSolver.reset();
    oldBroadphase.reset();
    oldDispatcher.reset();
    oldConvexPair.reset();
    oldConfig.reset();
    ++generation_;
    for (btActionInterface* a : actions_) world_->addAction(a);
    orderDirty_ = true;
    pending_ = true;
}

void PhysicsWorld::SceneUnloading(Scene&) { resetPending_ = true; }

void PhysicsWorld::ApplyPendingReset() {
    if (!resetPending_) return;
    // Still inside the unload (its objects are being destroyed): wait until they are gone.
    for (const Collider* c : colliders_)
        if (c->active_ && c->gameObject().isDestroying()) return;
    for (const Rigidbody* rb : bodies_)
        if (rb->active_ && rb->gameObject().isDestroying()) return;
    resetPending_ = false;
    RecreateBulletWorld();
}

void PhysicsWorld::AddAction(btActionInterface* action) {
    ApplyPendingReset();
    if (!action || std::find(actions_.begin(), actions_.end(), action) != actions_.end()) return;
    actions_.push_back(action);
    world_->addAction(action);
}

void PhysicsWorld::RemoveAction(btActionInterface* action) {
    auto it = std::find(actions_.begin(), actions_.end(), action);
    if (it == actions_.end()) return;
    actions_.erase(it);
    world_->removeAction(action);
}

void PhysicsWorld::SetGravity(glm::vec3 g) {
    gravity_ = g;
    world_->setGravity(bt::ToBt(g));
    for (Rigidbody* rb : bodies_) rb->ApplyMassProps();
}

void PhysicsWorld::PhysicsStep(float dt) {
    if (dt <= 0.f) return;
    lastDt_ = dt;
    PollChanges();
    Flush();
    PrepareBodies(dt);
    world_->stepSimulation(dt, 1, dt);
    ++stepCount_;
    WriteBack();
    GatherContacts();
    DispatchContacts();
    CheckJoints(dt);
}

void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    const PairKey key = a.instanceId() < b.instanceId() ? PairKey{a.instanceId(), b.instanceId()}
                                                        : PairKey{b.instanceId(), a.instanceId()};
    auto it = std::lower_bound(ignoredPairs_.begin(), ignoredPairs_.end(), key);
    const bool present = it != ignoredPairs_.end() && *it == key;
    if (ignore == present) return;
    if (ignore) {
        ignoredPairs_.insert(it, key);
        for (Collider* c : {&a, &b}) {
            c->inIgnoredPair_ = true;
            StampShape(*c);
        }
    } else {
        ignoredPairs_.erase(it);
    }
    // Drop cached contacts between them at once.
    Flush();
    for (Collider* c : {&a, &b}) {
        btCollisionObject* o = c->placement_ == Collider::Placement::Child && c->body_ ? c->body_->body_.get()
                                                                                        : c->ownObject_.get();
        if (o && o->getBroadphaseHandle()) world_->refreshBroadphaseProxy(o);
    }
}

bool PhysicsWorld::IsCollisionIgnored(const Collider& a, const Collider& b) const {
    const PairKey key = a.instanceId() < b.instanceId() ? PairKey{a.instanceId(), b.instanceId()}
                                                        : PairKey{b.instanceId(), a.instanceId()};
    return std::binary_search(ignoredPairs_.begin(), ignoredPairs_.end(), key);
}

void PhysicsWorld::SyncTransforms() {
    PollChanges();
    Flush();
}

Collider* PhysicsWorld::ColliderOf(const btCollisionObject* object, int childIndex) const {
    const detail::ObjectLink* link = LinkOf(object);
    if (!link) return nullptr;
    if (link->collider) return link->collider;
    if (!link->body) return nullptr;
    const auto& kids = link->body->children_;
    if (childIndex < 0 || childIndex >= static_cast<int>(kids.size())) return nullptr;
    return kids[static_cast<std::size_t>(childIndex)];
}

}  // namespace cy
