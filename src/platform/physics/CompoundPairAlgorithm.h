#pragma once
// Compound against compound (a car meeting a car) in one pass over child pairs. Bullet's plain
// compound algorithm finds the same pairs by nesting: for each child of one compound a second
// compound algorithm walks the other, refreshing its points again and recomputing the same
// child boxes per child. This one walks the same two trees with the same bounds and box tests,
// so it meets the child pairs in the same order and hands each to the same child algorithm,
// but computes each child's world box at most once per step (shared with the compound's other
// pairs: CompoundChildBoxes.h) and keeps the child algorithms in one table, marked per row so
// that the passes over kept algorithms visit only those.
// Tree-against-tree (Bullet's compound-compound algorithm) tests both children in world axes
// and so lets more pairs through to GJK.

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <LinearMath/btAlignedObjectArray.h>

#include <cstdint>

namespace cy::detail {

class CompoundPairAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    CompoundPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                          const btCollisionObjectWrapper* body1);
    ~CompoundPairAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override;
    /// Compounds take no part in Bullet's continuous dispatch (our world steps discretely).
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1.f;
    }
    void getAllContactManifolds(btManifoldArray& out) override;

    struct CreateFunc final : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
    };

private:
    void DropChild(int slot);
    void DropAll();

    btAlignedObjectArray<btCollisionAlgorithm*> children_;  // [childOf0 * count1 + childOf1]
    btAlignedObjectArray<int> rowLive_;  // algorithms in each child of compound 0's row
    btAlignedObjectArray<std::uint64_t> rowBits_;  // which, a bit per child of compound 1
    int rowWords_ = 0;                             // words of rowBits_ per row
    int live_ = 0;  // algorithms in children_
    int count0_ = -1, count1_ = -1;
    int revision0_ = -1, revision1_ = -1;
};

}  // namespace cy::detail
