/*
 * Turns the manifolds Bullet holds after a step into contact events for the listed vehicles.
 * AfterStep gathers the touching pairs into current_, sorts them and walks them beside previous_;
 * a pair missing there becomes a Begun record, with velocities taken from the arrays BeforeStep
 * filled. The merged list then replaces previous_, and only after that are the vehicles called, so
 * their handlers may remove vehicles. The vehicle and pair lists must stay sorted, since the
 * lookups and both walks depend on it.
 */
#include "platform/vehicle/VehicleContactFeed.h"

#include <algorithm>
#include <tuple>

#include <btBulletDynamicsCommon.h>

#include "platform/vehicle/BulletGlm.h"
#include "platform/vehicle/VehicleDynamics.h"

namespace cy {

// Orders by the four key fields alone, the same ones SameKey compares, so a pair's place does not
// depend on its manifold or missed steps and one step's list lines up with the next.
bool VehicleContactFeed::Pair::operator<(const Pair& o) const {
    return std::tie(self, selfChild, other, otherChild) < std::tie(o.self, o.selfChild, o.other, o.otherChild);
}

bool VehicleContactFeed::Pair::SameKey(const Pair& o) const {
    return self == o.self && selfChild == o.selfChild && other == o.other && otherChild == o.otherChild;
}

VehicleContactFeed::VehicleContactFeed(btDiscreteDynamicsWorld& world) : world_(&world) {}

void VehicleContactFeed::Add(VehicleDynamics& vehicle) {
    const btCollisionObject* body = &vehicle.body();
    auto it = std::lower_bound(vehicles_.begin(), vehicles_.end(), body,
                               [](const Entry& e, const btCollisionObject* b) { return e.body < b; });
    if (it != vehicles_.end() && it->body == body) return;
    vehicles_.insert(it, Entry{body, &vehicle});
}

void VehicleContactFeed::Remove(VehicleDynamics& vehicle) {
    const auto self = reinterpret_cast<std::uintptr_t>(&vehicle.body());
    std::erase_if(vehicles_, [&](const Entry& e) { return e.vehicle == &vehicle; });
    // Forgets the remembered touches too, so a later body at the same address does not inherit
    // them; the order of the rest is kept.
    std::erase_if(previous_, [&](const Pair& p) { return p.self == self; });
}

VehicleDynamics* VehicleContactFeed::Find(const btCollisionObject* body) const {
    auto it = std::lower_bound(vehicles_.begin(), vehicles_.end(), body,
                               [](const Entry& e, const btCollisionObject* b) { return e.body < b; });
    return (it != vehicles_.end() && it->body == body) ? it->vehicle : nullptr;
}

void VehicleContactFeed::BeforeStep() {
    const btCollisionObjectArray& objects = world_->getCollisionObjectArray();
    const int n = objects.size();
    linBefore_.resize(n);
    angBefore_.resize(n);
    for (int i = 0; i < n; ++i) {
        const btRigidBody* rb = btRigidBody::upcast(objects[i]);
        // Slot i matches the object's world array index, which VelocityBefore looks up, so an
        // object that is no rigid body still fills its slot, with zero.
        linBefore_[i] = rb ? rb->getLinearVelocity() : btVector3(0, 0, 0);
        angBefore_[i] = rb ? rb->getAngularVelocity() : btVector3(0, 0, 0);
    }
}

btVector3 VehicleContactFeed::VelocityBefore(const btCollisionObject* o, const btVector3& point) const {
    const btRigidBody* rb = btRigidBody::upcast(o);
    if (!rb) return btVector3(0, 0, 0);
    const int i = o->getWorldArrayIndex();
    const btVector3 r = point - rb->getCenterOfMassPosition();
    if (i >= 0 && i < static_cast<int>(linBefore_.size()))  // bodies added during the step have none
        return linBefore_[i] + angBefore_[i].cross(r);
    return rb->getVelocityInLocalPoint(r);
}

namespace {
// Child index of a compound shape; other shapes (triangle meshes included) count as one piece.
int ChildIndex(const btCollisionObject* o, int index) {
    return o->getCollisionShape()->isCompound() ? index : -1;
}
}  // namespace

void VehicleContactFeed::AfterStep() {
    current_.clear();
    begun_.clear();
    if (!vehicles_.empty()) {
        btDispatcher* dispatcher = world_->getDispatcher();
        const int manifolds = dispatcher->getNumManifolds();
        for (int m = 0; m < manifolds; ++m) {
            const btPersistentManifold* mf = dispatcher->getManifoldByIndexInternal(m);
            const int points = mf->getNumContacts();
            if (points == 0) continue;
            const btCollisionObject* b0 = mf->getBody0();
            const btCollisionObject* b1 = mf->getBody1();
            const bool car0 = Find(b0) != nullptr;
            const bool car1 = Find(b1) != nullptr;
            if (!car0 && !car1) continue;
            // Starting at touchDistance with a strict comparison drops points at or beyond it:
            // with 0.01, distances 0.02, 0.005 and -0.003 select the last, while a lone 0.02
            // leaves -1 and the manifold counts as not touching.
            int deepest = -1;
            float depth = touchDistance;
            for (int p = 0; p < points; ++p) {
                const float d = mf->getContactPoint(p).getDistance();
                if (d < depth) {
                    depth = d;
                    deepest = p;
                }
            }
            if (deepest < 0) continue;
            const btManifoldPoint& cp = mf->getContactPoint(deepest);
            const int c0 = ChildIndex(b0, cp.m_index0);
            const int c1 = ChildIndex(b1, cp.m_index1);
            const auto a0 = reinterpret_cast<std::uintptr_t>(b0);
            const auto a1 = reinterpret_cast<std::uintptr_t>(b1);
            // Two listed cars that touch give two pairs, each seen from its own side with the
            // children swapped, so both can get an event.
            if (car0) current_.push_back({a0, c0, a1, c1, mf, deepest, true, 0});
            if (car1) current_.push_back({a1, c1, a0, c0, mf, deepest, false, 0});
        }
        std::sort(current_.begin(), current_.end());
        // Several manifolds may share a key (e.g. one per triangle of a mesh): keep the first.
        current_.erase(std::unique(current_.begin(), current_.end(),
                                   [](const Pair& a, const Pair& b) { return a.SameKey(b); }),
                       current_.end());
        // Both lists are sorted, so prev only moves forward. Lingering pairs still stand in
        // previous_, which keeps a short gap from counting as a new hit.
        auto prev = previous_.begin();
        for (const Pair& p : current_) {
            while (prev != previous_.end() && *prev < p) ++prev;
            if (prev != previous_.end() && prev->SameKey(p)) continue;
            begun_.push_back(MakeContact(p));
        }
    }
    // Pairs that stopped touching linger for a few steps before they may begin again.
    merged_.clear();
    {
        auto cur = current_.begin();
        for (const Pair& p : previous_) {
            while (cur != current_.end() && *cur < p) merged_.push_back(*cur++);
            // The current pair replaces the old one: cur stays put here and is pushed by a later
            // turn or the final insert, with missedSteps at 0.
            if (cur != current_.end() && cur->SameKey(p)) continue;
            // With graceSteps 3 a pair is kept with missedSteps 1, then 2, and dropped on the
            // third step without touch. Touching on that third step still continues the old
            // contact; on the fourth it begins anew.
            if (p.missedSteps + 1 < graceSteps && Find(reinterpret_cast<const btCollisionObject*>(p.self))) {
                Pair kept = p;
                ++kept.missedSteps;
                kept.manifold = nullptr;
                merged_.push_back(kept);
            }
        }
        merged_.insert(merged_.end(), cur, current_.end());
    }
    std::swap(previous_, merged_);
    // Handlers may remove vehicles (and so edit the lists above): work from copies.
    for (const Begun& b : begun_) {
        // All contacts are delivered before the first ProcessImpacts, so a vehicle's mean covers
        // the step's new hits together. IsListed only compares pointers, so a vehicle a handler
        // has removed is not dereferenced.
        if (IsListed(b.vehicle))
            b.vehicle->NotifyContact(b.point, b.normal, b.relativeVelocity, b.source);
    }
    processing_.clear();
    for (const Entry& e : vehicles_) processing_.push_back(e.vehicle);
    for (VehicleDynamics* v : processing_) {
        // Called without a new contact too, since a vehicle may still hold hits that its
        // impactInterval kept back earlier.
        if (IsListed(v)) v->ProcessImpacts();
    }
}

bool VehicleContactFeed::IsListed(const VehicleDynamics* v) const {
    return std::any_of(vehicles_.begin(), vehicles_.end(), [v](const Entry& e) { return e.vehicle == v; });
}

VehicleContactFeed::Begun VehicleContactFeed::MakeContact(const Pair& p) const {
    const auto* self = reinterpret_cast<const btCollisionObject*>(p.self);
    const auto* other = reinterpret_cast<const btCollisionObject*>(p.other);
    const btManifoldPoint& cp = p.manifold->getContactPoint(p.point);
    const btVector3 point = p.selfIsBody0 ? cp.getPositionWorldOnA() : cp.getPositionWorldOnB();
    // Bullet's normal points from body 1 to body 0.
    const btVector3 normal = p.selfIsBody0 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    Begun b;
    b.vehicle = Find(self);
    b.point = ToGlm(point);
    b.normal = ToGlm(normal);
    // Other minus self: a car moving at (0, 0, 10) into a standing wall gets (0, 0, -10).
    b.relativeVelocity = ToGlm(VelocityBefore(other, point) - VelocityBefore(self, point));
    b.source.other = other;
    b.source.ownChildIndex = p.selfChild;
    b.source.otherChildIndex = p.otherChild;
    return b;
}

}  // namespace cy
