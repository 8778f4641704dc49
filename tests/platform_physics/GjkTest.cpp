// Our hull's support search and our copy of Bullet's GJK must give Bullet's answers bit for
// bit: the same corner for every direction (ties, zeros, NaNs and infinities included), and
// the same points, normals, distances and separating axes for every pair of shapes.

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include "platform/physics/GjkPairDetector.h"
#include "platform/physics/HullShape.h"

namespace cy::test {
namespace {

bool SameBits(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0; }
bool SameBits(btScalar a, btScalar b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::unique_ptr<detail::HullShape> Hull(const std::vector<btVector3>& corners) {
    auto hull = std::make_unique<detail::HullShape>(corners.empty() ? nullptr : &corners[0].m_floats[0],
                                                    static_cast<int>(corners.size()), sizeof(btVector3));
    hull->setMargin(0.01f);
    return hull;
}

std::vector<btVector3> RandomCorners(std::mt19937& rng, int count, btVector3 size) {
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<btVector3> corners;
    for (int i = 0; i < count; ++i) corners.emplace_back(u(rng) * size.x(), u(rng) * size.y(), u(rng) * size.z());
    return corners;
}

// A box's eight corners as a hull (every axis direction ties four corners), optionally each
// twice (ties between equal corners in different lanes).
std::vector<btVector3> BoxCorners(btVector3 half, bool twice = false) {
    std::vector<btVector3> corners;
    for (int rep = 0; rep < (twice ? 2 : 1); ++rep)
        for (int i = 0; i < 8; ++i)
            corners.emplace_back(i & 1 ? half.x() : -half.x(), i & 2 ? half.y() : -half.y(), i & 4 ? half.z() : -half.z());
    return corners;
}

TEST(Gjk, HullSupportIsBulletsCornerForEveryDirection) {
    std::mt19937 rng(17);
    std::vector<std::unique_ptr<detail::HullShape>> hulls;
    // Corner counts around the block size of four, the sizes the game uses, and one past
    // what the shape keeps in itself.
    for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 40, 61})
        hulls.push_back(Hull(RandomCorners(rng, count, btVector3(1.f, 0.5f, 2.f))));
    hulls.push_back(Hull(BoxCorners(btVector3(0.5f, 0.25f, 1.f))));
    hulls.push_back(Hull(BoxCorners(btVector3(0.5f, 0.5f, 0.5f), true)));
    // The same corner all over, and a flat hull where whole rows tie.
    hulls.push_back(Hull(std::vector<btVector3>(6, btVector3(0.3f, -0.2f, 0.1f))));
    hulls.push_back(Hull({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0.5f, 0, 0.5f}, {1, 0, 0}, {0, 0, 0}}));
    {
        // Corners whose scores overflow or turn NaN (inf * 0) for some directions.
        auto odd = Hull({{0, 0, 0}, {3e38f, 0, 0}, {-3e38f, 1, 0}, {0, 0, 1}, {3e38f, 3e38f, 0}, {1, 1, 1}});
        hulls.push_back(std::move(odd));
    }
    auto scaled = Hull(RandomCorners(rng, 14, btVector3(1, 1, 1)));
    scaled->setLocalScaling(btVector3(2.f, -0.5f, 1.5f));
    hulls.push_back(std::move(scaled));

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<btVector3> dirs = {
        {1, 0, 0},  {-1, 0, 0}, {0, 1, 0},    {0, -1, 0},  {0, 0, 1},     {0, 0, -1},  {0, 0, 0},
        {-0.f, -0.f, -0.f},     {1, 1, 0},    {1, -1, 1},  {-1, -1, -1},  {nan, 0, 0}, {nan, nan, nan},
        {inf, 0, 0}, {-inf, 1, 0}, {inf, inf, inf}, {1e-40f, 0, 0}, {3e38f, 3e38f, 3e38f}, {1, nan, 1},
    };
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    for (int i = 0; i < 300; ++i) dirs.emplace_back(u(rng), u(rng), u(rng));

    for (std::size_t h = 0; h < hulls.size(); ++h)
        for (const btVector3& d : dirs) {
            const btVector3 ours = detail::SupportWithoutMargin(*hulls[h], d);
            const btVector3 bullets = hulls[h]->localGetSupportVertexWithoutMarginNonVirtual(d);
            ASSERT_TRUE(SameBits(ours, bullets)) << "hull " << h << " dir " << d.x() << "," << d.y() << "," << d.z();
        }
    // Boxes take the inlined box case, plain hulls Bullet's own search.
    btBoxShape box(btVector3(0.4f, 0.2f, 0.9f));
    btConvexHullShape plain(&RandomCorners(rng, 9, btVector3(1, 1, 1))[0].m_floats[0], 9, sizeof(btVector3));
    for (const btVector3& d : dirs) {
        ASSERT_TRUE(SameBits(detail::SupportWithoutMargin(box, d), box.localGetSupportVertexWithoutMarginNonVirtual(d)));
        ASSERT_TRUE(SameBits(detail::SupportWithoutMargin(plain, d), plain.localGetSupportVertexWithoutMarginNonVirtual(d)));
    }
}

// Every point a detector reports.
struct Recorder final : btDiscreteCollisionDetectorInterface::Result {
    struct Point {
        btVector3 normal, at;
        btScalar depth;
    };
    std::vector<Point> points;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3& normal, const btVector3& at, btScalar depth) override {
        points.push_back({normal, at, depth});
    }
};

