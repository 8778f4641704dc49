#pragma once
// A convex hull whose corners are also kept four to a block (x, y, z of four corners side by
// side), so the support search, the inner loop of GJK, scores four corners per instruction.
// It is still a btConvexHullShape (same type, same corners, same answers from Bullet's own
// code); the search here only finds Bullet's answer faster. Its corners must not change after
// construction (a dent builds a new shape).

#include <memory>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

namespace cy::detail {

ATTRIBUTE_ALIGNED16(class)
HullShape final : public btConvexHullShape {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    /// Marks our hulls in btCollisionShape's second user index (which nothing else uses).
    static constexpr int kTag = 0x48554c4c;

    /// A hull of `count` corners, read `stride` bytes apart (x, y, z floats each), as
    /// btConvexHullShape's own constructor.
    HullShape(const btScalar* points, int count, int stride);
    ~HullShape() override;

    /// The corner farthest along `dir` (local, scaling applied), without margin: exactly
    /// btConvexShape::localGetSupportVertexWithoutMarginNonVirtual's answer.
    btVector3 LocalSupport(const btVector3& dir) const;

private:
    // Blocks kept in the shape itself up to this many corners (the game's hulls have 12 to
    // about 40), so building a hull allocates no more than Bullet's does.
    static constexpr int kInlineBlocks = 12;

    alignas(16) float inline_[kInlineBlocks * 12];
    std::unique_ptr<float[]> heap_;  // for bigger hulls
    const float* blocks_ = nullptr;  // per block of four corners: x[4], y[4], z[4]
    int blockCount_ = 0;
    int count_ = 0;  // corners when the blocks were made
};

/// The support point of `shape` along `dir` (local), without margin: what
/// btConvexShape::localGetSupportVertexWithoutMarginNonVirtual returns, bit for bit, found
/// faster for our hulls and boxes.
inline btVector3 SupportWithoutMargin(const btConvexShape& shape, const btVector3& dir) {
    if (shape.getUserIndex2() == HullShape::kTag) return static_cast<const HullShape&>(shape).LocalSupport(dir);
    if (shape.getShapeType() == BOX_SHAPE_PROXYTYPE) {
        // Bullet's box case, inlined (btFsels: a >= 0 ? b : c).
        const btVector3& half = static_cast<const btBoxShape&>(shape).getImplicitShapeDimensions();
        return btVector3(dir.x() >= 0 ? half.x() : -half.x(), dir.y() >= 0 ? half.y() : -half.y(),
                         dir.z() >= 0 ? half.z() : -half.z());
    }
    return shape.localGetSupportVertexWithoutMarginNonVirtual(dir);
}

}  // namespace cy::detail
