#include "platform/vehicle/VehicleDynamics.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btAabbUtil2.h>
#include <btBulletDynamicsCommon.h>

#include "platform/vehicle/BulletGlm.h"

namespace cy {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 1.0f / kRadToDeg;
// Spin inertia of a wheel as the equivalent mass at its rim (I / r²), kg: how quickly the
// surplus drive spins a wheel up.
constexpr float kWheelRimMass = 10.0f;
// Fastest surplus surface speed of a spinning wheel, m/s.
constexpr float kMaxSpinSpeed = 40.0f;
// A braked wheel slower than this holds the car instead of locking, m/s.
constexpr float kLockSpeed = 0.5f;
// Throttle against the direction of travel brakes above this speed, m/s.
constexpr float kThrottleBrakeSpeed = 1.0f;
// Traction control aims this far below the sliding grip while a wheel spins, so it grips again.
constexpr float kTractionRecovery = 0.9f;
// Traction control and brake assist leave the tyre the side grip it needs, but always keep
// at least this share of the grip for driving or braking.
constexpr float kAssistMinShare = 0.7f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Exact at both ends, so an assist at ratio 1 lands exactly on its limit.
float Lerp(float a, float b, float t) { return t <= 0.0f ? a : t >= 1.0f ? b : a + (b - a) * t; }
float ClampMagnitude(float v, float limit) { return std::clamp(v, -limit, limit); }
// An angle brought into [0, 2π), rad. Inside one turn either way the remainder is the angle
// itself, so the library call is needed only past a whole turn (or for a non-finite angle).
float WrapTurn(float a) {
    if (!(a > -kTwoPi && a < kTwoPi)) a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    return a;
}

// Velocity of a point moving with `o`; zero for static objects that are no rigid body.
btVector3 PointVelocity(const btCollisionObject* o, const btVector3& p) {
    const btRigidBody* rb = o ? btRigidBody::upcast(o) : nullptr;
    if (!rb) return btVector3(0, 0, 0);
    return rb->getVelocityInLocalPoint(p - rb->getCenterOfMassPosition());
}

btRigidBody* DynamicBody(const btCollisionObject* o) {
    btRigidBody* rb = o ? btRigidBody::upcast(const_cast<btCollisionObject*>(o)) : nullptr;
    return (rb && rb->getInvMass() > 0) ? rb : nullptr;
}

// Widens the box lo…hi to take in `p`, by btVector3::setMin/setMax's rule (a component is
// replaced only by a smaller or larger one, so a NaN in `p` never enters).
inline void ExtendBox(btVector3& lo, btVector3& hi, const btVector3& p) {
#if defined(__SSE__)
    // minps/maxps return their second operand unless the first is smaller/larger: the same rule.
    const __m128 v = _mm_loadu_ps(static_cast<const btScalar*>(p));
    _mm_storeu_ps(static_cast<btScalar*>(lo), _mm_min_ps(v, _mm_loadu_ps(static_cast<const btScalar*>(lo))));
    _mm_storeu_ps(static_cast<btScalar*>(hi), _mm_max_ps(v, _mm_loadu_ps(static_cast<const btScalar*>(hi))));
#else
    lo.setMin(p);
    hi.setMax(p);
#endif
}

// TestAabbAgainstAabb2: the boxes share a point on x, y and z (true as well where a NaN stands).
inline bool BoxesOverlap(const btVector3& lo1, const btVector3& hi1, const btVector3& lo2, const btVector3& hi2) {
#if defined(__SSE__)
    const __m128 apart = _mm_or_ps(
        _mm_cmpgt_ps(_mm_loadu_ps(static_cast<const btScalar*>(lo1)), _mm_loadu_ps(static_cast<const btScalar*>(hi2))),
        _mm_cmplt_ps(_mm_loadu_ps(static_cast<const btScalar*>(hi1)), _mm_loadu_ps(static_cast<const btScalar*>(lo2))));
    return (_mm_movemask_ps(apart) & 7) == 0;
#else
    return TestAabbAgainstAabb2(lo1, hi1, lo2, hi2);
#endif
}

// The box a shape is, directly or as the single child of a compound, and where it sits in
// the shape's frame; null for any other shape.
const btBoxShape* SingleBox(const btCollisionShape* shape, btTransform& local) {
    local.setIdentity();
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) return static_cast<const btBoxShape*>(shape);
    if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return nullptr;
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (compound->getNumChildShapes() != 1) return nullptr;
    const btCollisionShape* child = compound->getChildShape(0);
    if (child->getShapeType() != BOX_SHAPE_PROXYTYPE) return nullptr;
    local = compound->getChildTransform(0);
    return static_cast<const btBoxShape*>(child);
}