TEST(Gjk, ClosestPointsAreBulletsForRandomAndTouchingPairs) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<std::unique_ptr<btConvexShape>> shapes;
    for (int i = 0; i < 4; ++i) {
        shapes.push_back(Hull(RandomCorners(rng, 12, btVector3(0.9f, 0.3f, 2.f))));
        shapes.push_back(Hull(RandomCorners(rng, 37 + i, btVector3(0.6f, 0.6f, 0.6f))));
    }
    shapes.push_back(Hull(BoxCorners(btVector3(0.5f, 0.5f, 0.5f))));
    shapes.push_back(Hull(BoxCorners(btVector3(1.f, 0.25f, 0.5f), true)));
    auto scaled = Hull(RandomCorners(rng, 16, btVector3(1, 1, 1)));
    scaled->setLocalScaling(btVector3(0.5f, 1.25f, 2.f));
    shapes.push_back(std::move(scaled));
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(1.5f, 0.2f, 0.7f)));
    const int unitHull = 8, unitBox = 11;  // the two unit cubes, as a hull and as a box

    auto randomTurn = [&] {
        const btQuaternion q(u(rng), u(rng), u(rng), u(rng));
        return q.length2() < 1e-4f ? btQuaternion::getIdentity() : q.normalized();
    };
    struct Pair {
        int a, b;
        btTransform pa, pb;
    };
    std::vector<Pair> pairs;
    for (int n = 0; n < 3000; ++n) {
        const int a = static_cast<int>(rng() % shapes.size()), b = static_cast<int>(rng() % shapes.size());
        pairs.push_back({a, b, btTransform(randomTurn(), btVector3(u(rng), u(rng), u(rng)) * 0.5f),
                         btTransform(randomTurn(), btVector3(u(rng), u(rng), u(rng)) * 2.5f)});
    }
    // Unit cubes face on face, edge on edge and corner on corner, unturned and exactly touching
    // (margins included or not), a hair apart, slid by half a face, or one inside the other.
    const btQuaternion none = btQuaternion::getIdentity();
    for (int a : {unitHull, unitBox})
        for (int b : {unitHull, unitBox})
            for (const btVector3& offset : {btVector3(1, 0, 0), btVector3(1.02f, 0, 0), btVector3(1.0001f, 0, 0),
                                            btVector3(0, 1, 0), btVector3(1, 1, 0), btVector3(1, 1, 1), btVector3(0, 0, 0),
                                            btVector3(1, 0.5f, 0), btVector3(0.5f, 0.5f, 0.5f), btVector3(0, -1.01f, 0.25f)})
                pairs.push_back({a, b, btTransform(none, btVector3(0, 0, 0)), btTransform(none, offset)});
    // Turned by right angles (rotations that land exactly on the axes).
    for (int k = 0; k < 4; ++k) {
        const btQuaternion quarter(btVector3(0, 1, 0), SIMD_HALF_PI * static_cast<float>(k));
        pairs.push_back({unitHull, 12, btTransform(quarter, btVector3(0, 0.7f, 0)), btTransform(none, btVector3(0, 0, 0))});
    }

    btGjkEpaPenetrationDepthSolver epa;
    std::set<int> methods;
    int reported = 0, penetrating = 0;
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        const Pair& p = pairs[n];
        const btConvexShape* a = shapes[p.a].get();
        const btConvexShape* b = shapes[p.b].get();
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_transformA = p.pa;
        input.m_transformB = p.pb;
        const btScalar reach = a->getMargin() + b->getMargin() + (n % 2 ? 0.02f : 0.5f);
        input.m_maximumDistanceSquared = reach * reach;

        btVoronoiSimplexSolver plainSimplex, ourSimplex;
        btGjkPairDetector plain(a, b, &plainSimplex, &epa);
        detail::GjkPairDetector ours(a, b, &ourSimplex, &epa);
        Recorder plainOut, ourOut;
        plain.getClosestPoints(input, plainOut, nullptr);
        ours.GetClosestPoints(input, ourOut, nullptr);

        SCOPED_TRACE(testing::Message() << "pair " << n << " shapes " << p.a << ", " << p.b);
        ASSERT_EQ(ourOut.points.size(), plainOut.points.size());
        for (std::size_t k = 0; k < plainOut.points.size(); ++k) {
            ASSERT_TRUE(SameBits(ourOut.points[k].normal, plainOut.points[k].normal));
            ASSERT_TRUE(SameBits(ourOut.points[k].at, plainOut.points[k].at));
            ASSERT_TRUE(SameBits(ourOut.points[k].depth, plainOut.points[k].depth));
            penetrating += plainOut.points[k].depth < 0.f ? 1 : 0;
        }
        reported += plainOut.points.empty() ? 0 : 1;
        ASSERT_TRUE(SameBits(ours.cachedSeparatingAxis(), plain.getCachedSeparatingAxis()));
        ASSERT_TRUE(SameBits(ours.cachedSeparatingDistance(), plain.getCachedSeparatingDistance()));
        ASSERT_EQ(ours.lastUsedMethod, plain.m_lastUsedMethod);
        ASSERT_EQ(ours.degenerateSimplex, plain.m_degenerateSimplex);
        ASSERT_EQ(ours.curIter, plain.m_curIter);
        methods.insert(plain.m_lastUsedMethod);
    }
    // The pairs took GJK's ways out: apart, touching within reach, and through EPA:
    EXPECT_GT(reported, 300);
    EXPECT_GT(penetrating, 100);
    EXPECT_LT(reported, static_cast<int>(pairs.size()) - 300);
    // GJK's distance (1), EPA's depth (3), and EPA's depth not kept over GJK's (8).
    EXPECT_TRUE(methods.count(1) && methods.count(3) && methods.count(8));
}

}  // namespace
}  // namespace cy::test
