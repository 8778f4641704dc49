#pragma once
// Bullet's dynamic AABB tree broadphase with a cheaper walk for the pairs of a moved box.

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

namespace cy::detail {

/// btDbvtBroadphase with its box update done the same way, step for step (the same tree
/// updates, stage lists, counters, and pairs added in the same order), but the search for the
/// moved box's new pairs walks each tree on one flat stack of nodes instead of Bullet's stack
/// of node pairs (its second node is always the moved leaf). A body's box is updated every
/// step it moves, so that search runs for nearly every body every step.
struct WorldBroadphase final : btDbvtBroadphase {
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;

private:
    /// Adds the pairs of `proxy` with the leaves of `tree` whose boxes overlap its leaf's, in
    /// the order Bullet's tree-against-leaf walk finds them.
    void PairWithTree(const btDbvt& tree, btDbvtProxy* proxy);

    btAlignedObjectArray<const btDbvtNode*> stack_;  // grows to the largest tree's leaf count
};

}  // namespace cy::detail
