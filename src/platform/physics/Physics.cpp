/*
 * Answers ray, swept-sphere and overlap questions against the current physics world, and passes
 * world settings through to it. A query refuses unusable input, flushes the world, then filters
 * twice: coarsely on the broad-phase proxy, and again on the collider itself, since one body can
 * hold several. Rays and sweeps use a callback that shrinks the closest fraction as Bullet reports
 * candidates, while the overlap walks the object array. With no world, queries find nothing and
 * settings are dropped.
 */
#include "platform/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/ShapeQueries.h"

namespace cy {

namespace {

// Rays and sweeps need finite ends.
constexpr float kMaxQueryDistance = 1e5f;

bool HitTriggers(const PhysicsWorld& w, QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::UseGlobal ? w.queriesHitTriggers : q == QueryTriggerInteraction::Collide;
}

// The range check comes first because shifting a 32-bit mask by a negative amount, or by 32 and
// more, is undefined. With mask 0x100, layer 8 passes and layer 9 fails.
bool LayerIn(int layer, std::uint32_t mask) { return layer >= 0 && layer < 32 && ((mask >> layer) & 1u); }

// Coarse filter on a whole collision object. One without contact response is taken for a trigger
// and drops out when triggers are unwanted; Accepts repeats both checks for the single collider.
bool ProxyPasses(const btBroadphaseProxy* proxy, std::uint32_t mask, bool triggers) {
    if (!(static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & mask)) return false;
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return triggers || o->hasContactResponse();
}

bool Accepts(const Collider* c, std::uint32_t mask, bool triggers) {
    return c && LayerIn(c->gameObject().layer, mask) && (triggers || !c->isTrigger());
}

// The transform reported is the body's when the collider has one, so a hit on one piece of a
// compound names the moving object; the piece is in hit.collider.
void FillHit(RaycastHit& hit, Collider* c, const btVector3& point, const btVector3& normal, float distance) {
    hit.point = bt::ToGlm(point);
    hit.normal = glm::normalize(bt::ToGlm(normal));
    hit.distance = distance;
    hit.collider = c;
    hit.rigidbody = c->attachedRigidbody();
    hit.transform = hit.rigidbody ? &hit.rigidbody->transform() : &c->transform();
}

// Keeps the nearest accepted hit of one ray. Bullet starts m_closestHitFraction at 1 and skips
// what lies beyond its current value, so an accepted hit shortens the rest of the search.
struct RayCallback final : btCollisionWorld::RayResultCallback {
    const PhysicsWorld* world = nullptr;
    std::uint32_t mask = 0;
    bool triggers = true;
    Collider* collider = nullptr;
    btVector3 normal{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override { return ProxyPasses(proxy, mask, triggers); }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = world->ColliderOf(r.m_collisionObject, child);
        // A refused collider hands back the old fraction, so what lies behind it can still be
        // found. Hits may come in any order: after one at 0.5, another at 0.7 is dropped and one
        // at 0.3 replaces it.
        if (!Accepts(c, mask, triggers) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
    const PhysicsWorld* world = nullptr;
    std::uint32_t mask = 0;
    bool triggers = true;
    Collider* collider = nullptr;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override { return ProxyPasses(proxy, mask, triggers); }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // Colliders the sphere starts in are not hits.
        if (r.m_hitFraction <= 0.f) return m_closestHitFraction;
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = world->ColliderOf(r.m_hitCollisionObject, child);
        if (!Accepts(c, mask, triggers) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        // Despite its name, m_hitPointLocal is in world space for a sweep, so unlike the normal it
        // needs no transform.
        point = r.m_hitPointLocal;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// Sums the squared gap to the box on each axis, which spares a square root. For a box from 0 to 1,
// a centre at (3, 0.5, 0.5) has gaps 2, 0 and 0; with radius 2 that is 4 <= 4, so mere touching
// counts.
bool AabbTouchesSphere(const btVector3& mn, const btVector3& mx, const btVector3& c, float r) {
    btScalar d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const btScalar v = c[i] < mn[i] ? mn[i] - c[i] : (c[i] > mx[i] ? c[i] - mx[i] : btScalar(0));
        d2 += v * v;
    }
    return d2 <= btScalar(r) * btScalar(r);
}

}  // namespace

bool Physics::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit, std::uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    PhysicsWorld* w = PhysicsWorld::Get();
    const float len = glm::length(direction);
    // Written as !(x > 0) so that a NaN distance is refused too. When the result is false, hit
    // stays as the caller passed it.
    if (!w || len < 1e-12f || !(maxDistance > 0.f)) return false;
    w->Flush();
    // An infinite reach times a zero direction component would give NaN, so the reach is capped
    // before the end point is worked out.
    const float dist = std::min(maxDistance, kMaxQueryDistance);
    const btVector3 from = bt::ToBt(origin);
    const btVector3 to = bt::ToBt(origin + direction / len * dist);
    RayCallback cb;
    cb.world = w;
    cb.mask = layerMask;
    cb.triggers = HitTriggers(*w, triggers);
    w->bulletWorld()->rayTest(from, to, cb);
    if (!cb.collider) return false;
    const float f = static_cast<float>(cb.m_closestHitFraction);
    // The direction was normalised, so the fraction turns straight into metres: 0.25 of a 40 m ray
    // is a hit at 10 m.
    FillHit(hit, cb.collider, from.lerp(to, f), cb.normal, f * dist);
    return true;
}

bool Physics::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, std::uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(origin, direction, maxDistance, hit, layerMask, triggers);
}

bool Physics::SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance, RaycastHit& hit,
                         std::uint32_t layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* w = PhysicsWorld::Get();
    const float len = glm::length(direction);
    if (!w || len < 1e-12f || !(maxDistance > 0.f) || !(radius > 0.f)) return false;
    w->Flush();
    const float dist = std::min(maxDistance, kMaxQueryDistance);
    btTransform from = btTransform::getIdentity();
    from.setOrigin(bt::ToBt(origin));
    btTransform to = btTransform::getIdentity();
    to.setOrigin(bt::ToBt(origin + direction / len * dist));
    btSphereShape sphere(radius);
    SweepCallback cb;
    cb.world = w;
    cb.mask = layerMask;
    cb.triggers = HitTriggers(*w, triggers);
    w->bulletWorld()->convexSweepTest(&sphere, from, to, cb);
    if (!cb.collider) return false;
    // The distance is how far the sphere's centre travelled, not how far away the contact point
    // is. A sphere of radius 1 heading straight at a wall 5 m off stops at distance 4, with the
    // point on the wall.
    FillHit(hit, cb.collider, cb.point, cb.normal, static_cast<float>(cb.m_closestHitFraction) * dist);
    return true;
}

int Physics::OverlapSphere(glm::vec3 center, float radius, std::vector<Collider*>& out, std::uint32_t layerMask,
                           QueryTriggerInteraction triggers) {
    return OverlapSphere(center, radius, out, nullptr, layerMask, triggers);
}

int Physics::OverlapSphere(glm::vec3 center, float radius, std::vector<Collider*>& out, bool (*keep)(const Collider&),
                           std::uint32_t layerMask, QueryTriggerInteraction triggers) {
    // Cleared before the early return, so a refused call leaves no earlier results in the list.
    out.clear();
    PhysicsWorld* w = PhysicsWorld::Get();
    if (!w || !(radius >= 0.f)) return 0;
    w->Flush();
    const bool hitTriggers = HitTriggers(*w, triggers);
    const btVector3 c = bt::ToBt(center);
    const btCollisionObjectArray& objects = w->bulletWorld()->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        const btCollisionObject* o = objects[i];
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (!proxy || !ProxyPasses(proxy, layerMask, hitTriggers)) continue;
        if (!AabbTouchesSphere(proxy->m_aabbMin, proxy->m_aabbMax, c, radius)) continue;
        const btCollisionShape* shape = o->getCollisionShape();
        if (!shape) continue;
        // A body holds its colliders in a compound; a static collider or trigger is its own shape.
        const auto* compound = shape->isCompound() ? static_cast<const btCompoundShape*>(shape) : nullptr;
        const int pieces = compound ? compound->getNumChildShapes() : 1;
        for (int k = 0; k < pieces; ++k) {
            Collider* col = w->ColliderOf(o, k);
            if (!Accepts(col, layerMask, hitTriggers) || (keep && !keep(*col))) continue;
            const btTransform pose = compound ? o->getWorldTransform() * compound->getChildTransform(k) : o->getWorldTransform();
            const btCollisionShape* child = compound ? compound->getChildShape(k) : shape;
            btVector3 mn, mx;
            child->getAabb(pose, mn, mx);
            // The box of the whole body can reach the sphere while this piece does not, so each
            // piece gets its own box test before the exact one.
            if (!AabbTouchesSphere(mn, mx, c, radius)) continue;
            if (bt::SphereTouches(*child, pose, c, radius)) out.push_back(col);
        }
    }
    return static_cast<int>(out.size());
}

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (PhysicsWorld* w = PhysicsWorld::Get()) w->IgnoreCollision(a, b, ignore);
}

bool Physics::GetIgnoreCollision(const Collider& a, const Collider& b) {
    PhysicsWorld* w = PhysicsWorld::Get();
    return w && w->IsCollisionIgnored(a, b);
}

glm::vec3 Physics::gravity() {
    PhysicsWorld* w = PhysicsWorld::Get();
    return w ? w->gravity() : glm::vec3(0.f, -9.81f, 0.f);
}

void Physics::SetGravity(glm::vec3 g) {
    // A value set while there is no world is not remembered; gravity() goes on returning its
    // default.
    if (PhysicsWorld* w = PhysicsWorld::Get()) w->SetGravity(g);
}

bool Physics::queriesHitTriggers() {
    PhysicsWorld* w = PhysicsWorld::Get();
    return w ? w->queriesHitTriggers : true;
}

void Physics::SetQueriesHitTriggers(bool on) {
    if (PhysicsWorld* w = PhysicsWorld::Get()) w->queriesHitTriggers = on;
}

void Physics::SyncTransforms() {
    if (PhysicsWorld* w = PhysicsWorld::Get()) w->SyncTransforms();
}

}  // namespace cy
