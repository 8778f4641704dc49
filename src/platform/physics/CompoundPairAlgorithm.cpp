/*
 * Collides two compound shapes child by child and keeps an algorithm for each child pair whose
 * boxes overlap, so that contact points last from step to step. processCollision rebuilds the
 * table if either compound changed, refreshes the points already held, runs a Walk to find pairs,
 * then drops the rows of children that moved away. In the Walk, control passes from a tree leaf to
 * Child0 and on to Pair, which makes or reuses the child algorithm and lets it write into the
 * shared result. A slot, its row bit, the row count and the total describe the same algorithms and
 * must change together.
 */
#include "platform/physics/CompoundPairAlgorithm.h"

#include <bit>
#include <memory>

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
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
    ChildBoxes local0, local1;  // children's boxes when the narrowphase's cannot be shared
    btNodeStack outerStack, innerStack;
    btManifoldArray manifolds;
};
// A child may itself be a compound pair: each nesting level has its own scratch.
constexpr int kScratchLevels = 4;
thread_local Scratch g_scratch[kScratchLevels];
// Depth of processCollision calls on this thread: 1 in the outermost, which therefore uses
// g_scratch[0]. A nested call sharing that entry would overwrite boxes and node stacks its caller
// is still walking.
thread_local int g_depth = 0;

// Counts one nesting level for as long as it lives. It must exist before the scratch is chosen,
// and its destructor restores the depth on every way out.
struct Level {
    Level() { ++g_depth; }
    ~Level() { --g_depth; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
};

// The boxes of a compound's children for this call: the narrowphase's, or else fresh ones.
// With `worldMin`, also the compound's own world box.
ChildBoxes& BoxesFor(const btCollisionObjectWrapper& wrap, const btCompoundShape& c, ChildBoxes& local,
                     btVector3* worldMin = nullptr, btVector3* worldMax = nullptr) {
    if (ChildBoxes* shared = SharedChildBoxes(wrap, c, worldMin, worldMax)) return *shared;
    // worldMax is written whenever worldMin is given, so a caller passes both or neither.
    if (worldMin) c.getAabb(wrap.getWorldTransform(), *worldMin, *worldMax);
    local.Reset(c.getNumChildShapes());
    return local;
}

// The marked columns of one row, lowest first; `f` may clear the column it is given.
template <class F>
void ForEachMarked(const std::uint64_t* row, int words, F&& f) {
    // Each word is copied before its bits are visited, which is why the callback may clear the
    // current column. With bits 1 and 3 set in word 1, the calls are f(65) and f(67).
    for (int w = 0; w < words; ++w)
        for (std::uint64_t bits = row[w]; bits != 0; bits &= bits - 1) f(w * 64 + std::countr_zero(bits));
}

// Column 70 lands in word 1, bit 6. The shift is done on a 64-bit one because a plain int could
// not reach the upper columns.
void Mark(std::uint64_t* row, int column) { row[column / 64] |= std::uint64_t{1} << (column % 64); }
void Unmark(std::uint64_t* row, int column) { row[column / 64] &= ~(std::uint64_t{1} << (column % 64)); }

btTransform PreTransform(const btCollisionObjectWrapper& parent, const btTransform& child) {
    return parent.m_preTransform ? child * *parent.m_preTransform : child;
}

// Puts a child's wrapper in the result in place of its compound's (on whichever side the
// compound is) for the child's pairs, and the compound's back afterwards.
class ChildInResult {
public:
    ChildInResult(btManifoldResult& result, const btCollisionObjectWrapper& compound,
                  const btCollisionObjectWrapper& child, int index)
        : result_(result), first_(result.getBody0Internal() == compound.getCollisionObject()) {
        if (first_) {
            saved_ = result.getBody0Wrap();
            result.setBody0Wrap(&child);
            result.setShapeIdentifiersA(-1, index);
        } else {
            saved_ = result.getBody1Wrap();
            result.setBody1Wrap(&child);
            result.setShapeIdentifiersB(-1, index);
        }
    }
    ~ChildInResult() {
        if (first_)
            result_.setBody0Wrap(saved_);
        else
            result_.setBody1Wrap(saved_);
    }
    ChildInResult(const ChildInResult&) = delete;
    ChildInResult& operator=(const ChildInResult&) = delete;

private:
    btManifoldResult& result_;
    const bool first_;
    const btCollisionObjectWrapper* saved_ = nullptr;
};

// One walk: the children of compound 0 that meet compound 1, then for each the children of
// compound 1 that meet it, with the tests and in the order of Bullet's nested walk.
struct Walk {
    const btCollisionObjectWrapper* wrap0;
    const btCollisionObjectWrapper* wrap1;
    const btCompoundShape* compound0;
    const btCompoundShape* compound1;
    btDispatcher* dispatcher;
    const btDispatcherInfo* info;
    btManifoldResult* result;
    btCollisionAlgorithm** table;  // null in closest-point mode
    int* live;                     // algorithms in the table
    int* rowLive;                  // and in each row of it
    std::uint64_t* rowBits;        // which, rowWords words per row
    int rowWords;
    int count1;
    btVector3 extend;       // closest-point distance on every axis
    btVector3 min1, max1;   // compound 1's world box
    btTransform toCompound1;  // world to compound 1's frame
    Scratch* s;
    ChildBoxes* b0;  // the children's boxes of compound 0
    ChildBoxes* b1;  // and of compound 1