// Where the segment from→to first meets an oriented box (slab test): fraction 0…1 and the
// face normal; a start inside the box meets it at once, facing back along the segment.
// `inv` is boxWorld.inverse(), for callers that test many segments against one box.
bool SegmentHitsBox(const btTransform& boxWorld, const btTransform& inv, const btVector3& half, const btVector3& from,
                    const btVector3& to, float& fraction, btVector3& normal) {
    // The start and direction in the box's frame, and where the segment crosses each pair of
    // faces (fractions t1, t2; unused on an axis the segment runs along).
#if defined(__SSE__)
    // Three axes at once. inv's basis is boxWorld's transposed, so boxWorld's rows are its
    // columns; each lane does btVector3::dot's multiplications and additions in its order.
    alignas(16) float o[4], d[4], t1s[4], t2s[4];
    {
        const btMatrix3x3& rows = boxWorld.getBasis();
        const __m128 c0 = _mm_loadu_ps(static_cast<const btScalar*>(rows[0]));
        const __m128 c1 = _mm_loadu_ps(static_cast<const btScalar*>(rows[1]));
        const __m128 c2 = _mm_loadu_ps(static_cast<const btScalar*>(rows[2]));
        const btVector3 e = to - from;
        const __m128 ov = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(from.x())),
                                                           _mm_mul_ps(c1, _mm_set1_ps(from.y()))),
                                                _mm_mul_ps(c2, _mm_set1_ps(from.z()))),
                                     _mm_loadu_ps(static_cast<const btScalar*>(inv.getOrigin())));
        const __m128 dv = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(e.x())), _mm_mul_ps(c1, _mm_set1_ps(e.y()))),
                                     _mm_mul_ps(c2, _mm_set1_ps(e.z())));
        const __m128 h = _mm_loadu_ps(static_cast<const btScalar*>(half));
        const __m128 negH = _mm_xor_ps(h, _mm_set1_ps(-0.0f));
        _mm_store_ps(o, ov);
        _mm_store_ps(d, dv);
        _mm_store_ps(t1s, _mm_div_ps(_mm_sub_ps(negH, ov), dv));
        _mm_store_ps(t2s, _mm_div_ps(_mm_sub_ps(h, ov), dv));
    }
#else
    const btVector3 o = inv * from;
    const btVector3 d = inv.getBasis() * (to - from);
#endif
    float tMin = -1e30f, tMax = 1e30f;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (std::fabs(o[i]) > half[i]) return false;
            continue;
        }
#if defined(__SSE__)
        float t1 = t1s[i];
        float t2 = t2s[i];
#else
        float t1 = (-half[i] - o[i]) / d[i];
        float t2 = (half[i] - o[i]) / d[i];
#endif
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tMin) {
            tMin = t1;
            axis = i;
        }
        tMax = std::min(tMax, t2);
        if (tMin > tMax) return false;
    }
    if (tMax < 0.f || tMin > 1.f) return false;
    if (tMin < 0.f || axis < 0) {
        fraction = 0.f;
        normal = (from - to).normalized();
        return true;
    }
    btVector3 n(0, 0, 0);
    n[axis] = d[axis] > 0.f ? -1.f : 1.f;
    fraction = tMin;
    normal = boxWorld.getBasis() * n;
    return true;
}

// Whether the segment from→to passes through the box lo…hi of the frame `inv` takes world
// points into.
bool SegmentCrossesBox(const btTransform& inv, const btVector3& lo, const btVector3& hi, const btVector3& from,
                       const btVector3& to) {
    const btVector3 o = inv * from;
    const btVector3 d = inv.getBasis() * (to - from);
    float tMin = 0.f, tMax = 1.f;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - o[i]) / d[i];
        float t2 = (hi[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        if (tMin > tMax) return false;
    }
    return true;
}

// Whether a wheel may stand on the object at all: filtered by group and mask, never the car
// itself, never a trigger, never a body the car was told to ignore.
bool WheelMayStandOn(const btCollisionObject* obj, const btCollisionObject* self,
                     const std::vector<const btCollisionObject*>& ignored, int group, int mask) {
    const btBroadphaseProxy* proxy = obj->getBroadphaseHandle();
    if (!proxy) return false;
    if (!(proxy->m_collisionFilterGroup & mask) || !(group & proxy->m_collisionFilterMask)) return false;
    if (obj == self || !obj->hasContactResponse()) return false;
    return std::find(ignored.begin(), ignored.end(), obj) == ignored.end();
}

// Closest hit along one wheel ray. Boxes (the floor, walls, ramps and blocks of an arena) are
// met exactly by a slab test; Bullet's own ray cast handles every other shape.
struct WheelRayCallback final : btCollisionWorld::ClosestRayResultCallback {
    WheelRayCallback(const btVector3& from, const btVector3& to, const btCollisionObject* self,
                     const std::vector<const btCollisionObject*>& ignored, int group, int mask)
        : ClosestRayResultCallback(from, to), self_(self), ignored_(ignored) {
        m_collisionFilterGroup = group;
        m_collisionFilterMask = mask;
        // Bullet's default ray-vs-convex cast errs by decimetres on large boxes (an arena
        // floor); the GJK cast is exact.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    /// While Bullet's broadphase walks: filters, and takes boxes by the slab test.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!WheelMayStandOn(obj, self_, ignored_, m_collisionFilterGroup, m_collisionFilterMask)) return false;
        return !TestBox(obj);
    }
    /// A gathered candidate that is a single box (`boxWorld` its world pose, `inv` the inverse):
    /// the slab test.
    void TestBox(const btCollisionObject* obj, const btTransform& boxWorld, const btTransform& inv, const btVector3& half) {
        if (m_closestHitFraction == 0.f) return;
        float fraction;
        btVector3 normal;
        if (SegmentHitsBox(boxWorld, inv, half, m_rayFromWorld, m_rayToWorld, fraction, normal) &&
            fraction < boxHit_.fraction) {
            boxHit_.fraction = fraction;
            boxHit_.object = obj;
            boxHit_.normal = normal;
        }
    }
    /// A gathered candidate of any other shape: Bullet's ray cast against that one object.
    void TestShape(const btCollisionObject* obj) {
        if (m_closestHitFraction == 0.f) return;
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(m_rayFromWorld);
        to.setOrigin(m_rayToWorld);
        btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(obj), obj->getCollisionShape(),
                                        obj->getWorldTransform(), *this);
    }
    /// Takes the closest box hit when it is nearer than Bullet's closest.
    void MergeBoxHit() {
        if (!boxHit_.object || boxHit_.fraction >= m_closestHitFraction) return;
        m_closestHitFraction = boxHit_.fraction;
        m_collisionObject = boxHit_.object;
        m_hitNormalWorld = boxHit_.normal;
        m_hitPointWorld.setInterpolate3(m_rayFromWorld, m_rayToWorld, boxHit_.fraction);
    }
    struct BoxHit {
        float fraction = 1.f;
        const btCollisionObject* object = nullptr;
        btVector3 normal{0, 1, 0};
    };
    mutable BoxHit boxHit_;
    const btCollisionObject* self_;
    const std::vector<const btCollisionObject*>& ignored_;

