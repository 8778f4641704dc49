#include "platform/physics/ConvexPairAlgorithm.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "platform/physics/Collider.h"
#include "platform/physics/GjkPairDetector.h"
#include "platform/physics/HullShape.h"

namespace cy::detail {

namespace {

struct OrientedBox {
    btVector3 centre;
    btVector3 axis[3];
    btVector3 half;
};

bool Judged(const btCollisionShape& s) {
    const int type = s.getShapeType();
    return type == BOX_SHAPE_PROXYTYPE || type == CONVEX_HULL_SHAPE_PROXYTYPE;
}

OrientedBox BoxOf(const btCollisionShape& s, const btTransform& pose) {
    btTransform identity;
    identity.setIdentity();
    btVector3 mn, mx;
    s.getAabb(identity, mn, mx);  // local bounds, margin included
    OrientedBox box;
    box.centre = pose * ((mn + mx) * 0.5f);
    for (int i = 0; i < 3; ++i) box.axis[i] = pose.getBasis().getColumn(i);
    box.half = (mx - mn) * 0.5f;
    return box;
}

float RelativeThreshold(const btCollisionObject* o) {
    // Our objects keep theirs from when their shape was built (as a manifold keeps its own).
    if (o->getUserIndex() == kObjectTag)
        if (const auto* link = static_cast<const ObjectLink*>(o->getUserPointer()); link && link->breakingThreshold >= 0.f)
            return link->breakingThreshold;
    return o->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold);
}

// Bullet's own rule for the distance at which a pair's contact points are kept.
float BreakingThreshold(const btDispatcher* dispatcher, const btCollisionObject* a, const btCollisionObject* b) {
    const auto* d = static_cast<const btCollisionDispatcher*>(dispatcher);
    if (!(d->getDispatcherFlags() & btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD))
        return gContactBreakingThreshold;
    return std::min(RelativeThreshold(a), RelativeThreshold(b));
}

}  // namespace

bool ConvexBoxesApart(const btCollisionShape& a, const btTransform& poseA, const btCollisionShape& b,
                      const btTransform& poseB, float gap) {
    if (!Judged(a) || !Judged(b)) return false;
    const OrientedBox A = BoxOf(a, poseA);
    const OrientedBox B = BoxOf(b, poseB);
    // Separating axis test over the 15 axes of two boxes; the small slack on |R| keeps nearly
    // parallel edges from claiming a separation that rounding made up.
    constexpr float kSlack = 1e-5f;
    float R[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = A.axis[i].dot(B.axis[j]);
            absR[i][j] = std::fabs(R[i][j]) + kSlack;
        }
    const btVector3 d = B.centre - A.centre;
    const float t[3] = {d.dot(A.axis[0]), d.dot(A.axis[1]), d.dot(A.axis[2])};
    for (int i = 0; i < 3; ++i) {
        const float rb = B.half[0] * absR[i][0] + B.half[1] * absR[i][1] + B.half[2] * absR[i][2];
        if (std::fabs(t[i]) > A.half[i] + rb + gap) return true;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = A.half[0] * absR[0][j] + A.half[1] * absR[1][j] + A.half[2] * absR[2][j];
        const float tj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (std::fabs(tj) > ra + B.half[j] + gap) return true;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // Axis A_i × B_j, of length sin(angle): the gap scales with it.
            const float len2 = 1.f - R[i][j] * R[i][j];
            if (len2 < 1e-6f) continue;  // parallel edges: the face axes decide
            const float ra = A.half[i1] * absR[i2][j] + A.half[i2] * absR[i1][j];
            const float rb = B.half[j1] * absR[i][j2] + B.half[j2] * absR[i][j1];
            const float tl = t[i2] * R[i1][j] - t[i1] * R[i2][j];
            if (std::fabs(tl) > ra + rb + gap * std::sqrt(len2)) return true;
        }
    }
    return false;
}

float SeparationAlong(const btConvexShape& a, const btTransform& poseA, const btConvexShape& b, const btTransform& poseB,
                      const btVector3& axis) {
    // The lowest point of `a` and the highest of `b` along the axis.
    const btVector3 lowA = poseA(SupportWithoutMargin(a, (-axis) * poseA.getBasis()));
    const btVector3 highB = poseB(SupportWithoutMargin(b, axis * poseB.getBasis()));
    return axis.dot(lowA - highB) - a.getMarginNonVirtual() - b.getMarginNonVirtual();
}