    void Box0(int i) { b0->Make(*compound0, wrap0->getWorldTransform(), i); }
    void Box1(int j) { b1->Make(*compound1, wrap1->getWorldTransform(), j); }

    struct Outer final : btDbvt::ICollide {
        using btDbvt::ICollide::Process;
        Walk* w;
        void Process(const btDbvtNode* leaf) override { w->Child0(leaf->dataAsInt); }
    };
    struct Inner final : btDbvt::ICollide {
        using btDbvt::ICollide::Process;
        Walk* w;
        int child0;
        const btCollisionObjectWrapper* childWrap0;
        void Process(const btDbvtNode* leaf) override { w->Pair(child0, *childWrap0, leaf->dataAsInt); }
    };

    // Needs every field filled in first, including min1 and max1. The tree's volumes are in
    // compound 0's own frame, so compound 1 is brought there by inverse(pose 0) * pose 1 before
    // its box is taken and widened by extend.
    void Run() {
        Outer outer;
        outer.w = this;
        const btDbvt* tree = compound0->getDynamicAabbTree();
        if (tree) {
            const btTransform inCompound0 = wrap0->getWorldTransform().inverse() * wrap1->getWorldTransform();
            btVector3 mn, mx;
            compound1->getAabb(inCompound0, mn, mx);
            mn -= extend;
            mx += extend;
            const ATTRIBUTE_ALIGNED16(btDbvtVolume) bounds = btDbvtVolume::FromMM(mn, mx);
            CollideTV(*tree, bounds, s->outerStack, outer);
        } else {
            // Without a tree every child is tried, and the world box test in Child0 does the
            // filtering.
            for (int i = 0; i < compound0->getNumChildShapes(); ++i) Child0(i);
        }
    }

    // Handles one child of compound 0: tests it against compound 1's world box, then offers it to
    // compound 1's children, then prunes its row. A child rejected early keeps its row here; the
    // last loop of processCollision looks at those.
    void Child0(int i) {
        const btCollisionShape* shape = compound0->getChildShape(i);
        if (gCompoundChildShapePairCallback && !gCompoundChildShapePairCallback(compound1, shape)) return;
        Box0(i);
        if (!TestAabbAgainstAabb2(b0->min[i] - extend, b0->max[i] + extend, min1, max1)) return;
        const btTransform pre = PreTransform(*wrap0, compound0->getChildTransform(i));
        // The wrapper refers to its transforms instead of copying them, so the pose entry and pre
        // must stay in place until this child's pairs are done.
        btCollisionObjectWrapper childWrap(wrap0, shape, wrap0->getCollisionObject(), b0->pose[i], pre, -1, i);
        {
            const ChildInResult swapped(*result, *wrap0, childWrap, i);
            Inner inner;
            inner.w = this;
            inner.child0 = i;
            inner.childWrap0 = &childWrap;
            const btDbvt* tree = compound1->getDynamicAabbTree();
            if (tree) {
                // World pose of the child taken into compound 1's frame, where that compound's
                // tree volumes live.
                const btTransform inCompound1 = toCompound1 * b0->pose[i];
                btVector3 mn, mx;
                shape->getAabb(inCompound1, mn, mx);
                mn -= extend;
                mx += extend;
                const ATTRIBUTE_ALIGNED16(btDbvtVolume) bounds = btDbvtVolume::FromMM(mn, mx);
                CollideTV(*tree, bounds, s->innerStack, inner);
            } else {
                for (int j = 0; j < count1; ++j) Pair(i, childWrap, j);
            }
        }
        // Pairs of this child whose boxes came apart lose their algorithm (and points).
        if (table && rowLive[i] > 0) {
            std::uint64_t* row = rowBits + i * rowWords;
            ForEachMarked(row, rowWords, [&](int j) {
                btCollisionAlgorithm*& algo = table[i * count1 + j];
                // The inner tree walk may have passed over this column, so its box has to be asked
                // for before the test.
                Box1(j);
                if (!TestAabbAgainstAabb2(b1->min[j], b1->max[j], b0->min[i], b0->max[i])) {
                    algo->~btCollisionAlgorithm();
                    dispatcher->freeCollisionAlgorithm(algo);
                    algo = nullptr;
                    Unmark(row, j);
                    --rowLive[i];
                    --*live;
                }
            });
        }
    }

