/*
 * Collides a compound with one other shape through one Bullet algorithm per child, kept from step
 * to step so that contact points persist. processCollision refreshes the kept points, runs the
 * children whose boxes meet the other shape, then drops the algorithms of those that have moved
 * apart. The slots in children_, the bits in liveBits_ and the count live_ describe the same set
 * and must change together. A new compound revision discards them all, because a child index may
 * then mean another shape.
 */
#include "platform/physics/CompoundConvexAlgorithm.h"

#include <bit>
#include <memory>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <LinearMath/btAabbUtil2.h>

#include "platform/physics/CompoundChildBoxes.h"
#include "platform/physics/DbvtFrameWalk.h"

namespace cy::detail {

namespace {

// Per-call scratch, kept from call to call (no allocation once grown).
struct Scratch {
    ChildBoxes local;   // children's boxes when the narrowphase's cannot be shared
    btNodeStack spill;  // tree walks too deep for the frame
};
// A child may itself be a compound against the same shape: each nesting level has its own.
constexpr int kScratchLevels = 4;
thread_local Scratch g_scratch[kScratchLevels];
// Number of processCollision calls now nested on this thread; 1 is the outermost.
thread_local int g_depth = 0;
// Only the refresh at the start of a call uses it, never across a child's own call.
thread_local btManifoldArray g_manifolds;

// Ties the depth to a scope, so it is restored on every way out of the call.
struct Level {
    Level() { ++g_depth; }
    ~Level() { --g_depth; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
};

// The set children, lowest first; `f` may clear the one it is given.
template <class F>
void ForEachSet(const btAlignedObjectArray<std::uint64_t>& bits, F&& f) {
    // Iterates over a copy of each word, which is why `f` may clear its bit. `b &= b - 1` removes
    // the lowest set bit: 0b1010 visits child 1, then child 3.
    for (int w = 0; w < bits.size(); ++w)
        for (std::uint64_t b = bits[w]; b != 0; b &= b - 1) f(w * 64 + std::countr_zero(b));
}

// Child 70 lives in word 1, bit 6.
void Set(btAlignedObjectArray<std::uint64_t>& bits, int i) { bits[i / 64] |= std::uint64_t{1} << (i % 64); }
void Clear(btAlignedObjectArray<std::uint64_t>& bits, int i) { bits[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }

}  // namespace

CompoundConvexAlgorithm::CompoundConvexAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1, bool swapped)
    : btActivatingCollisionAlgorithm(ci, body0, body1), sharedManifold_(ci.m_manifold), swapped_(swapped) {
    const auto* compound = static_cast<const btCompoundShape*>((swapped ? body1 : body0)->getCollisionShape());
    // Recorded here so that the first processCollision does not rebuild what Prepare is about to
    // make.
    revision_ = compound->getUpdateRevision();
    Prepare(body0, body1);
}

CompoundConvexAlgorithm::~CompoundConvexAlgorithm() { DropAll(); }

// A compound without a tree gets every child's algorithm up front, as Bullet's does (made for
// the compound's own pose: the algorithms keep no pose).
void CompoundConvexAlgorithm::Prepare(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1) {
    const btCollisionObjectWrapper* compoundWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* otherWrap = swapped_ ? body0 : body1;
    const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
    const int n = compound->getNumChildShapes();
    // Shrinking to zero first makes the next resize fill every slot with null; otherwise old
    // entries would keep their values. Nothing is destroyed here, so live algorithms must be
    // dropped beforehand.
    children_.resize(0);
    children_.resize(n, nullptr);
    liveBits_.resize(0);
    // Rounds up to whole words: 64 children need one, 65 need two.
    liveBits_.resize((n + 63) / 64, 0);
    live_ = 0;
    // With a tree, a child's algorithm is made when its box first meets the other shape.
    if (compound->getDynamicAabbTree()) return;
    for (int i = 0; i < n; ++i) {
        btCollisionObjectWrapper childWrap(compoundWrap, compound->getChildShape(i), compoundWrap->getCollisionObject(),
                                           compoundWrap->getWorldTransform(), -1, i);
        children_[i] = m_dispatcher->findAlgorithm(&childWrap, otherWrap, sharedManifold_, BT_CONTACT_POINT_ALGORITHMS);
        Set(liveBits_, i);
        ++live_;
    }
}

// The slot must hold an algorithm. Its memory belongs to the dispatcher, so it is destroyed in
// place and handed back rather than deleted.
void CompoundConvexAlgorithm::Drop(int child) {
    btCollisionAlgorithm*& algo = children_[child];
    algo->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(algo);
    algo = nullptr;
    Clear(liveBits_, child);
    --live_;
}

void CompoundConvexAlgorithm::DropAll() {
    // The count lets an idle pair skip scanning the words.
    if (live_ > 0) ForEachSet(liveBits_, [&](int i) { Drop(i); });
}

void CompoundConvexAlgorithm::getAllContactManifolds(btManifoldArray& out) {
    if (live_ > 0) ForEachSet(liveBits_, [&](int i) { children_[i]->getAllContactManifolds(out); });
}

void CompoundConvexAlgorithm::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                               const btDispatcherInfo& info, btManifoldResult* result) {
    const btCollisionObjectWrapper* compoundWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* otherWrap = swapped_ ? body0 : body1;
    const auto* compound = static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
    if (compound->getUpdateRevision() != revision_) {
        // Must come before Prepare, which overwrites the slots without freeing what they point to.
        DropAll();
        Prepare(body0, body1);
        revision_ = compound->getUpdateRevision();
    }
    const int n = children_.size();
    if (n == 0) return;

    // Every kept point follows its bodies first (new ones are added below).
    if (live_ > 0)
        ForEachSet(liveBits_, [&](int i) {
            // Emptied for each child, because getAllContactManifolds appends.
            g_manifolds.resize(0);
            children_[i]->getAllContactManifolds(g_manifolds);
            for (int m = 0; m < g_manifolds.size(); ++m)
                if (g_manifolds[m]->getNumContacts()) {
                    // refreshContactPoints works on whichever manifold the result holds. It is
                    // reset to null afterwards so that the child algorithms below start without a
                    // leftover one.
                    result->setPersistentManifold(g_manifolds[m]);
                    result->refreshContactPoints();
                    result->setPersistentManifold(nullptr);
                }
        });

    // Has to precede the scratch choice, which uses g_depth - 1 as its index.
    const Level level;
    std::unique_ptr<Scratch> deeper;  // compounds nested beyond the kept levels (never in our scenes)
    if (g_depth > kScratchLevels) deeper = std::make_unique<Scratch>();
    // Depths 1 to 4 use kept slots 0 to 3; depth 5 and beyond get a temporary one. Sharing a slot
    // between levels would let an inner call overwrite the boxes its caller is still reading.
    Scratch& s = deeper ? *deeper : g_scratch[g_depth - 1];
    ChildBoxes* boxes = SharedChildBoxes(*compoundWrap, *compound);
    if (!boxes) {
        // A fresh stamp makes boxes left by an earlier call stale.
        s.local.Reset(n);
        boxes = &s.local;
    }

    const btTransform& pose = compoundWrap->getWorldTransform();
    const btCollisionShape* other = otherWrap->getCollisionShape();
    btVector3 otherMin, otherMax;  // the other shape's world box, the same for every child
    ShapeWorldBox(*otherWrap, otherMin, otherMax);
    const btScalar reach = result->m_closestPointDistanceThreshold;
    const btVector3 extend(reach, reach, reach);
    const bool keep = !(reach > 0);  // closest-point queries use an algorithm per child per call
    // Asked of the result rather than taken from swapped_, since the result may hold the two
    // objects in the other order than the wrappers.
    const bool compoundIsBody0 = result->getBody0Internal() == compoundWrap->getCollisionObject();

    // Costs a comparison when the child's box is already made, so both the walk and the final
    // sweep may call it freely.
    auto box = [&](int i) { boxes->Make(*compound, pose, i); };

    auto child = [&](int i) {
        const btCollisionShape* shape = compound->getChildShape(i);
        if (gCompoundChildShapePairCallback && !gCompoundChildShapePairCallback(other, shape)) return;
        box(i);
        // Tests the child's tight world box; the tree compares boxes in the compound's frame, so
        // it can let through children that are apart in world space.
        if (!TestAabbAgainstAabb2(boxes->min[i] - extend, boxes->max[i] + extend, otherMin, otherMax)) return;
        const btTransform& childTransform = compound->getChildTransform(i);
        const btTransform pre =
            compoundWrap->m_preTransform ? childTransform * *compoundWrap->m_preTransform : childTransform;
        btCollisionObjectWrapper childWrap(compoundWrap, shape, compoundWrap->getCollisionObject(), boxes->pose[i], pre, -1, i);
        btCollisionAlgorithm* algo;
        if (keep) {
            btCollisionAlgorithm*& slot = children_[i];
            if (!slot) {
                slot = m_dispatcher->findAlgorithm(&childWrap, otherWrap, sharedManifold_, BT_CONTACT_POINT_ALGORITHMS);
                Set(liveBits_, i);
                ++live_;
            }
            algo = slot;
        } else {
            // A null manifold keeps this short-lived algorithm from being handed the pair's shared
            // one.
            algo = m_dispatcher->findAlgorithm(&childWrap, otherWrap, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
        }
        // The child stands in for its compound, on whichever side the result has it.
        const btCollisionObjectWrapper* saved;
        if (compoundIsBody0) {
            saved = result->getBody0Wrap();
            result->setBody0Wrap(&childWrap);
            result->setShapeIdentifiersA(-1, i);
        } else {
            saved = result->getBody1Wrap();
            result->setBody1Wrap(&childWrap);
            result->setShapeIdentifiersB(-1, i);
        }
        algo->processCollision(&childWrap, otherWrap, info, result);
        // childWrap is local to this call, so the result must not be left pointing at it.
        if (compoundIsBody0)
            result->setBody0Wrap(saved);
        else
            result->setBody1Wrap(saved);
        if (!keep) {
            algo->~btCollisionAlgorithm();
            m_dispatcher->freeCollisionAlgorithm(algo);
        }
    };

    if (const btDbvt* tree = compound->getDynamicAabbTree()) {
        // The tree stores child boxes in the compound's frame, so the other shape is brought into
        // that frame instead of moving every child out.
        const btTransform otherInCompound = pose.inverse() * otherWrap->getWorldTransform();
        btVector3 mn, mx;
        other->getAabb(otherInCompound, mn, mx);
        // Widened by the query distance so that children near but not touching are still visited.
        mn -= extend;
        mx += extend;
        const ATTRIBUTE_ALIGNED16(btDbvtVolume) bounds = btDbvtVolume::FromMM(mn, mx);
        CollideTVIndices(*tree, bounds, s.spill, child);
    } else {
        for (int i = 0; i < n; ++i) child(i);
    }

    // Children whose boxes came apart from the other's lose their algorithm (and points).
    if (live_ > 0)
        ForEachSet(liveBits_, [&](int i) {
            // The walk may have skipped this child, in which case its box is not made yet.
            box(i);
            // Drop clears only the bit being visited, which ForEachSet allows.
            if (!TestAabbAgainstAabb2(boxes->min[i], boxes->max[i], otherMin, otherMax)) Drop(i);
        });
}

btCollisionAlgorithm* CompoundConvexAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1) {
    // The dispatcher supplies the memory and takes it back through freeCollisionAlgorithm, hence
    // placement new.
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CompoundConvexAlgorithm));
    return new (mem) CompoundConvexAlgorithm(ci, body0, body1, m_swapped);
}

}  // namespace cy::detail
