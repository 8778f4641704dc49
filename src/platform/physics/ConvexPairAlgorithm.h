#pragma once
// Bullet's convex-against-convex narrowphase (GJK) with a cheap first look: two convex
// shapes whose oriented bounding boxes are further apart than the contact distance cannot
// touch, so the GJK run is skipped for them. In a pile of cars most child pairs that pass the
// axis-aligned box test are such pairs (a car turned 45° has a bounding box twice its size).

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

namespace cy::detail {

class ConvexPairAlgorithm final : public btConvexConvexAlgorithm {
public:
    using btConvexConvexAlgorithm::btConvexConvexAlgorithm;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override;

    struct CreateFunc final : btCollisionAlgorithmCreateFunc {
        /// Takes the penetration solver and perturbation settings of Bullet's own create function.
        explicit CreateFunc(const btConvexConvexAlgorithm::CreateFunc& plain);
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
        btConvexPenetrationDepthSolver* pdSolver;
        int numPerturbationIterations;
        int minimumPointsPerturbationThreshold;
    };
};

/// Whether two convex shapes, posed as given, are certainly further apart than `gap` (m),
/// judged by their oriented bounding boxes (margins included). Only boxes and convex hulls
/// are judged; any other shape answers false.
bool ConvexBoxesApart(const btCollisionShape& a, const btTransform& poseA, const btCollisionShape& b,
                      const btTransform& poseB, float gap);

}  // namespace cy::detail