    // Runs the child algorithm for one pair whose boxes meet. Only one of the two boxes is
    // widened, which already covers the full distance: with a reach of 0.1, a box ending at 1.0
    // still meets one starting at 1.08.
    void Pair(int i, const btCollisionObjectWrapper& childWrap0, int j) {
        const btCollisionShape* shape = compound1->getChildShape(j);
        if (gCompoundChildShapePairCallback && !gCompoundChildShapePairCallback(childWrap0.getCollisionShape(), shape)) return;
        Box1(j);
        if (!TestAabbAgainstAabb2(b1->min[j] - extend, b1->max[j] + extend, b0->min[i], b0->max[i])) return;
        const btTransform pre = PreTransform(*wrap1, compound1->getChildTransform(j));
        btCollisionObjectWrapper childWrap1(wrap1, shape, wrap1->getCollisionObject(), b1->pose[j], pre, -1, j);
        btCollisionAlgorithm* algo;
        if (table) {
            btCollisionAlgorithm*& slot = table[i * count1 + j];
            if (!slot) {
                // No shared manifold is passed, so a child such as ConvexPairAlgorithm takes its
                // own from the dispatcher and reports it in getAllContactManifolds. The refresh
                // pass in processCollision relies on that to find the kept points.
                slot = dispatcher->findAlgorithm(&childWrap1, &childWrap0, nullptr, BT_CONTACT_POINT_ALGORITHMS);
                Mark(rowBits + i * rowWords, j);
                ++rowLive[i];
                ++*live;
            }
            algo = slot;
        } else {
            algo = dispatcher->findAlgorithm(&childWrap1, &childWrap0, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
        }
        {
            const ChildInResult swapped(*result, *wrap1, childWrap1, j);
            // Child of compound 1 first, as in Bullet's nested walk (the manifold keeps that order).
            algo->processCollision(&childWrap1, &childWrap0, *info, result);
        }
        // In closest-point mode nothing is kept: the algorithm served this one call and is
        // destroyed at once, leaving the table and its counts untouched.
        if (!table) {
            algo->~btCollisionAlgorithm();
            dispatcher->freeCollisionAlgorithm(algo);
        }
    }
};

}  // namespace

// The table stays empty until the first processCollision, whose checks against the initial counts
// of -1 cannot match a real child count.
CompoundPairAlgorithm::CompoundPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                             const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1)
    : btActivatingCollisionAlgorithm(ci, body0, body1) {}

CompoundPairAlgorithm::~CompoundPairAlgorithm() { DropAll(); }

// Takes the row and column back out of the slot number: with 5 children in compound 1, slot 13 is
// row 2, column 3. count1_ must therefore still be the value the slot was filled under. An empty
// slot is left alone, so the counts are not lowered twice.
void CompoundPairAlgorithm::DropChild(int slot) {
    btCollisionAlgorithm*& algo = children_[slot];
    if (!algo) return;
    algo->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(algo);
    algo = nullptr;
    const int i = slot / count1_;
    Unmark(&rowBits_[i * rowWords_], slot % count1_);
    --rowLive_[i];
    --live_;
}

void CompoundPairAlgorithm::DropAll() {
    // live_ falls with each drop, so the loop ends as soon as the last algorithm is gone.
    for (int i = 0; live_ > 0 && i < rowLive_.size(); ++i)
        if (rowLive_[i] > 0) ForEachMarked(&rowBits_[i * rowWords_], rowWords_, [&](int j) { DropChild(i * count1_ + j); });
}

// Appends to out without clearing it. Every marked bit has a non-null slot, so no null check is
// needed.
void CompoundPairAlgorithm::getAllContactManifolds(btManifoldArray& out) {
    for (int i = 0; live_ > 0 && i < rowLive_.size(); ++i)
        if (rowLive_[i] > 0)
            ForEachMarked(&rowBits_[i * rowWords_], rowWords_,
                          [&](int j) { children_[i * count1_ + j]->getAllContactManifolds(out); });
}

