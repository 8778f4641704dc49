// PhysicsWorld: keeping Bullet objects in step with the scene's components.
//
// Colliders and bodies register when enabled. Changes are recorded as flags and applied by
// Flush() (before each step, query, and force that depends on the centre of mass); once a
// step, PollChanges() picks up what game code changed through transforms and layers. Live
// colliders and bodies watch their transforms, so a step after which no game code set a pose
// above any of them only looks at layers.

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/Collider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace cy {

namespace {

// The shape an own collision object holds while its collider has none in the world.
btCollisionShape* EmptyShape() {
    // One shape serves all own objects, so none of them is left pointing at a collider's freed
    // shape.
    static btEmptyShape empty;
    return &empty;
}

using Placement = Collider::Placement;

bool Near(glm::vec3 a, glm::vec3 b, float eps) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), glm::vec3(eps)));
}
// q and -q are the same rotation, hence the absolute value. The dot product is the cosine of half
// the angle between them, so the tolerance is roughly 0.05 degrees.
bool Near(glm::quat a, glm::quat b) { return std::abs(glm::dot(a, b)) >= 1.f - 1e-7f; }

// A root has depth 0 and its child 1; SortBodies uses this to put parents first.
int Depth(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
    return d;
}

// Layer 3 gives 8. A layer out of range gives no bit, which also avoids an undefined shift.
std::uint32_t LayerBit(int layer) { return layer >= 0 && layer < Layers::kCount ? 1u << layer : 0u; }

}  // namespace

// --- registration -------------------------------------------------------------------

template <class T>
void PhysicsWorld::Enlist(std::vector<T*>& list, T& item) {
    // Nearly always the newest: joining order is the order of first activation.
    if (list.empty() || list.back()->seq_ < item.seq_) {
        list.push_back(&item);
        return;
    }
    // A reactivated item returns to its old place: 5 goes between 2 and 9. The search needs the
    // list sorted by seq_, and the check after it keeps an item from being listed twice.
    auto at = std::lower_bound(list.begin(), list.end(), item.seq_,
                               [](const T* e, std::uint64_t seq) { return e->seq_ < seq; });
    if (at == list.end() || *at != &item) list.insert(at, &item);
}

// The item must still have the seq_ it was listed under. An item that is not in the list is left
// alone.
template <class T>
void PhysicsWorld::Delist(std::vector<T*>& list, T& item) {
    auto at = std::lower_bound(list.begin(), list.end(), item.seq_,
                               [](const T* e, std::uint64_t seq) { return e->seq_ < seq; });
    if (at != list.end() && *at == &item) list.erase(at);
}

// The sequence number is given once per world and kept while the collider is switched off and on,
// so build order does not depend on toggling. Nothing is built here: the collider is queued, and
// the next flush finds its owner and makes its shape.
void PhysicsWorld::ActivateCollider(Collider& c) {
    ApplyPendingReset();
    if (c.world_ != this) {
        c.world_ = this;
        c.seq_ = nextSeq_++;
        c.resolveQueued_ = false;
        colliders_.push_back(&c);
    }
    if (c.active_) return;
    c.active_ = true;
    // PollChanges skips its pose checks unless a watched transform changed, so each live collider
    // has to be watched. DeactivateCollider undoes this.
    c.transform().WatchPose();
    Enlist(liveColliders_, c);
    layerWatchDirty_ = true;
    c.layer_ = c.gameObject().layer;
    StampShape(c);
    c.shapeDirty_ = true;
    QueueResolve(c);
}

// Afterwards neither the resolve queue, a body nor the Bullet world refers to the collider.
// placement_ is reset last because DetachFromBody uses it to tell a compound child from a carried
// trigger; RemoveOwnObject then covers static colliders, which have no body.
void PhysicsWorld::DeactivateCollider(Collider& c) {
    if (!c.active_) return;
    c.active_ = false;
    c.transform().UnwatchPose();
    Delist(liveColliders_, c);
    layerWatchDirty_ = true;
    c.needsResolve_ = false;
    if (c.resolveQueued_) {
        std::erase(resolveQueue_, &c);
        c.resolveQueued_ = false;
    }
    DetachFromBody(c);
    RemoveOwnObject(c);
    c.placement_ = Placement::None;
}

void PhysicsWorld::ForgetCollider(Collider& c) {
    DeactivateCollider(c);
    Delist(colliders_, c);  // kept in joining order too
    const std::uint64_t id = c.instanceId();
    // Ignored pairs are keyed by instance id, and the collider may stand on either side of the
    // key.
    std::erase_if(ignoredPairs_, [id](const PairKey& k) { return k.lo == id || k.hi == id; });
    c.world_ = nullptr;
}

// A new shape also goes through the resolve queue, since ResolveCollider decides whether a body or
// the static world has to be rebuilt for it.
void PhysicsWorld::MarkColliderDirty(Collider& c) {
    c.shapeDirty_ = true;
    QueueResolve(c);
}

// needsResolve_ asks for the owner to be looked up again, while resolveQueued_ keeps the collider
// from being queued twice. They are separate because Flush can queue a collider just to have it
// checked by the static pass.
void PhysicsWorld::QueueResolve(Collider& c) {
    c.needsResolve_ = true;
    pending_ = true;
    if (c.resolveQueued_) return;
    c.resolveQueued_ = true;
    resolveQueue_.push_back(&c);
}

