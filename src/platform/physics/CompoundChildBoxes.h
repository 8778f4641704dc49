#pragma once
// World poses and boxes of a compound's children, made once per narrowphase and shared by
// every pair algorithm the compound takes part in (a car meeting the ground, two walls and a
// car would otherwise make each child's box four times a step).
//
// Why sharing is exact: within one narrowphase no body moves and no compound changes its
// children (the contact callbacks only combine materials), so every algorithm would compute
// the very same floats, `objectPose * childTransform` and the child's getAabb of that, from
// the very same inputs. The shared table is only handed out for a top-level wrapper (its
// pose is its object's own and its shape its object's own: a nested compound's child poses
// depend on the wrapper), only while a world's narrowphase runs (NarrowphaseScope: queries
// and tests calling algorithms directly get none), and it is keyed on the object, its shape,
// the compound's update revision and child count, so it can never outlive a change.

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

#include <cstdint>

namespace cy::detail {

/// A compound's children's world poses and boxes, each made on its first use under `stamp`.
struct ChildBoxes {
    btAlignedObjectArray<btTransform> pose;     // children's world poses
    btAlignedObjectArray<btVector3> min, max;   // and their world boxes
    btAlignedObjectArray<std::uint64_t> made;   // the stamp each was made under
    std::uint64_t stamp = 0;                    // boxes made under another are stale

    /// Forgets every box (no pass over the children) and makes room for `n`.
    void Reset(int n);
    /// Child `i`'s world pose and box for the compound at `objectPose`, as Bullet's compound
    /// walk computes them.
    void Make(const btCompoundShape& c, const btTransform& objectPose, int i) {
        if (made[i] == stamp) return;
        pose[i] = objectPose * c.getChildTransform(i);
        c.getChildShape(i)->getAabb(pose[i], min[i], max[i]);
        made[i] = stamp;
    }
};

/// The boxes of `wrap`'s compound `c` shared across this narrowphase, or null when they cannot
/// be shared (no narrowphase running, or a nested wrapper). Valid until the narrowphase ends.
/// When shared and `worldMin` is given, the compound's own world box goes there too (as
/// ShapeWorldBox, saving a second look-up); when null is returned, nothing is written.
ChildBoxes* SharedChildBoxes(const btCollisionObjectWrapper& wrap, const btCompoundShape& c, btVector3* worldMin = nullptr,
                             btVector3* worldMax = nullptr);

/// The world box of `wrap`'s shape at its pose (`shape->getAabb(pose)`), made once per
/// narrowphase for a top-level wrapper.
void ShapeWorldBox(const btCollisionObjectWrapper& wrap, btVector3& min, btVector3& max);

/// Marks a world's narrowphase: boxes are shared from construction to destruction, for objects
/// at world array indices below `objects` (the table is sized here, never while it is in use).
class NarrowphaseScope {
public:
    explicit NarrowphaseScope(int objects);
    ~NarrowphaseScope();
    NarrowphaseScope(const NarrowphaseScope&) = delete;
    NarrowphaseScope& operator=(const NarrowphaseScope&) = delete;

private:
    std::uint64_t outerEpoch_;  // the narrowphase this one interrupts (0: none)
    int outerObjects_;
};

}  // namespace cy::detail