private:
    /// True when the object is a single box (its hit, if any, is kept aside).
    bool TestBox(const btCollisionObject* obj) const {
        btTransform local;
        const btBoxShape* box = SingleBox(obj->getCollisionShape(), local);
        if (!box) return false;
        float fraction;
        btVector3 normal;
        const btTransform boxWorld = obj->getWorldTransform() * local;
        if (SegmentHitsBox(boxWorld, boxWorld.inverse(), box->getHalfExtentsWithMargin(), m_rayFromWorld, m_rayToWorld,
                           fraction, normal) &&
            fraction < boxHit_.fraction) {
            boxHit_.fraction = fraction;
            boxHit_.object = obj;
            boxHit_.normal = normal;
        }
        return true;
    }
};

// How far a shape's box is widened before a wheel ray is tested against it, m: a ray cast
// may report a hit a hair outside the box its shape gives.
constexpr float kCandidateBoxSlack = 0.01f;

// Collects the objects whose broadphase boxes overlap the box around all wheel rays, with
// the box each one's shape fills where it is now (a ray that misses it cannot hit the shape).
template <class Candidate> struct RayCandidateGather final : btBroadphaseAabbCallback {
    RayCandidateGather(std::span<Candidate> out, const btCollisionObject* self,
                       const std::vector<const btCollisionObject*>& ignored, int group, int mask)
        : out_(out), self_(self), ignored_(ignored), group_(group), mask_(mask) {}
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!WheelMayStandOn(obj, self_, ignored_, group_, mask_)) return true;
        if (count == static_cast<int>(out_.size())) {
            overflow = true;
            return false;
        }
        Candidate& c = out_[static_cast<std::size_t>(count++)];
        c.object = obj;
        obj->getCollisionShape()->getAabb(obj->getWorldTransform(), c.lo, c.hi);
        const btVector3 slack(kCandidateBoxSlack, kCandidateBoxSlack, kCandidateBoxSlack);
        c.lo -= slack;
        c.hi += slack;
        c.posed = false;
        return true;
    }
    std::span<Candidate> out_;
    const btCollisionObject* self_;
    const std::vector<const btCollisionObject*>& ignored_;
    int group_, mask_;
    int count = 0;
    bool overflow = false;
};

// A query box for WalkTree.
struct TreeQuery {
#if defined(__SSE__)
    __m128 lo, hi;
    explicit TreeQuery(const btDbvtVolume& box)
        : lo(_mm_loadu_ps(static_cast<const btScalar*>(box.Mins()))),
          hi(_mm_loadu_ps(static_cast<const btScalar*>(box.Maxs()))) {}
    // Bullet's Intersect (closed intervals on x, y and z; false on a NaN), three lanes at once.
    bool Overlaps(const btDbvtVolume& v) const {
        const __m128 vlo = _mm_loadu_ps(static_cast<const btScalar*>(v.Mins()));
        const __m128 vhi = _mm_loadu_ps(static_cast<const btScalar*>(v.Maxs()));
        return (_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(vlo, hi), _mm_cmpge_ps(vhi, lo))) & 7) == 7;
    }
#else
    btDbvtVolume box;
    explicit TreeQuery(const btDbvtVolume& b) : box(b) {}
    bool Overlaps(const btDbvtVolume& v) const { return Intersect(v, box); }
#endif
};

enum class Walk { Done, Stopped, TooDeep };

// Hands `leaf` every leaf of `tree` whose box overlaps the query's, in the order Bullet's own
// box query visits them (the second child of a node before the first), until `leaf` says
// stop. Without Bullet's virtual call per leaf. A tree deeper than the stack here (far deeper
// than a balanced tree of any arena's objects) is left to Bullet's query.
template <class F> Walk WalkTree(const btDbvt& tree, const TreeQuery& query, F&& leaf) {
    if (!tree.m_root || !query.Overlaps(tree.m_root->volume)) return Walk::Done;
    constexpr int kStack = 256;
    const btDbvtNode* stack[kStack];
    int top = 0;
    stack[top++] = tree.m_root;
    do {
        // Only nodes whose boxes overlap are stacked: a child is tested before it is pushed
        // rather than after it is popped, which visits the same leaves in the same order.
        const btDbvtNode* n = stack[--top];
        if (n->isinternal()) {
            if (top + 2 > kStack) return Walk::TooDeep;
            if (query.Overlaps(n->childs[0]->volume)) stack[top++] = n->childs[0];
            if (query.Overlaps(n->childs[1]->volume)) stack[top++] = n->childs[1];
        } else if (!leaf(static_cast<const btBroadphaseProxy*>(n->data))) {
            return Walk::Stopped;
        }
    } while (top > 0);
    return Walk::Done;
}

}  // namespace

// [SECTION] Set-up

VehicleDynamics::VehicleDynamics(btDiscreteDynamicsWorld& world, btRigidBody& chassis,
                                 std::span<const WheelSettings> wheels, const VehicleParams& p)
    : VehicleDynamics(chassis, wheels, p) {
    world_ = &world;
    world_->addAction(this);
}