// pending_ is set even when the body is not queued, so the next flush does not return early. An
// inactive body keeps its dirty flags and is queued when it is activated.
void PhysicsWorld::QueueBody(Rigidbody& rb) {
    pending_ = true;
    if (rb.queued_ || !rb.active_) return;
    rb.queued_ = true;
    bodyQueue_.push_back(&rb);
}

// Unlike a collider, a body is built before this returns, so it can take over motion from the body
// its colliders leave. Colliders are queued first, since FlushBody resolves the queue before
// building.
void PhysicsWorld::ActivateBody(Rigidbody& rb) {
    ApplyPendingReset();
    if (rb.world_ != this) {
        rb.world_ = this;
        rb.seq_ = nextSeq_++;
        rb.queued_ = false;
        bodies_.push_back(&rb);
    }
    if (rb.active_) return;
    rb.active_ = true;
    rb.transform().WatchPose();
    Enlist(liveBodies_, rb);
    rb.compoundDirty_ = true;
    orderDirty_ = true;
    QueueBody(rb);
    // Colliders below that now belong to this body leave their old body (or the static
    // world). A part that gets its own body keeps moving as it moved with the old one.
    Rigidbody* previous = nullptr;
    scratchColliders_.clear();
    rb.gameObject().GetComponentsInChildren<Collider>(scratchColliders_);
    for (Collider* c : scratchColliders_) {
        // The owner is the nearest active body going up, so colliders under a nested active body
        // stay with that one.
        if (c->world_ != this || !c->active_ || FindOwner(*c) != &rb) continue;
        if (!previous && c->body_ && c->body_ != &rb && c->body_->inWorld_) previous = c->body_;
        QueueResolve(*c);
    }
    // These joints may have been waiting for this body, on either side, so they get another try at
    // the next flush.
    for (HingeJoint* j : joints_)
        if (j->active_ && !j->constraint_) j->dirty_ = true;
    // Motion is taken over only between two dynamic bodies, and only if the new one has no stored
    // velocity of its own, which would otherwise be overwritten.
    const bool inherit = previous && !rb.isKinematic_ && !previous->isKinematic_ &&
                         rb.storedVelocity_ == glm::vec3(0.f) && rb.storedAngularVelocity_ == glm::vec3(0.f);
    // Only this body is built now: the old one is rebuilt once at the next flush, however many
    // parts leave it before then. Its motion does not depend on that rebuild.
    FlushBody(rb);
    // The part gets the old body's velocity at its own centre of mass, v + w × r. With v (1, 0,
    // 0), w (0, 2, 0) and r (0, 0, 3) that is (7, 0, 0).
    if (inherit && previous->inWorld_ && rb.inWorld_) {
        const btRigidBody& old = *previous->body_;
        rb.body_->setLinearVelocity(
            old.getVelocityInLocalPoint(rb.body_->getCenterOfMassPosition() - old.getCenterOfMassPosition()));
        rb.body_->setAngularVelocity(old.getAngularVelocity());
        rb.body_->activate(true);
    }
}

// Joints go first, then the Bullet body, then the colliders, which are queued to find another
// owner or become static. The btRigidBody object itself is kept for the next activation.
void PhysicsWorld::DeactivateBody(Rigidbody& rb) {
    if (!rb.active_) return;
    rb.active_ = false;
    rb.transform().UnwatchPose();
    Delist(liveBodies_, rb);
    if (rb.queued_) {
        std::erase(bodyQueue_, &rb);
        rb.queued_ = false;
    }
    // DropConstraint erases the joint from this very list, so the loop takes the last entry until
    // none is left instead of iterating. Marking the joint dirty makes the next flush try it
    // again.
    while (!rb.joints_.empty()) {
        HingeJoint* j = rb.joints_.back();
        DropConstraint(*j);
        j->dirty_ = true;
    }
    if (rb.inWorld_) {
        // AddBodyToWorld gives these back to a dynamic body, so switching a body off and on keeps
        // its motion.
        rb.storedVelocity_ = bt::ToGlm(rb.body_->getLinearVelocity());
        rb.storedAngularVelocity_ = bt::ToGlm(rb.body_->getAngularVelocity());
        world_->removeRigidBody(rb.body_.get());
        rb.inWorld_ = false;
    }
    // The links are cleared by hand because DetachFromBody would erase from the list being walked.
    // With body_ null and no placement, ResolveCollider sees a change and attaches the collider
    // afresh.
    for (Collider* c : rb.children_) {
        c->body_ = nullptr;
        c->childIndex_ = -1;
        c->placement_ = Placement::None;
        if (c->active_) QueueResolve(*c);
    }
    for (Collider* c : rb.triggers_) {
        RemoveOwnObject(*c);
        c->body_ = nullptr;
        c->placement_ = Placement::None;
        if (c->active_) QueueResolve(*c);
    }
    rb.children_.clear();
    rb.triggers_.clear();
    // The compound holds raw pointers to shapes the colliders own, so it has to be emptied before
    // they rebuild or die.
    if (rb.compound_)
        while (rb.compound_->getNumChildShapes() > 0) rb.compound_->removeChildShapeByIndex(rb.compound_->getNumChildShapes() - 1);
    rb.compoundDirty_ = true;
    orderDirty_ = true;
    pending_ = true;
}

void PhysicsWorld::ForgetBody(Rigidbody& rb) {
    DeactivateBody(rb);
    Delist(bodies_, rb);
    // writeOrder_ is sorted by depth, not by seq_, so Delist's binary search can't be used on it.
    std::erase(writeOrder_, &rb);
    rb.world_ = nullptr;
}

