#pragma once
// Bullet's GJK closest-point query (btGjkPairDetector::getClosestPointsNonVirtual), copied so
// that its support searches go to SupportWithoutMargin (HullShape.h): the same points, normal
// and distance, bit for bit, found faster for our hulls and boxes. The penetration depth
// solver (EPA) and the simplex solver stay Bullet's.

#include <BulletCollision/NarrowPhaseCollision/btDiscreteCollisionDetectorInterface.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

class btConvexShape;
class btConvexPenetrationDepthSolver;
class btIDebugDraw;

namespace cy::detail {

class GjkPairDetector {
public:
    /// As btGjkPairDetector's constructor (margins read from the shapes).
    GjkPairDetector(const btConvexShape* a, const btConvexShape* b, btVoronoiSimplexSolver* simplex,
                    btConvexPenetrationDepthSolver* penetration);

    /// As btGjkPairDetector::getClosestPoints: at most one point goes to `output`.
    void GetClosestPoints(const btDiscreteCollisionDetectorInterface::ClosestPointInput& input,
                          btDiscreteCollisionDetectorInterface::Result& output, btIDebugDraw* debugDraw);

    /// The last query's separating axis (world, not normalised unless a point was reported).
    const btVector3& cachedSeparatingAxis() const { return cachedSeparatingAxis_; }
    /// The last query's reported distance (m; 0 when none was reported).
    btScalar cachedSeparatingDistance() const { return cachedSeparatingDistance_; }

    // Bullet's diagnostics, kept so a test can hold them against Bullet's own.
    int lastUsedMethod = -1;
    int curIter = 0;
    int degenerateSimplex = 0;

private:
    btVector3 cachedSeparatingAxis_;
    btConvexPenetrationDepthSolver* penetration_;
    btVoronoiSimplexSolver* simplex_;
    const btConvexShape* a_;
    const btConvexShape* b_;
    btScalar marginA_;
    btScalar marginB_;
    btScalar cachedSeparatingDistance_ = 0.f;
};

}  // namespace cy::detail