void CompoundPairAlgorithm::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                             const btDispatcherInfo& info, btManifoldResult* result) {
    const auto* compound0 = static_cast<const btCompoundShape*>(body0->getCollisionShape());
    const auto* compound1 = static_cast<const btCompoundShape*>(body1->getCollisionShape());
    const int n0 = compound0->getNumChildShapes();
    const int n1 = compound1->getNumChildShapes();
    if (compound0->getUpdateRevision() != revision0_ || compound1->getUpdateRevision() != revision1_ || n0 != count0_ ||
        n1 != count1_) {
        // Must come before the sizes below change, since it finds the old algorithms through the
        // old count1_ and rowWords_.
        DropAll();
        children_.resize(0);
        // Resizing to zero first matters: resize writes the fill value only to elements it adds,
        // so old entries would otherwise survive.
        children_.resize(n0 * n1, nullptr);
        rowLive_.resize(0);
        rowLive_.resize(n0, 0);
        // Rounds up to whole words: 64 children need 1 word, 65 need 2.
        rowWords_ = (n1 + 63) / 64;
        rowBits_.resize(0);
        rowBits_.resize(n0 * rowWords_, 0);
        count0_ = n0;
        count1_ = n1;
        revision0_ = compound0->getUpdateRevision();
        revision1_ = compound1->getUpdateRevision();
    }
    // Past this point the addresses of the first table elements are taken, which needs both
    // compounds to have children.
    if (n0 == 0 || n1 == 0) return;

    const Level level;
    std::unique_ptr<Scratch> deeper;  // compounds nested beyond the kept levels (never in our scenes)
    if (g_depth > kScratchLevels) deeper = std::make_unique<Scratch>();
    Scratch& s = deeper ? *deeper : g_scratch[g_depth - 1];
    // Every kept point follows its bodies first (new ones are added below).
    for (int i = 0; live_ > 0 && i < n0; ++i) {
        if (rowLive_[i] == 0) continue;
        ForEachMarked(&rowBits_[i * rowWords_], rowWords_, [&](int j) {
            // getAllContactManifolds appends, so the list is emptied for each child or earlier
            // manifolds would be refreshed again.
            s.manifolds.resize(0);
            children_[i * n1 + j]->getAllContactManifolds(s.manifolds);
            for (int m = 0; m < s.manifolds.size(); ++m)
                if (s.manifolds[m]->getNumContacts()) {
                    result->setPersistentManifold(s.manifolds[m]);
                    result->refreshContactPoints();
                    result->setPersistentManifold(nullptr);
                }
        });
    }

    Walk walk;
    walk.wrap0 = body0;
    walk.wrap1 = body1;
    walk.compound0 = compound0;
    walk.compound1 = compound1;
    walk.dispatcher = m_dispatcher;
    walk.info = &info;
    walk.result = result;
    const float reach = result->m_closestPointDistanceThreshold;
    // A positive reach means a closest-point query, for which Pair makes throwaway algorithms.
    // Otherwise the walk works straight on the member arrays, which must not be resized while it
    // runs.
    walk.table = reach > 0 ? nullptr : &children_[0];
    walk.live = &live_;
    walk.rowLive = &rowLive_[0];
    walk.rowBits = &rowBits_[0];
    walk.rowWords = rowWords_;
    walk.count1 = n1;
    walk.extend = btVector3(reach, reach, reach);
    walk.toCompound1 = body1->getWorldTransform().inverse();
    walk.s = &s;
    walk.b0 = &BoxesFor(*body0, *compound0, s.local0);
    walk.b1 = &BoxesFor(*body1, *compound1, s.local1, &walk.min1, &walk.max1);
    walk.Run();

    // Children of compound 0 whose boxes left compound 1's lose all their pairs.
    for (int i = 0; live_ > 0 && i < n0; ++i) {
        if (rowLive_[i] == 0) continue;
        // The outer tree walk may never have reached this child, so its box may not have been made
        // yet.
        walk.Box0(i);
        if (TestAabbAgainstAabb2(walk.b0->min[i], walk.b0->max[i], walk.min1, walk.max1)) continue;
        ForEachMarked(&rowBits_[i * rowWords_], rowWords_, [&](int j) { DropChild(i * n1 + j); });
    }
}

btCollisionAlgorithm* CompoundPairAlgorithm::CreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                                 const btCollisionObjectWrapper* body0,
                                                                                 const btCollisionObjectWrapper* body1) {
    // The memory belongs to the dispatcher, so the object is built in place and must be ended by
    // an explicit destructor call and freeCollisionAlgorithm, not by delete.
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CompoundPairAlgorithm));
    return new (mem) CompoundPairAlgorithm(ci, body0, body1);
}

}  // namespace cy::detail