void PhysicsWorld::MarkBodyDirty(Rigidbody& rb) {
    rb.compoundDirty_ = true;
    QueueBody(rb);
}

void PhysicsWorld::RefreshBodyFilter(Rigidbody& rb) {
    rb.filterDirty_ = true;
    QueueBody(rb);
}

// Builds one body ahead of the full flush. A new Bullet world or changed layer rules concern all
// objects, so those cases go to Flush. Otherwise pending_ stays set, and the remaining bodies and
// the joints wait for the next Flush.
void PhysicsWorld::FlushBody(Rigidbody& rb) {
    ApplyPendingReset();
    if (generation_ != flushedGeneration_ || Layers::revision() != layersRevision_) {
        Flush();
        return;
    }
    if (!pending_) return;
    ResolveQueued();
    if (!rb.queued_ || !rb.active_) return;
    // Left in the queue: the next flush finds nothing more to do for it.
    if (rb.compoundDirty_ || !rb.inWorld_) {
        RebuildBody(rb);
    } else if (rb.filterDirty_) {
        ApplyBodyFilter(rb);
        for (Collider* c : rb.triggers_) ApplyOwnFilter(*c);
    }
}

// --- flush --------------------------------------------------------------------------

void PhysicsWorld::Flush() {
    ApplyPendingReset();
    RefreshChildPairRows();
    // Bullet's proxies hold copies of the layer masks, so a change of the layer rules has to be
    // pushed to each of them: bodies through the queue, own objects at once.
    if (Layers::revision() != layersRevision_) {
        layersRevision_ = Layers::revision();
        for (Rigidbody* rb : liveBodies_) {
            rb->filterDirty_ = true;
            QueueBody(*rb);
        }
        for (Collider* c : liveColliders_) ApplyOwnFilter(*c);
        pending_ = true;
    }
    if (!pending_) return;
    // Cleared before the work, so a change recorded while it runs leads to another pass at the
    // next flush.
    pending_ = false;
    if (generation_ != flushedGeneration_) {
        // The new Bullet world flagged colliders and bodies without queueing them.
        flushedGeneration_ = generation_;
        for (Collider* c : liveColliders_)
            if (!c->resolveQueued_) {
                c->resolveQueued_ = true;
                resolveQueue_.push_back(c);
            }
        for (Rigidbody* rb : liveBodies_) QueueBody(*rb);
    }
    // Colliders come before bodies because attaching one marks its body dirty and queues it.
    // Joints come last, because they need both bodies in the world with their final mass frames.
    ResolveQueued();
    const auto bySeq = [](const Rigidbody* a, const Rigidbody* b) { return a->seq_ < b->seq_; };
    // Bodies are built in joining order, whatever order the changes came in.
    std::sort(bodyQueue_.begin(), bodyQueue_.end(), bySeq);
    // The index stays valid if the queue grows during the loop. queued_ is cleared first so that a
    // body can be queued again.
    for (std::size_t i = 0; i < bodyQueue_.size(); ++i) {
        Rigidbody* rb = bodyQueue_[i];
        rb->queued_ = false;
        if (!rb->active_) continue;
        if (rb->compoundDirty_ || !rb->inWorld_) {
            RebuildBody(*rb);
        } else if (rb->filterDirty_) {
            ApplyBodyFilter(*rb);
            for (Collider* c : rb->triggers_) ApplyOwnFilter(*c);
        }
    }
    bodyQueue_.clear();
    for (HingeJoint* j : joints_)
        if (j->active_ && j->dirty_) BuildJoint(*j);
    if (orderDirty_) SortBodies();
}

// Shared by Flush and FlushBody. The first pass settles owners, the second builds static colliders
// and empties the queue.
void PhysicsWorld::ResolveQueued() {
    if (resolveQueue_.empty()) return;
    std::sort(resolveQueue_.begin(), resolveQueue_.end(),
              [](const Collider* a, const Collider* b) { return a->seq_ < b->seq_; });
    for (Collider* c : resolveQueue_)
        if (c->needsResolve_) ResolveCollider(*c);
    // Static colliders are built once every owner is known.
    for (Collider* c : resolveQueue_) {
        c->resolveQueued_ = false;
        // A collider for which no shape could be made is not tried again until it is marked dirty.
        if (c->active_ && c->placement_ == Placement::Static && (c->shapeDirty_ || (!c->ownInWorld_ && c->shape_)))
            BuildStatic(*c);
    }
    resolveQueue_.clear();
}

// --- colliders ----------------------------------------------------------------------

Rigidbody* PhysicsWorld::FindOwner(const Collider& c) const {
    // The search starts at the collider's own object and passes over inactive bodies, so switching
    // off a child's body hands its colliders to the next active body above.
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
        if (rb && rb->active_ && rb->world_ == this) return rb;
    }
    return nullptr;
}

// Without an owner a collider is static, trigger or not. With one, a trigger gets its own object
// carried along by the body, and a solid collider becomes a child of the body's compound.
void PhysicsWorld::ResolveCollider(Collider& c) {
    c.needsResolve_ = false;
    if (!c.active_) return;
    Rigidbody* owner = FindOwner(c);
    const Placement want = owner ? (c.isTrigger_ ? Placement::Trigger : Placement::Child) : Placement::Static;
    // Same owner and same kind: only a changed shape matters. The body is marked here; a static
    // collider is rebuilt by the second pass of ResolveQueued.
    if (owner == c.body_ && want == c.placement_) {
        if (c.shapeDirty_ && owner) MarkBodyDirty(*owner);
        return;
    }
    // Detaching must see the old placement_, and AttachToBody reads the new one to choose its
    // list, so the assignment stands between them.
    DetachFromBody(c);
    RemoveOwnObject(c);
    c.placement_ = want;
    if (!owner) return;  // built as a static collider by Flush
    AttachToBody(c, *owner);
}

