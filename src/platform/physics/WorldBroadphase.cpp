#include "platform/physics/WorldBroadphase.h"

namespace cy::detail {

namespace {

// Bullet's stage lists (doubly linked through links[0] and links[1]), as in its broadphase.
void ListAppend(btDbvtProxy* item, btDbvtProxy*& list) {
    item->links[0] = nullptr;
    item->links[1] = list;
    if (list) list->links[0] = item;
    list = item;
}

void ListRemove(btDbvtProxy* item, btDbvtProxy*& list) {
    if (item->links[0])
        item->links[0]->links[1] = item->links[1];
    else
        list = item->links[1];
    if (item->links[1]) item->links[1]->links[0] = item->links[0];
}

}  // namespace

// btDbvtBroadphase::setAabb line for line (the same box arithmetic and tree updates), with the
// pair search of PairWithTree.
void WorldBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
                              btDispatcher*) {
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    ATTRIBUTE_ALIGNED16(btDbvtVolume) aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
    bool docollide = false;
    if (proxy->stage == STAGECOUNT) {  // fixed -> dynamic set
        m_sets[1].remove(proxy->leaf);
        proxy->leaf = m_sets[0].insert(aabb, proxy);
        docollide = true;
    } else {  // dynamic set
        ++m_updates_call;
        if (Intersect(proxy->leaf->volume, aabb)) {  // moving
            const btVector3 delta = aabbMin - proxy->m_aabbMin;
            btVector3 velocity(((proxy->m_aabbMax - proxy->m_aabbMin) / 2) * m_prediction);
            if (delta[0] < 0) velocity[0] = -velocity[0];
            if (delta[1] < 0) velocity[1] = -velocity[1];
            if (delta[2] < 0) velocity[2] = -velocity[2];
            if (m_sets[0].update(proxy->leaf, aabb, velocity, gDbvtMargin)) {
                ++m_updates_done;
                docollide = true;
            }
        } else {  // teleporting
            m_sets[0].update(proxy->leaf, aabb);
            ++m_updates_done;
            docollide = true;
        }
    }
    ListRemove(proxy, m_stageRoots[proxy->stage]);
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    proxy->stage = m_stageCurrent;
    ListAppend(proxy, m_stageRoots[m_stageCurrent]);
    if (docollide) {
        m_needcleanup = true;
        if (!m_deferedcollide) {
            PairWithTree(m_sets[1], proxy);
            PairWithTree(m_sets[0], proxy);
        }
    }
}

// Bullet runs collideTTpersistentStack(tree root, moved leaf) with its tree collider: a stack of
// node pairs whose second node is always the leaf, a pair of a node with itself skipped, both
// children pushed (the second popped first) where the boxes overlap, a pair added per
// overlapping leaf. This is that walk with the leaf left out of the stack: the same nodes in
// the same order, so the same pairs reach the pair cache in the same order.
void WorldBroadphase::PairWithTree(const btDbvt& tree, btDbvtProxy* proxy) {
    if (!tree.m_root) return;
    // A depth-first walk that pushes both children holds at most one node more than the
    // tree is deep, and a tree is never deeper than it has leaves.
    if (stack_.size() < tree.m_leaves + 1) stack_.resize(tree.m_leaves + 1);
    const btDbvtNode** stack = &stack_[0];
    const btDbvtNode* leaf = proxy->leaf;
    const btDbvtVolume& volume = leaf->volume;
    int n = 0;
    stack[n++] = tree.m_root;
    do {
        const btDbvtNode* node = stack[--n];
        if (!Intersect(node->volume, volume)) continue;
        if (node->isinternal()) {
            stack[n++] = node->childs[0];
            stack[n++] = node->childs[1];
        } else if (node != leaf) {  // Bullet skips the leaf itself before its box test
            m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(node->data), proxy);
            ++m_newpairs;
        }
    } while (n > 0);
}

}  // namespace cy::detail