ConvexPairAlgorithm::ConvexPairAlgorithm(btPersistentManifold* shared, const btCollisionAlgorithmConstructionInfo& ci,
                                         const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                         btConvexPenetrationDepthSolver* pdSolver)
    : btActivatingCollisionAlgorithm(ci, body0, body1), manifold_(shared), pdSolver_(pdSolver) {}

ConvexPairAlgorithm::~ConvexPairAlgorithm() {
    if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
}

void ConvexPairAlgorithm::getAllContactManifolds(btManifoldArray& out) {
    if (manifold_ && ownManifold_) out.push_back(manifold_);
}

btScalar ConvexPairAlgorithm::calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                                    const btDispatcherInfo& info, btManifoldResult* result) {
    // Bullet's own sweep; it keeps no state between calls.
    btCollisionAlgorithmConstructionInfo ci(m_dispatcher, 1);
    btConvexConvexAlgorithm plain(nullptr, ci, nullptr, nullptr, pdSolver_, 0, 3);
    return plain.calculateTimeOfImpact(body0, body1, info, result);
}

void ConvexPairAlgorithm::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                           const btDispatcherInfo& info, btManifoldResult* result) {
    const auto& shape0 = *static_cast<const btConvexShape*>(body0->getCollisionShape());
    const auto& shape1 = *static_cast<const btConvexShape*>(body1->getCollisionShape());
    const btTransform& pose0 = body0->getWorldTransform();
    const btTransform& pose1 = body1->getWorldTransform();
    // A pair that still holds points is nearly always still touching (in a 25-car derby GJK
    // found nothing for 65 of 125k such runs): the looks would only cost it. Leaving them out
    // is always safe, GJK then runs as Bullet's algorithm would.
    if (!(manifold_ && manifold_->getNumContacts() > 0)) {
        const float gap = BreakingThreshold(m_dispatcher, body0->getCollisionObject(), body1->getCollisionObject()) +
                          result->m_closestPointDistanceThreshold;
        // Rounding in the two support points is far below this (GJK's own answer can only be larger).
        constexpr float kAxisSlack = 1e-3f;
        const bool apart =
            (hasAxis_ &&
             SeparationAlong(shape0, pose0, shape1, pose1, btVector3(axis_[0], axis_[1], axis_[2])) > gap + kAxisSlack) ||
            ConvexBoxesApart(shape0, pose0, shape1, pose1, gap);
        if (apart) return;  // GJK would add nothing, and there are no points to age
    }

    // As btConvexConvexAlgorithm::processCollision for two polyhedra without face data.
    if (!manifold_) {
        manifold_ = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
        ownManifold_ = true;
    }
    result->setPersistentManifold(manifold_);
    btVoronoiSimplexSolver simplex;
    GjkPairDetector gjk(&shape0, &shape1, &simplex, pdSolver_);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    const btScalar reach = shape0.getMargin() + shape1.getMargin() + manifold_->getContactBreakingThreshold() +
                           result->m_closestPointDistanceThreshold;
    input.m_maximumDistanceSquared = reach * reach;
    input.m_transformA = pose0;
    input.m_transformB = pose1;
    gjk.GetClosestPoints(input, *result, info.m_debugDraw);
    const btVector3 axis = gjk.cachedSeparatingAxis();
    const btScalar len2 = axis.length2();
    hasAxis_ = len2 > btScalar(1e-12f) && std::isfinite(len2);
    if (hasAxis_) {
        const btVector3 unit = axis / std::sqrt(len2);
        axis_[0] = unit.x();
        axis_[1] = unit.y();
        axis_[2] = unit.z();
    }
    if (ownManifold_) result->refreshContactPoints();
}

btCollisionAlgorithm* ConvexPairAlgorithm::CreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                               const btCollisionObjectWrapper* body0,
                                                                               const btCollisionObjectWrapper* body1) {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(ConvexPairAlgorithm));
    return new (mem) ConvexPairAlgorithm(ci.m_manifold, ci, body0, body1, pdSolver);
}

}  // namespace cy::detail