// childIndex_ stays -1 until RebuildBody gives the collider its slot. A trigger marks the body
// too, because RebuildBody is what builds triggers.
void PhysicsWorld::AttachToBody(Collider& c, Rigidbody& rb) {
    c.body_ = &rb;
    c.childIndex_ = -1;
    if (c.placement_ == Placement::Child)
        rb.children_.push_back(&c);
    else
        rb.triggers_.push_back(&c);
    MarkBodyDirty(rb);
}

void PhysicsWorld::DetachFromBody(Collider& c) {
    Rigidbody* rb = c.body_;
    if (!rb) return;
    if (c.placement_ == Placement::Child) {
        // The compound must let go of the shape now: the collider may be about to die.
        if (rb->compound_ && c.shape_) rb->compound_->removeChildShape(c.shape_.get());
        std::erase(rb->children_, &c);
        // Bullet fills the gap with the compound's last child, so the siblings' childIndex_ can be
        // wrong until the rebuild asked for here. PollChanges leaves a dirty compound alone for
        // that reason.
        MarkBodyDirty(*rb);
    } else if (c.placement_ == Placement::Trigger) {
        RemoveOwnObject(c);
        std::erase(rb->triggers_, &c);
    }
    c.body_ = nullptr;
    c.childIndex_ = -1;
    c.placement_ = Placement::None;
    pending_ = true;
}

// Replacing c.shape_ frees the old shape, so nothing in Bullet may still use it: BuildStatic and
// BuildTrigger call RemoveOwnObject first, and RebuildBody empties the compound. A mirrored scale
// of -2 builds as 2. shapeDirty_ is cleared even when no shape came back.
void PhysicsWorld::RebuildShape(Collider& c) {
    const glm::vec3 scale = glm::abs(c.transform().lossyScale());
    std::unique_ptr<btCollisionShape> shape = c.CreateShape(scale, c.placement_ == Placement::Child);
    if (shape) {
        shape->setUserIndex(detail::kShapeTag);
        shape->setUserPointer(&c);
    }
    c.shape_ = std::move(shape);
    StampShape(c);
    c.builtScale_ = scale;
    c.shapeDirty_ = false;
}

// Gives the pose of the shape's centre relative to the owning body's transform, or in the world if
// there is no body. Scale is left out because the shape already contains it. With an unrotated
// body at (10, 0, 0) and a centre at (12, 1, 0), pos is (2, 1, 0).
void PhysicsWorld::ComputeLocalPose(Collider& c, glm::vec3& pos, glm::quat& rot) const {
    const Transform& t = c.transform();
    const glm::vec3 centre = t.TransformPoint(c.ShapeCenter());
    const glm::quat wr = t.rotation();
    if (c.body_) {
        const Transform& bt = c.body_->transform();
        const glm::quat inv = glm::inverse(bt.rotation());
        pos = inv * (centre - bt.position());
        rot = glm::normalize(inv * wr);
    } else {
        pos = centre;
        rot = wr;
    }
}

