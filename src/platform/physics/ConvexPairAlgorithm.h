#pragma once
// Bullet's convex-against-convex narrowphase (GJK) with two cheap first looks, for pairs of
// boxes and convex hulls:
// - the direction GJK last separated the pair along: shapes that are still further apart
//   along it than the contact distance cannot touch (two support points instead of a GJK run;
//   most pairs that GJK finds apart are still apart the next step);
// - their oriented bounding boxes: in a pile of cars most child pairs that pass the
//   axis-aligned box test are well apart (a car turned 45° has a bounding box twice its size).
// Either way GJK would add no point. A pair that still holds points skips both looks (it is
// nearly always still touching). Otherwise it runs GJK exactly as Bullet's
// btConvexConvexAlgorithm does (without perturbation, which our world does not use), through
// our copy of Bullet's GJK whose support search is faster for our hulls (GjkPairDetector.h).

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

class btConvexPenetrationDepthSolver;
class btPersistentManifold;
class btTransform;
class btVector3;
class btCollisionShape;
class btConvexShape;

namespace cy::detail {

class ConvexPairAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    ConvexPairAlgorithm(btPersistentManifold* shared, const btCollisionAlgorithmConstructionInfo& ci,
                        const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        btConvexPenetrationDepthSolver* pdSolver);
    ~ConvexPairAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override;
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1, const btDispatcherInfo& info,
                                   btManifoldResult* result) override;
    void getAllContactManifolds(btManifoldArray& out) override;

    struct CreateFunc final : btCollisionAlgorithmCreateFunc {
        explicit CreateFunc(btConvexPenetrationDepthSolver* solver) : pdSolver(solver) {}
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
        btConvexPenetrationDepthSolver* pdSolver;
    };

private:
    btPersistentManifold* manifold_;
    bool ownManifold_ = false;
    bool hasAxis_ = false;
    btConvexPenetrationDepthSolver* pdSolver_;
    float axis_[3] = {0.f, 0.f, 0.f};  // last GJK direction, world, from body 1 towards body 0 (unit)
};

/// Whether two convex shapes, posed as given, are certainly further apart than `gap` (m),
/// judged by their oriented bounding boxes (margins included). Only boxes and convex hulls
/// are judged; any other shape answers false.
bool ConvexBoxesApart(const btCollisionShape& a, const btTransform& poseA, const btCollisionShape& b,
                      const btTransform& poseB, float gap);

/// How far apart two convex shapes are along `axis` (unit, world, pointing from `b` towards
/// `a`), margins included (m): a lower bound on their distance when positive.
float SeparationAlong(const btConvexShape& a, const btTransform& poseA, const btConvexShape& b, const btTransform& poseB,
                      const btVector3& axis);

}  // namespace cy::detail