VehicleDynamics::VehicleDynamics(btRigidBody& chassis, std::span<const WheelSettings> wheels,
                                 const VehicleParams& p)
    : params(p), body_(&chassis) {
    bodyInCar_.setIdentity();
    carInBody_.setIdentity();
    wheels_.reserve(wheels.size());
    for (const WheelSettings& s : wheels) {
        Wheel w;
        w.settings = s;
        w.settings.radius = std::max(0.01f, s.radius);
        w.settings.suspensionTravel = std::max(0.0f, s.suspensionTravel);
        w.suspensionLength = w.settings.suspensionTravel;
        wheels_.push_back(w);
    }
    RebuildLayout();
    SetActive(true);
}

VehicleDynamics::~VehicleDynamics() {
    if (world_) world_->removeAction(this);
}

void VehicleDynamics::SetChassisFrame(const btTransform& bodyInCar) {
    bodyInCar_ = bodyInCar;
    carInBody_ = bodyInCar.inverse();
}

btTransform VehicleDynamics::CarTransform() const { return body_->getCenterOfMassTransform() * carInBody_; }

void VehicleDynamics::RebuildLayout() {
    if (wheels_.empty()) return;
    float minZ = wheels_[0].settings.position.z, maxZ = minZ;
    for (const Wheel& w : wheels_) {
        minZ = std::min(minZ, w.settings.position.z);
        maxZ = std::max(maxZ, w.settings.position.z);
    }
    const float midZ = 0.5f * (minZ + maxZ);
    wheelbase_ = std::max(0.5f, maxZ - minZ);
    float rearSum = 0.0f;
    int rearCount = 0;
    for (Wheel& w : wheels_) {
        w.front = w.settings.position.z > midZ + 1e-3f || (maxZ - minZ < 1e-3f);
        if (!w.front) {
            rearSum += w.settings.position.z;
            ++rearCount;
        }
    }
    rearAxleZ_ = rearCount > 0 ? rearSum / rearCount : minZ;
    // Anti-roll pairs: the wheel on the other side nearest along the car.
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        Wheel& a = wheels_[i];
        a.antiRollPartner = -1;
        float best = 0.5f;
        for (std::size_t j = 0; j < wheels_.size(); ++j) {
            const Wheel& b = wheels_[j];
            if (i == j || (a.settings.position.x > 0) == (b.settings.position.x > 0)) continue;
            const float dz = std::abs(a.settings.position.z - b.settings.position.z);
            if (dz < best) {
                best = dz;
                a.antiRollPartner = static_cast<int>(j);
            }
        }
    }
}

void VehicleDynamics::SetActive(bool on) {
    if (on == active_) return;
    active_ = on;
    if (on) {
        body_->activate(true);
        return;
    }
    for (Wheel& w : wheels_) {
        w.state.contact = false;
        w.state.load = 0.0f;
        w.state.ground = nullptr;
        w.state.locked = false;
        w.state.forwardSlip = w.state.sideSlip = w.state.slip = 0.0f;
        w.hitObject = nullptr;
    }
    impactSum_ = glm::vec3(0.0f);
    impactCount_ = 0;
    strongestContact_ = -1.0f;
}

void VehicleDynamics::SetWheelSettings(int i, const WheelSettings& s) {
    Wheel& w = wheels_[i];
    w.settings = s;
    w.settings.radius = std::max(0.01f, s.radius);
    w.settings.suspensionTravel = std::max(0.0f, s.suspensionTravel);
    w.suspensionLength = std::min(w.suspensionLength, w.settings.suspensionTravel);
    SetWheelEnabled(i, w.settings.enabled);
    RebuildLayout();
}

void VehicleDynamics::SetWheelEnabled(int i, bool on) {
    Wheel& w = wheels_[i];
    w.settings.enabled = on;
    body_->activate(true);  // a sleeping car must feel its wheel come or go
    if (!on) {
        w.state = WheelState{};
        w.hitObject = nullptr;
        w.spinSpeed = 0.0f;
        w.suspensionLength = w.settings.suspensionTravel;
    }
}

void VehicleDynamics::SetWheelRadius(int i, float radius) {
    wheels_[i].settings.radius = std::max(0.01f, radius);
    body_->activate(true);
}

void VehicleDynamics::IgnoreBody(const btCollisionObject* body) {
    if (body && std::find(ignored_.begin(), ignored_.end(), body) == ignored_.end())
        ignored_.push_back(body);
}

// [SECTION] Inputs and read-outs

