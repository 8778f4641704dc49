// The oriented-box look that lets convex pairs skip GJK: it may only call a pair apart when
// the shapes really are further apart than the contact distance, and it should catch the
// pairs whose axis-aligned boxes overlap while the shapes are well apart.

#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include "platform/physics/ConvexPairAlgorithm.h"

namespace cy::test {
namespace {

btTransform Pose(btVector3 at, btQuaternion turn = btQuaternion::getIdentity()) { return btTransform(turn, at); }

// Distance between the two shapes with their margins (negative when they overlap).
float GjkDistance(const btConvexShape& a, const btTransform& pa, const btConvexShape& b, const btTransform& pb) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector gjk(&a, &b, &simplex, &penetration);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = pa;
    input.m_transformB = pb;
    btPointCollector out;
    gjk.getClosestPoints(input, out, nullptr);
    return out.m_hasResult ? static_cast<float>(out.m_distance) : 1e9f;
}

TEST(ConvexPair, BoxesAreApartOnlyBeyondTheGap) {
    btBoxShape unit(btVector3(0.5f, 0.5f, 0.5f));
    // A long plank turned 45° about y: its axis-aligned box covers a corner where a small
    // box sits well clear of the plank itself.
    btBoxShape plank(btVector3(2.0f, 0.5f, 0.25f));
    btBoxShape small(btVector3(0.25f, 0.25f, 0.25f));
    const btQuaternion diagonal(btVector3(0, 1, 0), SIMD_PI / 4);
    struct Case {
        const char* what;
        const btBoxShape* a;
        btTransform pa;
        const btBoxShape* b;
        btTransform pb;
        float gap;
        bool apart;
    };
    const Case cases[] = {
        {"far along x", &unit, Pose({0, 0, 0}), &unit, Pose({3, 0, 0}), 0.05f, true},
        {"overlapping", &unit, Pose({0, 0, 0}), &unit, Pose({0.9f, 0.2f, 0}), 0.05f, false},
        {"within the gap", &unit, Pose({0, 0, 0}), &unit, Pose({1.05f, 0, 0}), 0.1f, false},
        {"just beyond the gap", &unit, Pose({0, 0, 0}), &unit, Pose({1.2f, 0, 0}), 0.1f, true},
        {"in the corner of a turned plank", &plank, Pose({0, 0, 0}, diagonal), &small, Pose({1.2f, 0, 1.2f}), 0.05f, true},
        {"on the turned plank", &plank, Pose({0, 0, 0}, diagonal), &small, Pose({1.2f, 0, -1.2f}), 0.05f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detail::ConvexBoxesApart(*c.a, c.pa, *c.b, c.pb, c.gap), c.apart);
        EXPECT_EQ(detail::ConvexBoxesApart(*c.b, c.pb, *c.a, c.pa, c.gap), c.apart);
    }
}

TEST(ConvexPair, OnlyBoxesAndHullsAreJudged) {
    btBoxShape unit(btVector3(0.5f, 0.5f, 0.5f));
    btSphereShape ball(0.5f);
    EXPECT_FALSE(detail::ConvexBoxesApart(unit, Pose({0, 0, 0}), ball, Pose({10, 0, 0}), 0.05f));
}

TEST(ConvexPair, NeverCallsTouchingShapesApartAndCatchesMostClearPairs) {
    // Random boxes and hulls in random poses near each other, checked against GJK.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.f, 1.f), size(0.1f, 1.5f);
    auto randomTurn = [&] {
        btQuaternion q(unit(rng), unit(rng), unit(rng), unit(rng));
        return q.length2() < 1e-4f ? btQuaternion::getIdentity() : q.normalized();
    };
    std::vector<std::unique_ptr<btConvexShape>> shapes;
    for (int i = 0; i < 8; ++i) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(size(rng), size(rng), size(rng))));
        auto hull = std::make_unique<btConvexHullShape>();
        for (int k = 0; k < 12; ++k) hull->addPoint(btVector3(unit(rng), unit(rng), unit(rng)) * size(rng), false);
        hull->recalcLocalAabb();
        hull->setMargin(0.01f);
        shapes.push_back(std::move(hull));
    }
    constexpr float kGap = 0.05f;
    int clearWithOverlappingBounds = 0, caught = 0;
    for (int n = 0; n < 4000; ++n) {
        const btConvexShape& a = *shapes[rng() % shapes.size()];
        const btConvexShape& b = *shapes[rng() % shapes.size()];
        const btTransform pa = Pose(btVector3(unit(rng), unit(rng), unit(rng)), randomTurn());
        const btTransform pb = Pose(btVector3(unit(rng), unit(rng), unit(rng)) * 2.5f, randomTurn());
        const float distance = GjkDistance(a, pa, b, pb);
        const bool apart = detail::ConvexBoxesApart(a, pa, b, pb, kGap);
        if (apart) {
            ASSERT_GT(distance, kGap - 1e-3f) << "pair " << n;
        }
        btVector3 mnA, mxA, mnB, mxB;
        a.getAabb(pa, mnA, mxA);
        b.getAabb(pb, mnB, mxB);
        const bool boundsOverlap = mnA.x() <= mxB.x() + kGap && mnB.x() <= mxA.x() + kGap && mnA.y() <= mxB.y() + kGap &&
                                   mnB.y() <= mxA.y() + kGap && mnA.z() <= mxB.z() + kGap && mnB.z() <= mxA.z() + kGap;
        if (boundsOverlap && distance > 0.3f) {
            ++clearWithOverlappingBounds;
            caught += apart ? 1 : 0;
        }
    }
    ASSERT_GT(clearWithOverlappingBounds, 100);
    EXPECT_GT(caught, clearWithOverlappingBounds / 2);
}

}  // namespace
}  // namespace cy::test
