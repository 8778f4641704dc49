#pragma once
// Compound against a single shape (a car meeting a wall, a ramp or a crate) in one pass. It
// finds the same children as Bullet's plain compound algorithm (the compound's tree against the
// other's box, then each child's box against the other's), in the same order, and hands each
// to the same child algorithm, kept and dropped at the same moments: the points, the manifolds
// and the order the dispatcher holds them in are the same. What it saves is bookkeeping:
// the other shape's box is made once per step instead of twice per child, each child's box
// once instead of twice (and once for all the compound's pairs of a step: CompoundChildBoxes.h),
// and the passes over kept child algorithms visit only those.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <LinearMath/btAlignedObjectArray.h>

#include <cstdint>

class btPersistentManifold;

namespace cy::detail {

class CompoundConvexAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    /// `swapped`: the compound is body 1 (the other shape is body 0).
    CompoundConvexAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                            const btCollisionObjectWrapper* body1, bool swapped);
    ~CompoundConvexAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override;
    /// Compounds take no part in Bullet's continuous dispatch (our world steps discretely).
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1.f;
    }
    void getAllContactManifolds(btManifoldArray& out) override;

    /// Makes the algorithm with the compound as body 0 (`swapped` false) or body 1.
    struct CreateFunc final : btCollisionAlgorithmCreateFunc {
        explicit CreateFunc(bool swappedCompound) { m_swapped = swappedCompound; }
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
    };

private:
    void Prepare(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1);
    void Drop(int child);
    void DropAll();

    btAlignedObjectArray<btCollisionAlgorithm*> children_;  // by child index
    btAlignedObjectArray<std::uint64_t> liveBits_;          // which hold one, a bit per child
    int live_ = 0;                                          // algorithms in children_
    btPersistentManifold* sharedManifold_;                  // handed to every child algorithm
    int revision_;                                          // the compound's, when children_ was made
    const bool swapped_;
};

}  // namespace cy::detail
