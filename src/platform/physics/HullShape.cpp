#include "platform/physics/HullShape.h"

#include <emmintrin.h>

namespace cy::detail {

HullShape::HullShape(const btScalar* points, int count, int stride) : btConvexHullShape(points, count, stride) {
    setUserIndex2(kTag);
    count_ = getNumPoints();
    blockCount_ = (count_ + 3) / 4;
    if (blockCount_ == 0) return;
    float* blocks = inline_;
    if (blockCount_ > kInlineBlocks) {
        static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "blocks are read with aligned loads");
        heap_ = std::make_unique<float[]>(static_cast<std::size_t>(blockCount_) * 12);
        blocks = heap_.get();
    }
    blocks_ = blocks;
    const btVector3* corners = getUnscaledPoints();
    for (int i = 0; i < blockCount_ * 4; ++i) {
        // Lanes past the last corner repeat corner 0: equal scores go to the lower index, so
        // a repeat never wins over the corner it copies.
        const btVector3& c = corners[i < count_ ? i : 0];
        float* block = &blocks[static_cast<std::size_t>(i / 4) * 12];
        block[i % 4] = c.x();
        block[4 + i % 4] = c.y();
        block[8 + i % 4] = c.z();
    }
}

HullShape::~HullShape() = default;

btVector3 HullShape::LocalSupport(const btVector3& dir) const {
    if (getNumPoints() != count_ || count_ == 0) return localGetSupportVertexWithoutMarginNonVirtual(dir);
    const btVector3& scaling = getLocalScalingNV();
    const btVector3 vec = dir * scaling;  // as Bullet's hull search
    // Bullet scans the corners in order and keeps the first with a strictly greater
    // x*vx + y*vy + z*vz (from -infinity; none found means corner 0). Here each lane keeps the
    // first strictly greatest of its own corners, with the same products and sums in the same
    // order (this file is built without fused multiply-adds); a NaN score never compares
    // greater, as in Bullet. max_ps(d, best) is "d > best ? d : best", the same test. A lane's
    // corner index (a float, exact) only grows, so where a lane finds a better corner the
    // index can be taken as the max of the kept one and the new one.
    const __m128 vx = _mm_set1_ps(vec.x());
    const __m128 vy = _mm_set1_ps(vec.y());
    const __m128 vz = _mm_set1_ps(vec.z());
    __m128 best = _mm_set1_ps(-SIMD_INFINITY);
    __m128 index = _mm_set_ps(3.f, 2.f, 1.f, 0.f);
    __m128 bestIndex = index;
    const __m128 four = _mm_set1_ps(4.f);
    const float* p = blocks_;
    for (int b = 0; b < blockCount_; ++b, p += 12) {
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(p), vx), _mm_mul_ps(_mm_load_ps(p + 4), vy)),
                                    _mm_mul_ps(_mm_load_ps(p + 8), vz));
        const __m128 better = _mm_cmpgt_ps(d, best);
        best = _mm_max_ps(d, best);
        bestIndex = _mm_max_ps(bestIndex, _mm_and_ps(better, index));
        index = _mm_add_ps(index, four);
    }
    // The greatest score over the lanes (none is NaN), then the lowest corner holding it:
    // Bullet's first. When nothing beat -infinity every lane still holds its first corner,
    // and the lowest of those is corner 0, as Bullet's answer then.
    __m128 top = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
    top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128 holds = _mm_cmpeq_ps(best, top);
    __m128 first = _mm_or_ps(_mm_and_ps(holds, bestIndex), _mm_andnot_ps(holds, _mm_set1_ps(1e9f)));
    first = _mm_min_ps(first, _mm_shuffle_ps(first, first, _MM_SHUFFLE(1, 0, 3, 2)));
    first = _mm_min_ps(first, _mm_shuffle_ps(first, first, _MM_SHUFFLE(2, 3, 0, 1)));
    const int corner = _mm_cvttss_si32(first);
    return getUnscaledPoints()[corner] * scaling;
}

}  // namespace cy::detail
