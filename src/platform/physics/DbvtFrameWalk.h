#pragma once
// A box query on one of Bullet's dynamic AABB trees with its stack in the caller's frame.

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

namespace cy::detail {

/// Bullet's btDbvt::collideTVNoStackAlloc, visiting the same leaves in the same order, on a
/// stack in the frame: a depth-first walk never holds more nodes than the tree has leaves, so
/// a tree of 64 leaves or more goes to Bullet's own walk on `spill`. `Policy` is a
/// btDbvt::ICollide (best `final`, so the per-leaf call is direct); its Process(leaf) is called.
template <class Policy>
void CollideTV(const btDbvt& tree, const btDbvtVolume& volume, btNodeStack& spill, Policy& policy) {
    constexpr int kFrameStack = 64;
    if (!tree.m_root) return;
    if (tree.m_leaves >= kFrameStack) {
        tree.collideTVNoStackAlloc(tree.m_root, volume, spill, policy);
        return;
    }
    const btDbvtNode* stack[kFrameStack];
    int n = 0;
    stack[n++] = tree.m_root;
    do {
        const btDbvtNode* node = stack[--n];
        if (Intersect(node->volume, volume)) {
            if (node->isinternal()) {
                stack[n++] = node->childs[0];
                stack[n++] = node->childs[1];
            } else {
                policy.Process(node);
            }
        }
    } while (n > 0);
}

/// CollideTV handing `visit` each overlapping leaf's index (a compound shape's child).
template <class Visit>
void CollideTVIndices(const btDbvt& tree, const btDbvtVolume& volume, btNodeStack& spill, Visit& visit) {
    struct Policy final : btDbvt::ICollide {
        using btDbvt::ICollide::Process;
        Visit* v;
        void Process(const btDbvtNode* leaf) override { (*v)(leaf->dataAsInt); }
    } policy;
    policy.v = &visit;
    CollideTV(tree, volume, spill, policy);
}

}  // namespace cy::detail
