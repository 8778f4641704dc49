// PhysicsWorld: contact-begin and trigger-enter reports.
//
// After each step the dispatcher's manifolds are walked; every touching point is filed
// under its collider pair (lower instance id first), pairs are sorted, and the pairs that
// were not touching after the previous step are reported in that order. Handlers run
// after Bullet is done, so they may move, add or destroy anything.

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace cy {

namespace {

// A new contact needs a point this close (m); a known one lasts while its manifold keeps
// any point, so a resting contact that jitters does not report again.
constexpr float kContactSlop = 0.01f;

}  // namespace

void PhysicsWorld::GatherContacts() {
    gatheredContacts_.clear();
    contactRuns_.clear();
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        // The points of a manifold nearly always share their child shapes: look the
        // colliders up again only when the indices change.
        int index0 = 0, index1 = 0;
        Collider* ca = nullptr;
        Collider* cb = nullptr;
        bool swap = false;
        bool run = false;  // the last gathered point belongs to the current ca/cb
        for (int k = 0; k < n; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (k == 0 || p.m_index0 != index0 || p.m_index1 != index1) {
                index0 = p.m_index0;
                index1 = p.m_index1;
                Collider* na = ColliderOf(a, index0);
                Collider* nb = ColliderOf(b, index1);
                if (na != ca || nb != cb) run = false;
                ca = na;
                cb = nb;
                if (ca && cb) swap = cb->instanceId() < ca->instanceId();
            }
            if (!ca || !cb || ca == cb) continue;
            if (!run) {
                ContactRun r;
                r.lo = swap ? cb : ca;
                r.hi = swap ? ca : cb;
                r.key = {r.lo->instanceId(), r.hi->instanceId()};
                r.first = static_cast<std::uint32_t>(gatheredContacts_.size());
                r.count = 0;
                contactRuns_.push_back(r);
                run = true;
            }
            ++contactRuns_.back().count;
            ContactRecord r;
            r.point = bt::ToGlm((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
            // Bullet's normal points from body 1 to body 0.
            r.normal = bt::ToGlm(swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB);
            r.separation = p.getDistance();
            r.impulse = p.getAppliedImpulse();
            gatheredContacts_.push_back(r);
        }
    }
    std::sort(contactRuns_.begin(), contactRuns_.end(), [](const ContactRun& x, const ContactRun& y) {
        if (!(x.key == y.key)) return x.key < y.key;
        return x.first < y.first;
    });
    contacts_.clear();
    pairs_.clear();
    currentPairs_.clear();
    std::size_t prev = 0;
    for (std::size_t i = 0; i < contactRuns_.size();) {
        const ContactRun& head = contactRuns_[i];
        const PairKey key = head.key;
        const bool trigger = head.lo->isTrigger_ || head.hi->isTrigger_;
        const float slop = trigger ? 0.f : kContactSlop;
        const std::size_t first = contacts_.size();
        bool touching = false;
        for (; i < contactRuns_.size() && contactRuns_[i].key == key; ++i) {
            const ContactRun& r = contactRuns_[i];
            for (std::uint32_t k = 0; k < r.count; ++k) {
                const ContactRecord& c = gatheredContacts_[r.first + k];
                touching = touching || c.separation <= slop;
                contacts_.push_back(c);
            }
        }
        while (prev < previousPairs_.size() && previousPairs_[prev] < key) ++prev;
        const bool known = prev < previousPairs_.size() && previousPairs_[prev] == key;
        if (touching || known) {
            PairRecord pr;
            pr.key = key;
            pr.lo = head.lo;
            pr.hi = head.hi;
            pr.first = static_cast<std::uint32_t>(first);
            pr.count = static_cast<std::uint32_t>(contacts_.size() - first);
            pr.trigger = trigger;
            pr.isNew = !known;
            pairs_.push_back(pr);
            currentPairs_.push_back(key);
        } else {
            contacts_.resize(first);  // not reported: its points are not needed
        }
    }
    previousPairs_.swap(currentPairs_);
}

namespace {

// Velocity a collider's point had before the step (kinematic bodies: the move they made).
glm::vec3 VelocityBefore(const Rigidbody* rb, const btRigidBody* body, glm::vec3 point, glm::vec3 preV, glm::vec3 preW,
                         glm::vec3 preCom, bool kinematic) {
    if (!rb || !body) return glm::vec3(0.f);
    if (kinematic) return bt::ToGlm(body->getVelocityInLocalPoint(bt::ToBt(point) - body->getCenterOfMassPosition()));
    return preV + glm::cross(preW, point - preCom);
}

}  // namespace

void PhysicsWorld::FillCollision(Collision& out, const PairRecord& pair, bool loSide) const {
    Collider* self = loSide ? pair.lo : pair.hi;
    Collider* other = loSide ? pair.hi : pair.lo;
    out.collider = other;
    out.thisCollider = self;
    out.rigidbody = other->placement_ == Collider::Placement::Child || other->placement_ == Collider::Placement::Trigger
                        ? other->body_
                        : nullptr;
    out.gameObject = &other->gameObject();
    out.transform = &other->transform();
    out.ClearContacts();
    glm::vec3 impulse(0.f);
    const float sign = loSide ? 1.f : -1.f;
    for (std::uint32_t i = 0; i < pair.count; ++i) {
        const ContactRecord& r = contacts_[pair.first + i];
        ContactPoint cp;
        cp.point = r.point;
        cp.normal = r.normal * sign;
        cp.separation = r.separation;
        cp.thisCollider = self;
        cp.otherCollider = other;
        out.AddContact(cp);
        impulse += cp.normal * r.impulse;
    }
    out.impulse = impulse;
    const glm::vec3 p = contacts_[pair.first].point;
    auto velocityOf = [p](const Collider* c) {
        const Rigidbody* rb = c->placement_ == Collider::Placement::Child ? c->body_ : nullptr;
        if (!rb || !rb->inWorld_) return glm::vec3(0.f);
        return VelocityBefore(rb, rb->body_.get(), p, rb->preVelocity_, rb->preAngular_, rb->preCom_, rb->isKinematic_);
    };
    out.relativeVelocity = velocityOf(other) - velocityOf(self);
}

void PhysicsWorld::CollectRecipients(Collider& c, std::vector<Ref<Component>>& out) const {
    out.clear();
    GameObject& go = c.gameObject();
    for (const auto& comp : go.components()) out.emplace_back(comp.get());
    if (c.body_ && &c.body_->gameObject() != &go)
        for (const auto& comp : c.body_->gameObject().components()) out.emplace_back(comp.get());
}

void PhysicsWorld::DispatchContacts() {
    // Handlers may destroy colliders: hold every pair's colliders by handle first.
    pairRefs_.clear();
    for (const PairRecord& pr : pairs_) {
        pairRefs_.emplace_back(pr.lo);
        pairRefs_.emplace_back(pr.hi);
    }
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        const PairRecord& pr = pairs_[i];
        const Ref<Collider>& lo = pairRefs_[2 * i];
        const Ref<Collider>& hi = pairRefs_[2 * i + 1];
        if (pr.trigger) {
            if (!pr.isNew) continue;
            for (int side = 0; side < 2; ++side) {
                Collider* self = (side == 0 ? lo : hi).get();
                Collider* other = (side == 0 ? hi : lo).get();
                if (!self || !other) break;
                CollectRecipients(*self, recipients_);
                for (Ref<Component>& r : recipients_) {
                    Collider* o = (side == 0 ? hi : lo).get();
                    Component* comp = r.get();
                    if (!o) break;
                    if (comp) comp->OnTriggerEnter(*o);
                }
            }
            continue;
        }
        for (int side = 0; side < 2; ++side) {
            Collider* self = (side == 0 ? lo : hi).get();
            if (!self || !(side == 0 ? hi : lo).get()) break;
            Rigidbody* body = self->placement_ == Collider::Placement::Child ? self->body_ : nullptr;
            const bool listeners = body && !body->listeners_.empty();
            // A pair that keeps touching is only reported to listeners that asked for it
            // (cars touch something at every step; filling the collision costs).
            if (!pr.isNew &&
                (!listeners || std::none_of(body->listeners_.begin(), body->listeners_.end(),
                                            [](const std::shared_ptr<Rigidbody::Listener>& l) { return l->ongoing; })))
                continue;
            FillCollision(collision_, pr, side == 0);
            if (pr.isNew) {
                CollectRecipients(*self, recipients_);
                for (Ref<Component>& r : recipients_) {
                    if (!lo.get() || !hi.get()) break;
                    if (Component* comp = r.get()) comp->OnCollisionEnter(collision_);
                }
            }
            if (!listeners) continue;
            const Ref<Rigidbody> bodyRef(body);
            for (std::size_t k = 0; bodyRef.get() && k < body->listeners_.size(); ++k) {
                if (!lo.get() || !hi.get()) break;
                const std::shared_ptr<Rigidbody::Listener> l = body->listeners_[k];
                if (pr.isNew || l->ongoing) l->fn(collision_, pr.isNew);
            }
        }
    }
}

}  // namespace cy