// The object is created once, but its settings are written at each build, since the collider may
// have changed between static and carried or between solid and trigger.
void PhysicsWorld::EnsureOwnObject(Collider& c) {
    if (!c.ownObject_) {
        c.ownObject_ = std::make_unique<btCollisionObject>();
        c.ownObject_->setUserIndex(detail::kObjectTag);
        c.ownObject_->setUserPointer(&c.link_);
    }
    // The shape itself, not a one-child compound: a body's compound meeting it still asks the
    // child-pair filter, and Bullet skips a level of pair bookkeeping.
    c.ownObject_->setCollisionShape(c.shape_ ? c.shape_.get() : EmptyShape());
    c.link_.collider = &c;
    c.link_.body = c.body_;
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    // Contacts with a trigger are still found, but they push nothing.
    if (c.isTrigger_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= c.body_ ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    c.ownObject_->setCollisionFlags(flags);
    // Static colliders rest (pairs with resting bodies are skipped); carried triggers follow
    // their body every step.
    c.ownObject_->forceActivationState(c.body_ ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    const PhysicMaterial& m = c.effectiveMaterial();
    c.ownObject_->setFriction(m.dynamicFriction);
    c.ownObject_->setRestitution(m.bounciness);
}

// Bullet remakes the proxy from the two fields written here, so pairs found under the old filter
// are dropped. Group and mask 0 match nothing, which is how detectCollisions_ turns a carried
// trigger off.
void PhysicsWorld::ApplyOwnFilter(Collider& c) {
    SnapLayer(c);
    if (!c.ownInWorld_) return;
    btBroadphaseProxy* proxy = c.ownObject_->getBroadphaseHandle();
    if (!proxy) return;
    const bool off = c.body_ && !c.body_->detectCollisions_;
    proxy->m_collisionFilterGroup = off ? 0 : static_cast<int>(LayerBit(c.layer_));
    proxy->m_collisionFilterMask = off ? 0 : static_cast<int>(Layers::CollisionMask(c.layer_));
    world_->refreshBroadphaseProxy(c.ownObject_.get());
}

// The object is kept for reuse. The call does no harm on a collider that is not in the world or
// has no object yet, so callers need not check.
void PhysicsWorld::RemoveOwnObject(Collider& c) {
    if (c.ownInWorld_ && world_) world_->removeCollisionObject(c.ownObject_.get());
    c.ownInWorld_ = false;
    // Let go of the shape too: it may be rebuilt or moved into a body next.
    if (c.ownObject_) c.ownObject_->setCollisionShape(EmptyShape());
}

void PhysicsWorld::BuildStatic(Collider& c) {
    RemoveOwnObject(c);
    if (c.shapeDirty_ || !c.shape_) RebuildShape(c);
    if (!c.shape_) return;
    EnsureOwnObject(c);
    ComputeLocalPose(c, c.localPos_, c.localRot_);
    c.ownObject_->setWorldTransform(bt::ToBt(c.localPos_, c.localRot_));
    c.link_.breakingThreshold = c.shape_->getContactBreakingThreshold(gContactBreakingThreshold);
    SnapLayer(c);
    world_->addCollisionObject(c.ownObject_.get(), static_cast<int>(LayerBit(c.layer_)),
                               static_cast<int>(Layers::CollisionMask(c.layer_)));
    c.ownInWorld_ = true;
    // The pose just built counts as seen; otherwise PollChanges would take it for a change.
    c.knownPose_ = c.transform().poseVersion();
}

// The body must be in the world already, so RebuildBody calls this after adding it. If it is not,
// the shape and local pose are ready but the trigger stays out until the next rebuild.
void PhysicsWorld::BuildTrigger(Collider& c) {
    RemoveOwnObject(c);
    if (c.shapeDirty_ || !c.shape_) RebuildShape(c);
    ComputeLocalPose(c, c.localPos_, c.localRot_);
    c.knownPose_ = c.transform().poseVersion();
    if (!c.shape_ || !c.body_ || !c.body_->inWorld_) return;
    EnsureOwnObject(c);
    // Placed before it is added, so the broadphase starts with the right bounds.
    PlaceTrigger(c);
    c.link_.breakingThreshold = c.shape_->getContactBreakingThreshold(gContactBreakingThreshold);
    SnapLayer(c);
    const bool off = !c.body_->detectCollisions_;
    world_->addCollisionObject(c.ownObject_.get(), off ? 0 : static_cast<int>(LayerBit(c.layer_)),
                               off ? 0 : static_cast<int>(Layers::CollisionMask(c.layer_)));
    c.ownInWorld_ = true;
}

void PhysicsWorld::PlaceTrigger(Collider& c) {
    if (!c.ownObject_ || !c.body_ || !c.body_->body_) return;
    const Rigidbody& rb = *c.body_;
    // Reads from right to left: collider in object, object in mass frame, mass frame in world. It
    // follows Bullet's pose of the body rather than the Transform.
    const btTransform pose = rb.body_->getWorldTransform() * rb.principalInv_ *
                             bt::ToBt(c.localPos_, c.localRot_);
    c.ownObject_->setWorldTransform(pose);
    c.ownObject_->setInterpolationWorldTransform(pose);
}

// Flushes first, so the answer includes changes not applied yet. On false, pose is left as it was:
// the collider has no shape or is not in the world.
bool PhysicsWorld::ShapeWorldPose(const Collider& c, btTransform& pose) {
    Flush();
    if (!c.shape_) return false;
    switch (c.placement_) {
        case Placement::Child: {
            const Rigidbody* rb = c.body_;
            if (!rb || !rb->inWorld_ || c.childIndex_ < 0 || c.childIndex_ >= rb->compound_->getNumChildShapes()) return false;
            // Child transforms are stored relative to the mass frame already, so principalInv_
            // must not be applied again.
            pose = rb->body_->getWorldTransform() * rb->compound_->getChildTransform(c.childIndex_);
            return true;
        }
        case Placement::Trigger:
        case Placement::Static:
            if (!c.ownInWorld_) return false;
            pose = c.ownObject_->getWorldTransform();
            return true;
        default:
            return false;
    }
}

// --- bodies -------------------------------------------------------------------------

void PhysicsWorld::BodyFilter(const Rigidbody& rb, int& group, int& mask) const {
    // A body has one proxy for all its colliders, so it gets the union: children on layers 0 and 3
    // give group 1 | 8 = 9. That can let through pairs only one child wants. layer_ must be
    // current, so both callers snap the layers first.
    std::uint32_t g = 0, m = 0;
    if (rb.detectCollisions_) {
        for (const Collider* c : rb.children_) {
            if (!c->shape_) continue;
            g |= LayerBit(c->layer_);
            m |= Layers::CollisionMask(c->layer_);
        }
    }
    group = static_cast<int>(g);
    mask = static_cast<int>(m);
}

void PhysicsWorld::ApplyBodyFilter(Rigidbody& rb) {
    // Cleared even for a body outside the world, because AddBodyToWorld works the filter out anew.
    rb.filterDirty_ = false;
    if (!rb.inWorld_) return;
    btBroadphaseProxy* proxy = rb.body_->getBroadphaseHandle();
    if (!proxy) return;
    for (Collider* c : rb.children_) SnapLayer(*c);
    int group = 0, mask = 0;
    BodyFilter(rb, group, mask);
    proxy->m_collisionFilterGroup = group;
    proxy->m_collisionFilterMask = mask;
    world_->refreshBroadphaseProxy(rb.body_.get());
}

// Refills the compound, works out the mass frame, shifts the children into it, then places the
// body at its Transform's pose. The Bullet body is made once and reused, so a rebuild of a body
// already in the world neither removes nor adds it again.
void PhysicsWorld::RebuildBody(Rigidbody& rb) {
    if (!rb.body_) {
        rb.compound_ = std::make_unique<btCompoundShape>(true, 0);
        btRigidBody::btRigidBodyConstructionInfo info(rb.mass_, nullptr, rb.compound_.get(), btVector3(1, 1, 1));
        rb.body_ = std::make_unique<btRigidBody>(info);
        rb.body_->setUserIndex(detail::kObjectTag);
        rb.body_->setUserPointer(&rb.link_);
        rb.body_->setCollisionFlags(rb.body_->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        // Gravity is ours to set per body (useGravity), not the world's. No gyroscopic
        // torque: tumbling debris does not need it and it costs a 3×3 solve per body per step.
        rb.body_->setFlags((rb.body_->getFlags() | BT_DISABLE_WORLD_GRAVITY) & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
        rb.body_->setSleepingThresholds(0.1f, 0.1f);
    }
    if (!emptyShape_) emptyShape_ = std::make_unique<btEmptyShape>();
    if (!massScratch_) massScratch_ = std::make_unique<btCompoundShape>(false, 0);

    btRigidBody& body = *rb.body_;
    btCompoundShape& cs = *rb.compound_;
    const bool wasIn = rb.inWorld_;
    // Read before the pose changes below; the velocity correction needs the old centre of mass.
    const btVector3 oldCom = body.getCenterOfMassPosition();
    const btVector3 oldV = body.getLinearVelocity();
    const btVector3 oldW = body.getAngularVelocity();

    while (cs.getNumChildShapes() > 0) cs.removeChildShapeByIndex(cs.getNumChildShapes() - 1);
    while (massScratch_->getNumChildShapes() > 0) massScratch_->removeChildShapeByIndex(massScratch_->getNumChildShapes() - 1);
    scratchMasses_.clear();
    float totalVolume = 0.f;
    for (std::size_t i = 0; i < rb.children_.size(); ++i) {
        Collider& c = *rb.children_[i];
        if (c.shapeDirty_) RebuildShape(c);
        ComputeLocalPose(c, c.localPos_, c.localRot_);
        SnapLayer(c);
        c.childIndex_ = static_cast<int>(i);
        c.knownPose_ = c.transform().poseVersion();
        const btTransform local = bt::ToBt(c.localPos_, c.localRot_);
        // A collider without a shape still takes a slot, with the empty shape, so childIndex_
        // matches its place in children_.
        cs.addChildShape(local, c.shape_ ? c.shape_.get() : emptyShape_.get());
        if (c.shape_) {
            // The floor keeps the total above zero for the division below. Only colliders with a
            // shape are added, so scratchMasses_ and the children of massScratch_ match index by
            // index.
            const float v = std::max(c.ShapeVolume(c.builtScale_), 1e-9f);
            massScratch_->addChildShape(local, c.shape_.get());
            scratchMasses_.push_back(v);
            totalVolume += v;
        }
    }
    // Mass frame: colliders share the mass by volume; the principal axes become the body's.
    btTransform principal = btTransform::getIdentity();
    btVector3 inertia(1, 1, 1);  // per kg, for a body without colliders
    if (totalVolume > 0.f) {
        // Volumes 3 and 1 become shares 0.75 and 0.25. The shares add up to 1, which makes the
        // resulting inertia a value per kg.
        for (float& m : scratchMasses_) m /= totalVolume;
        massScratch_->calculatePrincipalAxisTransform(scratchMasses_.data(), principal, inertia);
    }
    // Only the origin is replaced: axes and inertia stay those computed from the colliders.
    if (rb.customCom_) principal.setOrigin(bt::ToBt(rb.customComLocal_));
    for (int i = 0; i < 3; ++i) inertia[i] = std::max(inertia[i], btScalar(1e-6f));
    rb.comLocal_ = bt::PositionOf(principal);
    rb.comRot_ = bt::RotationOf(principal);
    rb.principal_ = bt::ToBt(rb.comLocal_, rb.comRot_);
    rb.principalInv_ = rb.principal_.inverse();
    rb.unitInertia_ = bt::ToGlm(inertia);
    const btTransform invP = principal.inverse();
    // Children were added relative to the object; Bullet wants them relative to the mass frame.
    // The bounds are recalculated once after the loop instead of at each child.
    for (int i = 0; i < cs.getNumChildShapes(); ++i) cs.updateChildTransform(i, invP * cs.getChildTransform(i), false);
    cs.recalculateLocalAabb();
    rb.link_.breakingThreshold = cs.getContactBreakingThreshold(gContactBreakingThreshold);
    while (massScratch_->getNumChildShapes() > 0) massScratch_->removeChildShapeByIndex(massScratch_->getNumChildShapes() - 1);

    const Transform& t = rb.transform();
    const btTransform bodyWorld = bt::ToBt(t.position(), t.rotation()) * principal;
    body.setCollisionShape(&cs);
    body.setWorldTransform(bodyWorld);
    body.setInterpolationWorldTransform(bodyWorld);
    // On a spinning body, another centre of mass has another velocity: with w (0, 0, 2) and a
    // shift of (1, 0, 0), (0, 2, 0) is added.
    if (wasIn && !rb.isKinematic_) {
        // Same motion, measured at the new centre of mass.
        body.setLinearVelocity(oldV + oldW.cross(bodyWorld.getOrigin() - oldCom));
    }
    rb.ApplyMassProps();
    rb.ApplyDamping(lastDt_);
    rb.ApplyCcd();
    rb.compoundDirty_ = false;
    rb.knownPose_ = t.poseVersion();
    if (wasIn) {
        ApplyBodyFilter(rb);
    } else {
        AddBodyToWorld(rb);
    }
    rb.filterDirty_ = false;
    // Triggers wait until here because BuildTrigger needs the body in the world and its new mass
    // frame.
    for (Collider* c : rb.triggers_) BuildTrigger(*c);
    // The constraints still hold frames relative to the old mass frame. Flush rebuilds them after
    // its body loop.
    for (HingeJoint* j : rb.joints_) j->dirty_ = true;
}

void PhysicsWorld::AddBodyToWorld(Rigidbody& rb) {
    for (Collider* c : rb.children_) SnapLayer(*c);
    int group = 0, mask = 0;
    BodyFilter(rb, group, mask);
    world_->addRigidBody(rb.body_.get(), group, mask);
    rb.inWorld_ = true;
    rb.ApplyMassProps();
    if (!rb.isKinematic_) {
        rb.body_->setLinearVelocity(bt::ToBt(rb.storedVelocity_));
        rb.body_->setAngularVelocity(bt::ToBt(rb.storedAngularVelocity_));
    }
    orderDirty_ = true;
}

// Velocity is kept. The bounds are updated at once, so the broadphase knows the new place before
// the next step.
void PhysicsWorld::TeleportBody(Rigidbody& rb) {
    const Transform& t = rb.transform();
    const btTransform w = bt::ToBt(t.position(), t.rotation()) * rb.principal_;
    rb.body_->setWorldTransform(w);
    rb.body_->setInterpolationWorldTransform(w);
    if (!rb.isKinematic_) rb.body_->activate(true);
    world_->updateSingleAabb(rb.body_.get());
}

// Parents come before their children, so when WriteBack sets a child's world pose, its parent has
// already been moved. The stable sort keeps joining order within a depth.
void PhysicsWorld::SortBodies() {
    writeOrder_.clear();
    for (Rigidbody* rb : liveBodies_) {
        rb->depth_ = Depth(rb->transform());
        writeOrder_.push_back(rb);
    }
    std::stable_sort(writeOrder_.begin(), writeOrder_.end(),
                     [](const Rigidbody* a, const Rigidbody* b) { return a->depth_ < b->depth_; });
    orderDirty_ = false;
}

// --- per step -----------------------------------------------------------------------

void PhysicsWorld::PollChanges() {
    // Every live collider and body watches its transform: while no game code has set a pose
    // at or above any of them, no pose version can have moved (steady play nearly always).
    const std::uint64_t watched = Transform::watchedPoseChanges();
    const bool posesMayHaveChanged = watched != polledWatchedChanges_;
    polledWatchedChanges_ = watched;
    if (!posesMayHaveChanged) {
        // Only layers to look at: the same checks in the same order as below, one object read
        // per collider whose layer stayed.
        if (layerWatchDirty_) RebuildLayerWatch();
        for (std::size_t i = 0; i < layerWatch_.size(); ++i) {
            const LayerWatch& w = layerWatch_[i];
            if (*w.objectLayer == w.applied) continue;
            Collider* c = w.collider;
            // Not placed yet: the layer is read when the collider is built.
            if (c->placement_ == Placement::None) continue;
            SnapLayer(*c);
            if (c->placement_ == Placement::Child) {
                // A child shares its body's filter, so the body is queued for the next flush; a
                // collider with its own object is updated at once.
                RefreshBodyFilter(*c->body_);
            } else {
                ApplyOwnFilter(*c);
            }
        }
        return;
    }
    for (Collider* c : liveColliders_) {
        if (c->placement_ == Placement::None) continue;
        const int layer = c->gameObject().layer;
        if (layer != c->layer_) {
            SnapLayer(*c);
            if (c->placement_ == Placement::Child) {
                RefreshBodyFilter(*c->body_);
            } else {
                ApplyOwnFilter(*c);
            }
        }
        const Transform& t = c->transform();
        const std::uint64_t v = t.poseVersion();
        if (v == c->knownPose_) continue;
        c->knownPose_ = v;
        // The collider was moved to another parent. The rebuild computes its local pose, so the
        // rest is skipped.
        if (FindOwner(*c) != c->body_) {
            QueueResolve(*c);
            continue;
        }
        if (!Near(glm::abs(t.lossyScale()), c->builtScale_, 1e-5f)) {
            MarkColliderDirty(*c);
            continue;
        }
        glm::vec3 pos;
        glm::quat rot;
        ComputeLocalPose(*c, pos, rot);
        // A collider carried along by its body gets a new pose version but keeps its local pose,
        // so there is nothing to do.
        if (Near(pos, c->localPos_, 1e-5f) && Near(rot, c->localRot_)) continue;
        c->localPos_ = pos;
        c->localRot_ = rot;
        switch (c->placement_) {
            case Placement::Child: {
                Rigidbody& rb = *c->body_;
                // A dirty compound is about to be refilled, and its indices may not hold until
                // then.
                if (rb.compoundDirty_ || c->childIndex_ < 0 || c->childIndex_ >= rb.compound_->getNumChildShapes()) break;
                // The child moves within the existing mass frame; centre of mass and inertia are
                // not recomputed until the next rebuild.
                rb.compound_->updateChildTransform(c->childIndex_, rb.principalInv_ * bt::ToBt(pos, rot), true);
                if (rb.inWorld_ && !rb.isKinematic_) rb.body_->activate(true);
                break;
            }
            case Placement::Static:
                if (c->ownInWorld_) {
                    c->ownObject_->setWorldTransform(bt::ToBt(pos, rot));
                    world_->updateSingleAabb(c->ownObject_.get());
                }
                break;
            default:
                break;  // carried triggers are placed every step
        }
    }
    for (Rigidbody* rb : liveBodies_) {
        if (!rb->inWorld_) continue;
        const std::uint64_t v = rb->transform().poseVersion();
        if (v == rb->knownPose_) continue;
        rb->knownPose_ = v;
        TeleportBody(*rb);
        // A new parent can change the depth, and WriteBack relies on the order by depth.
        if (Depth(rb->transform()) != rb->depth_) orderDirty_ = true;
    }
}

void PhysicsWorld::SnapLayer(Collider& c) {
    c.layer_ = c.gameObject().layer;
    StampShape(c);
    // The slot may date from an older list, so it is used only if it still names this collider.
    // While the watch is dirty nothing is written: the rebuild takes layer_ itself.
    if (!layerWatchDirty_ && c.layerSlot_ < layerWatch_.size() && layerWatch_[c.layerSlot_].collider == &c)
        layerWatch_[c.layerSlot_].applied = c.layer_;
}

// Entries point straight at each object's layer field, so the list is valid only for the current
// liveColliders_. Activating or deactivating a collider marks it dirty.
void PhysicsWorld::RebuildLayerWatch() {
    layerWatch_.clear();
    for (Collider* c : liveColliders_) {
        c->layerSlot_ = static_cast<std::uint32_t>(layerWatch_.size());
        layerWatch_.push_back({&c->gameObject().layer, c->layer_, c});
    }
    layerWatchDirty_ = false;
}

// Runs before the step: applies requested moves, limits the spin, then records the motion that
// FillCollision later uses for relative velocity.
void PhysicsWorld::PrepareBodies(float dt) {
    for (Rigidbody* rb : liveBodies_) {
        if (!rb->inWorld_) continue;
        btRigidBody& b = *rb->body_;
        if (rb->dampingDt_ != dt) rb->ApplyDamping(dt);
        if (rb->hasMoveTarget_ || rb->hasRotTarget_) {
            const btTransform& principal = rb->principal_;
            const btTransform current = b.getWorldTransform() * rb->principalInv_;
            // With only one of the two targets set, the other half comes from the current pose,
            // converted back from the mass frame.
            const glm::vec3 p = rb->hasMoveTarget_ ? rb->movePos_ : bt::PositionOf(current);
            const glm::quat q = rb->hasRotTarget_ ? rb->moveRot_ : bt::RotationOf(current);
            const btTransform target = bt::ToBt(p, q) * principal;
            b.setWorldTransform(target);
            if (!rb->isKinematic_) {
                // A dynamic body is placed, keeping its velocity; a kinematic one sweeps there
                // (Bullet derives its velocity from the move).
                b.setInterpolationWorldTransform(target);
                b.activate(true);
            }
            rb->hasMoveTarget_ = rb->hasRotTarget_ = false;
            // WriteBack skips kinematic and sleeping bodies unless this is set.
            rb->moved_ = true;
        }
        if (!rb->isKinematic_) {
            const btVector3 w = b.getAngularVelocity();
            const float len = w.length();
            // Only the length is cut, not the direction: a spin of 10 with a limit of 7 is scaled
            // by 0.7.
            if (len > rb->maxAngularVelocity_) b.setAngularVelocity(w * (rb->maxAngularVelocity_ / len));
        }
        rb->preVelocity_ = bt::ToGlm(b.getLinearVelocity());
        rb->preAngular_ = bt::ToGlm(b.getAngularVelocity());
        rb->preCom_ = bt::ToGlm(b.getCenterOfMassPosition());
        // Done after the move targets, so triggers start the step at the body's new pose.
        for (Collider* c : rb->triggers_) PlaceTrigger(*c);
    }
}

// Copies simulated poses to the Transforms, parents first. Bodies that can't have moved are
// skipped: kinematic ones without a move target and sleeping ones that were not placed.
void PhysicsWorld::WriteBack() {
    for (Rigidbody* rb : writeOrder_) {
        if (!rb->inWorld_) continue;
        btRigidBody& b = *rb->body_;
        if (rb->isKinematic_) {
            if (!rb->moved_) continue;
        } else {
            if (!b.isActive() && !rb->moved_) continue;
            const btVector3 w = b.getAngularVelocity();
            const float len = w.length();
            // The step itself can push the spin over the limit again, so it is cut here as well.
            if (len > rb->maxAngularVelocity_) b.setAngularVelocity(w * (rb->maxAngularVelocity_ / len));
        }
        rb->moved_ = false;
        // Takes the mass frame's offset out again, which leaves the pose of the object itself.
        const btTransform obj = b.getWorldTransform() * rb->principalInv_;
        // Not a pose change: the next step must not take the body's own motion for a teleport.
        rb->transform().SetPoseFromSimulation(bt::PositionOf(obj), bt::RotationOf(obj));
    }
}

}  // namespace cy