void VehicleDynamics::SetInputs(const VehicleInputs& in) {
    SetSteer(in.steer);
    SetThrottle(in.throttle);
    SetBrake(in.brake);
    SetHandbrake(in.handbrake);
}
void VehicleDynamics::SetSteer(float v) { inputs_.steer = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
void VehicleDynamics::SetThrottle(float v) { inputs_.throttle = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
void VehicleDynamics::SetBrake(float v) { inputs_.brake = std::isfinite(v) ? Clamp01(v) : 0.0f; }
void VehicleDynamics::SetHandbrake(float v) { inputs_.handbrake = std::isfinite(v) ? Clamp01(v) : 0.0f; }

bool VehicleDynamics::HasDriveInput() const {
    return std::abs(inputs_.throttle) > 1e-3f || inputs_.brake > 1e-3f || inputs_.handbrake > 1e-3f ||
           std::abs(inputs_.steer) > 1e-3f;
}

float VehicleDynamics::ForwardSpeed() const {
    // The car's forward axis alone: the same products, summed in the same order, as the
    // third column of the whole car transform.
    const btVector3 fwd = body_->getCenterOfMassTransform().getBasis() * carInBody_.getBasis().getColumn(2);
    return body_->getLinearVelocity().dot(fwd);
}

WheelPose VehicleDynamics::GetWheelPose(int i) const {
    const Wheel& w = wheels_[static_cast<std::size_t>(i)];
    const btTransform t = CarTransform();
    const btVector3 up = t.getBasis().getColumn(1);
    btQuaternion q = t.getRotation();
    if (w.settings.steered) q *= btQuaternion(btVector3(0, 1, 0), steerAngle_ * kDegToRad);
    q *= btQuaternion(btVector3(1, 0, 0), w.state.spinAngle);
    WheelPose pose;
    pose.position = ToGlm(t * ToBt(w.settings.position) - up * w.suspensionLength);
    pose.rotation = ToGlm(q);
    return pose;
}

void VehicleDynamics::Reset() {
    btTransform car = CarTransform();
    const btMatrix3x3& b = car.getBasis();
    btVector3 heading = b.getColumn(2);
    if (std::abs(heading.y()) > 0.9f) heading = heading.y() < 0 ? b.getColumn(1) : -b.getColumn(1);
    const float yaw = std::atan2(heading.x(), heading.z());
    car.setRotation(btQuaternion(btVector3(0, 1, 0), yaw));
    const btTransform t = car * bodyInCar_;
    body_->setCenterOfMassTransform(t);
    body_->setInterpolationWorldTransform(t);
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    body_->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body_->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    body_->clearForces();
    body_->activate(true);
    inputs_ = VehicleInputs{};
    steerAngle_ = 0.0f;
    for (Wheel& w : wheels_) {
        w.spinSpeed = 0.0f;
        w.rollSpeed = 0.0f;
        w.state.forwardSlip = w.state.sideSlip = w.state.slip = 0.0f;
        w.state.locked = false;
        w.state.driveForce = 0.0f;
        w.state.steerAngle = 0.0f;
    }
    impactSum_ = glm::vec3(0.0f);
    impactCount_ = 0;
    strongestContact_ = -1.0f;
}

// [SECTION] Impacts

void VehicleDynamics::NotifyContact(const glm::vec3& worldPoint, const glm::vec3& worldNormal,
                                    const glm::vec3& relativeVelocity, const ContactSource& source) {
    if (!active_) return;
    impactSum_ += relativeVelocity;
    ++impactCount_;
    const float s = glm::dot(relativeVelocity, relativeVelocity);
    if (s > strongestContact_) {
        strongestContact_ = s;
        strongestWorldPoint_ = worldPoint;
        strongestLocalPoint_ = ToGlm(CarTransform().invXform(ToBt(worldPoint)));
    }
    ContactEvent e;
    e.worldPoint = worldPoint;
    e.worldNormal = worldNormal;
    e.relativeVelocity = relativeVelocity;
    e.impactSum = impactSum_;
    e.impactCount = impactCount_;
    e.source = source;
    onContact.Dispatch(e);
}

void VehicleDynamics::ProcessImpacts() {
    if (!active_ || impactCount_ == 0) return;
    if (time_ - lastImpactTime_ < static_cast<double>(params.impactInterval) - 1e-6) return;
    const glm::vec3 mean = impactSum_ / static_cast<float>(impactCount_);
    ProcessedImpact impact;
    impact.speed = glm::length(mean);
    impact.worldPoint = strongestWorldPoint_;
    impact.localPoint = strongestLocalPoint_;
    impactSum_ = glm::vec3(0.0f);
    impactCount_ = 0;
    strongestContact_ = -1.0f;
    if (!(impact.speed >= params.impactThreshold)) return;
    lastImpactTime_ = time_;
    const btMatrix3x3 basis = CarTransform().getBasis();
    impact.localVelocity = ToGlm(ToBt(mean) * basis);  // transpose: world to local
    onImpact.Dispatch(impact);
}

// [SECTION] Physics step

void VehicleDynamics::UpdateSteering(float dt, const btVector3& linVel, const btVector3& angVel,
                                     const btTransform& car, const btVector3& com) {
    const btVector3 right = car.getBasis().getColumn(0);
    const btVector3 fwd = car.getBasis().getColumn(2);
    const float maxAngle = std::max(0.0f, params.maxSteerAngle);
    const float vFwd = linVel.dot(fwd);
    float limit = maxAngle;
    if (params.steeringLimit) {
        // Kinematic steering angle at which the lateral acceleration reaches the tyres' grip.
        const float v2 = vFwd * vFwd;
        if (v2 > 1.0f) {
            const float gripAngle =
                std::atan(std::max(0.0f, params.tireFriction) * kGravity * wheelbase_ / v2) * kRadToDeg;
            limit = Lerp(limit, std::min(limit, gripAngle), Clamp01(params.steeringLimitRatio));
        }
    }
    float target = inputs_.steer * limit;
    if (params.steeringAssist && vFwd > 2.0f) {
        // The rear axle only moves sideways when its tyres slide; steer into that slide.
        const btVector3 rearAxle = car * btVector3(bodyInCar_.getOrigin().x(), bodyInCar_.getOrigin().y(), rearAxleZ_);
        const btVector3 vRear = linVel + angVel.cross(rearAxle - com);
        const float slide = std::atan2(vRear.dot(right), vRear.dot(fwd)) * kRadToDeg;
        target += Clamp01(params.steeringAssistRatio) * slide;
    }
    target = std::clamp(target, -maxAngle, maxAngle);
    if (params.steerSpeed <= 0.0f) {
        steerAngle_ = target;
    } else {
        const float step = params.steerSpeed * dt;
        steerAngle_ += std::clamp(target - steerAngle_, -step, step);
    }
}

void VehicleDynamics::GatherRayCandidates(btCollisionWorld* world, const btTransform& t, const btVector3& up) {
    rayCandidatesOverflow_ = true;
    rayCandidateCount_ = 0;
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
    bool any = false;
    for (Wheel& w : wheels_) {
        const WheelSettings& s = w.settings;
        if (!s.enabled) continue;
        w.rayFrom = t * ToBt(s.position);
        w.rayTo = w.rayFrom - up * (s.suspensionTravel + s.radius);
        w.rayLo = w.rayHi = w.rayFrom;
        ExtendBox(w.rayLo, w.rayHi, w.rayTo);
        ExtendBox(lo, hi, w.rayFrom);
        ExtendBox(lo, hi, w.rayTo);
        any = true;
    }
    if (!any) return;
    btBroadphaseInterface* broadphase = world->getBroadphase();
    RayCandidateGather<RayCandidate> gather(rayCandidates_, body_, ignored_, rayGroup, rayMask);
    bool walked = false;
    // Bullet's box query on its two trees (moving, then resting objects), walked here. A
    // broadphase derived from Bullet's tree broadphase keeps the same two trees (the engine's
    // own only changes how boxes are updated), so its trees are walked the same way. The cast
    // is looked up once per broadphase type, not every step.
    const btDbvtBroadphase* dbvt = nullptr;
    const std::type_info& type = typeid(*broadphase);
    if (treeBroadphaseType_ && type == *treeBroadphaseType_)
        dbvt = static_cast<const btDbvtBroadphase*>(broadphase);
    else if ((dbvt = dynamic_cast<const btDbvtBroadphase*>(broadphase)))
        treeBroadphaseType_ = &type;
    if (dbvt) {
        const TreeQuery query(btDbvtVolume::FromMM(lo, hi));
        walked = true;
        for (const btDbvt& tree : dbvt->m_sets) {
            const Walk w = WalkTree(tree, query, [&](const btBroadphaseProxy* p) { return gather.process(p); });
            if (w == Walk::Stopped) break;
            if (w == Walk::TooDeep) {
                walked = false;
                break;
            }
        }
    }
    if (!walked) {
        gather.count = 0;
        gather.overflow = false;
        broadphase->aabbTest(lo, hi, gather);
    }
    rayCandidateCount_ = gather.count;
    rayCandidatesOverflow_ = gather.overflow;
}

void VehicleDynamics::CastWheel(btCollisionWorld* world, Wheel& w, const btVector3& up) {
    WheelState& st = w.state;
    st.contact = false;
    st.ground = nullptr;
    w.hitObject = nullptr;
    const WheelSettings& s = w.settings;
    if (!s.enabled) {
        w.suspensionLength = s.suspensionTravel;
        st.compression = 0.0f;
        return;
    }
    // The ray and its box, set by GatherRayCandidates this step.
    const btVector3& from = w.rayFrom;
    const btVector3& to = w.rayTo;
    const float length = s.suspensionTravel + s.radius;
    WheelRayCallback cb(from, to, body_, ignored_, rayGroup, rayMask);
    if (rayCandidatesOverflow_) {
        world->rayTest(from, to, cb);
    } else {
        for (std::size_t i = 0; i < static_cast<std::size_t>(rayCandidateCount_); ++i) {
            RayCandidate& c = rayCandidates_[i];
            if (!BoxesOverlap(w.rayLo, w.rayHi, c.lo, c.hi)) continue;
            if (!c.posed) {
                // Worked out for the first ray that reaches it; the other wheels reuse it.
                c.posed = true;
                btTransform local;
                const btBoxShape* box = SingleBox(c.object->getCollisionShape(), local);
                c.box = box != nullptr;
                if (box) {
                    c.half = box->getHalfExtentsWithMargin();
                    c.boxWorld = c.object->getWorldTransform() * local;
                } else {
                    // The box the shape fills in its own frame: far tighter than the world box
                    // of a turned car.
                    c.boxWorld = c.object->getWorldTransform();
                    c.object->getCollisionShape()->getAabb(btTransform::getIdentity(), c.localLo, c.localHi);
                    const btVector3 slack(kCandidateBoxSlack, kCandidateBoxSlack, kCandidateBoxSlack);
                    c.localLo -= slack;
                    c.localHi += slack;
                }
                c.boxInverse = c.boxWorld.inverse();
            }
            if (c.box)
                cb.TestBox(c.object, c.boxWorld, c.boxInverse, c.half);
            else if (SegmentCrossesBox(c.boxInverse, c.localLo, c.localHi, from, to))
                cb.TestShape(c.object);
        }
    }
    cb.MergeBoxHit();
    if (!cb.hasHit()) {
        w.suspensionLength = s.suspensionTravel;
        st.compression = 0.0f;
        return;
    }
    const float dist = cb.m_closestHitFraction * length;
    w.suspensionLength = std::clamp(dist - s.radius, 0.0f, s.suspensionTravel);
    st.compression = s.suspensionTravel > 0.0f ? 1.0f - w.suspensionLength / s.suspensionTravel : 1.0f;
    btVector3 n = cb.m_hitNormalWorld;
    if (n.length2() < 1e-8f) n = up;
    n.normalize();
    if (n.dot(up) < 0.0f) n = -n;  // a back face seen from above
    st.contact = true;
    w.hitPoint = cb.m_hitPointWorld;
    w.hitNormal = n;
    w.hitObject = cb.m_collisionObject;
    st.ground = cb.m_collisionObject;
    st.contactPoint = ToGlm(w.hitPoint);
    st.contactNormal = ToGlm(n);
}

void VehicleDynamics::updateAction(btCollisionWorld* world, btScalar dt) {
    if (!active_ || !(dt > 0)) return;
    time_ += dt;
    if (body_->getInvMass() <= 0) return;
    if (!body_->isActive()) {
        if (!HasDriveInput()) return;
        body_->activate(true);
    }

    const btTransform t = CarTransform();
    const btMatrix3x3& basis = t.getBasis();
    const btVector3 up = basis.getColumn(1);
    const btVector3 fwd = basis.getColumn(2);
    const btVector3 com = body_->getCenterOfMassPosition();
    const btVector3 linVel = body_->getLinearVelocity();
    const btVector3 angVel = body_->getAngularVelocity();
    const float mass = 1.0f / body_->getInvMass();
    const float vFwd = linVel.dot(fwd);

    UpdateSteering(dt, linVel, angVel, t, com);

    // Rays and the suspension load of each wheel.
    int contacts = 0, enabled = 0, handbraked = 0, frontDriven = 0, rearDriven = 0;
    GatherRayCandidates(world, t, up);
    for (Wheel& w : wheels_) {
        CastWheel(world, w, up);
        const WheelSettings& s = w.settings;
        if (s.enabled) {
            ++enabled;
            if (!s.steered) ++handbraked;
            if (s.driven) ++(w.front ? frontDriven : rearDriven);
        }
        if (!w.state.contact) {
            w.state.load = 0.0f;
            continue;
        }
        ++contacts;
        const btVector3 v = linVel + angVel.cross(w.hitPoint - com) - PointVelocity(w.hitObject, w.hitPoint);
        w.contactVelocity = v;
        const float compressed = s.suspensionTravel - w.suspensionLength;
        w.state.load = s.suspensionStiffness * compressed - s.suspensionDamping * v.dot(up);
    }
    if (params.antiRoll > 0.0f) {
        for (std::size_t i = 0; i < wheels_.size(); ++i) {
            Wheel& a = wheels_[i];
            if (a.antiRollPartner <= static_cast<int>(i)) continue;
            Wheel& b = wheels_[a.antiRollPartner];
            const float xa = a.state.contact ? a.settings.suspensionTravel - a.suspensionLength : 0.0f;
            const float xb = b.state.contact ? b.settings.suspensionTravel - b.suspensionLength : 0.0f;
            const float k = 0.5f * (a.settings.suspensionStiffness + b.settings.suspensionStiffness);
            const float shift = params.antiRoll * k * (xa - xb);
            if (a.state.contact) a.state.load += shift;
            if (b.state.contact) b.state.load -= shift;
        }
    }

    // What the driver asks of the wheels.
    float throttle = inputs_.throttle;
    float brake = inputs_.brake;
    if (throttle < 0.0f && vFwd > kThrottleBrakeSpeed) {
        brake = std::max(brake, -throttle);
        throttle = 0.0f;
    } else if (throttle > 0.0f && vFwd < -kThrottleBrakeSpeed) {
        brake = std::max(brake, throttle);
        throttle = 0.0f;
    }
    float drive = 0.0f;
    if (throttle > 0.0f) {
        const float vMax = std::max(0.0f, params.maxSpeedForward) / 3.6f;
        const float band = 0.05f * vMax + 0.1f;
        drive = throttle * params.maxDriveForce * Clamp01((vMax - vFwd) / band);
    } else if (throttle < 0.0f) {
        const float vMax = std::max(0.0f, params.maxSpeedReverse) / 3.6f;
        const float band = 0.05f * vMax + 0.1f;
        drive = throttle * params.maxDriveForce * Clamp01((vMax + vFwd) / band);
    }
    const float frontShare = frontDriven == 0 ? 0.0f : rearDriven == 0 ? 1.0f : Clamp01(params.driveBalance);
    const float brakePerWheel = enabled > 0 ? brake * std::max(0.0f, params.maxBrakeForce) / enabled : 0.0f;
    const float handPerWheel =
        handbraked > 0 ? inputs_.handbrake * std::max(0.0f, params.maxHandbrakeForce) / handbraked : 0.0f;

    if (contacts > 0 && params.aerodynamicDownforce > 0.0f) {
        const float r = vFwd / 10.0f;
        body_->applyCentralImpulse(-up * (params.aerodynamicDownforce * mass * kGravity * r * r * dt));
    }

    // Tyres. Every wheel works from the velocities at the start of the step.
    const float mu = std::max(0.0f, params.tireFriction);
    const float slideRatio = Clamp01(params.slidingFrictionRatio);
    const float cancel = contacts > 0 ? Clamp01(params.lateralRelaxation) * mass / contacts / dt : 0.0f;
    const float keepHeight = 1.0f - Clamp01(params.rollInfluence);
    // Worked out for the first steered wheel that touches, if any does.
    btVector3 steeredHeading;
    bool steeredHeadingKnown = false;
    // Set once a wheel has pushed the body under it: from then on a wheel on a moving body
    // works its contact velocity out again.
    bool pushedGround = false;

    for (Wheel& w : wheels_) {
        WheelState& st = w.state;
        const WheelSettings& s = w.settings;
        st.locked = false;
        st.forwardSlip = st.sideSlip = st.slip = 0.0f;
        st.steerAngle = s.steered ? steerAngle_ : 0.0f;
        float wheelDrive = 0.0f;
        if (s.enabled && s.driven)
            wheelDrive = drive * (w.front ? frontShare / frontDriven : (1.0f - frontShare) / rearDriven);

        if (!st.contact) {
            st.driveForce = wheelDrive;
            w.spinSpeed = 0.0f;
            w.rollSpeed *= 0.98f;  // a wheel in the air slowly stops turning
        } else {
            st.load = std::max(0.0f, st.load);
            const float load = st.load;
            const float grip = mu * load;
            const float slideGrip = grip * slideRatio;
            const btVector3& n = w.hitNormal;
            if (s.steered && !steeredHeadingKnown) {
                steeredHeading = basis * btVector3(std::sin(steerAngle_ * kDegToRad), 0, std::cos(steerAngle_ * kDegToRad));
                steeredHeadingKnown = true;
            }
            const btVector3 heading = s.steered ? steeredHeading : fwd;
            btVector3 f = heading - n * heading.dot(n);
            if (f.length2() < 1e-6f) f = up.cross(n).cross(n);  // rolling direction lost: wheel on a wall
            if (f.length2() < 1e-6f) f = fwd;
            f.normalize();
            const btVector3 side = n.cross(f);
            const btVector3 rel = w.hitPoint - com;
            // The sum worked out for the load above, and the same result while nothing has
            // pushed the ground under this wheel since (the car's own impulses change only its
            // body, and linVel and angVel are copies from the start of the step).
            const btVector3 vc = pushedGround && DynamicBody(w.hitObject)
                                     ? linVel + angVel.cross(rel) - PointVelocity(w.hitObject, w.hitPoint)
                                     : w.contactVelocity;
            const float vLong = vc.dot(f);
            const float vLat = vc.dot(side);
            const float latWanted = -cancel * vLat;

            // What the assists let through along the tyre: the grip that cornering leaves.
            const float assistLimit =
                std::max(kAssistMinShare * grip, std::sqrt(std::max(0.0f, grip * grip - latWanted * latWanted)));
            if (params.tractionControl && wheelDrive != 0.0f) {
                const float limit = w.spinSpeed != 0.0f ? slideGrip * kTractionRecovery : assistLimit;
                const float mag = std::abs(wheelDrive);
                wheelDrive = std::copysign(Lerp(mag, std::min(mag, limit), Clamp01(params.tractionControlRatio)), wheelDrive);
            }
            st.driveForce = wheelDrive;
            float brakeCap = brakePerWheel;
            if (params.brakeAssist)
                brakeCap = Lerp(brakeCap, std::min(brakeCap, assistLimit), Clamp01(params.brakeAssistRatio));
            if (!s.steered) brakeCap += handPerWheel;

            float fLong = 0.0f, fLat = 0.0f;
            if (brakeCap > grip && std::abs(vLong) > kLockSpeed) {
                // Locked: the whole patch slides against its motion, whatever way the wheel points.
                st.locked = true;
                w.spinSpeed = 0.0f;
                const float slide = std::sqrt(vLong * vLong + vLat * vLat);
                fLong = ClampMagnitude(-slideGrip * vLong / slide, cancel * std::abs(vLong));
                fLat = ClampMagnitude(-slideGrip * vLat / slide, std::abs(latWanted));
                st.forwardSlip = std::abs(vLong);
            } else {
                if (w.spinSpeed == 0.0f && wheelDrive != 0.0f && std::abs(wheelDrive) - brakeCap > grip)
                    w.spinSpeed = std::copysign(1e-3f, wheelDrive);
                if (w.spinSpeed != 0.0f) {
                    const float along = wheelDrive * w.spinSpeed > 0.0f ? std::abs(wheelDrive) : -std::abs(wheelDrive);
                    const float spin = std::abs(w.spinSpeed) + (along - brakeCap - slideGrip) / kWheelRimMass * dt;
                    w.spinSpeed = spin <= 0.0f ? 0.0f : std::copysign(std::min(spin, kMaxSpinSpeed), w.spinSpeed);
                }
                if (w.spinSpeed != 0.0f) {
                    // Spinning: the patch slides backwards by the surplus speed and sideways.
                    const float slide = std::sqrt(w.spinSpeed * w.spinSpeed + vLat * vLat);
                    fLong = slideGrip * w.spinSpeed / slide;
                    fLat = ClampMagnitude(-slideGrip * vLat / slide, std::abs(latWanted));
                    st.forwardSlip = std::abs(w.spinSpeed);
                } else {
                    // Rolling: drive, brakes and rolling resistance, then whatever grip is left sideways.
                    const float resist = brakeCap + std::max(0.0f, params.rollingResistance) * 0.01f * load;
                    const float hold = std::clamp(-(cancel * vLong + wheelDrive), -resist, resist);
                    fLong = std::clamp(wheelDrive + hold, -grip, grip);
                    const float left = std::sqrt(std::max(0.0f, grip * grip - fLong * fLong));
                    fLat = std::clamp(latWanted, -left, left);
                }
            }
            if (latWanted != 0.0f) st.sideSlip = std::abs(vLat) * (1.0f - std::abs(fLat) / std::abs(latWanted));
            st.slip = std::sqrt(st.forwardSlip * st.forwardSlip + st.sideSlip * st.sideSlip);
            w.rollSpeed = st.locked ? 0.0f : vLong + w.spinSpeed;

            // Spring along the contact normal at the patch; tyre forces lifted towards the
            // centre of mass by the roll influence.
            const btVector3 suspension = n * (load * dt);
            const btVector3 tyre = (f * fLong + side * fLat) * dt;
            const btVector3 tyreAt = rel - up * (rel.dot(up) * keepHeight);
            body_->applyImpulse(suspension, rel);
            body_->applyImpulse(tyre, tyreAt);
            if (btRigidBody* other = DynamicBody(w.hitObject)) {
                pushedGround = true;
                other->activate();
                other->applyImpulse(-(suspension + tyre), w.hitPoint - other->getCenterOfMassPosition());
            }
        }
        st.spinAngle = WrapTurn(st.spinAngle + w.rollSpeed / s.radius * dt);
    }
}

void VehicleDynamics::debugDraw(btIDebugDraw* drawer) {
    if (!drawer) return;
    const btTransform t = CarTransform();
    const btVector3 up = t.getBasis().getColumn(1);
    for (const Wheel& w : wheels_) {
        if (!w.settings.enabled) continue;
        const btVector3 from = t * ToBt(w.settings.position);
        const btVector3 centre = from - up * w.suspensionLength;
        const btVector3 colour = w.state.contact ? btVector3(0, 1, 0) : btVector3(1, 0, 0);
        drawer->drawLine(from, centre - up * w.settings.radius, colour);
    }
}

}  // namespace cy
