// The closest-point query on convex shapes must give what Bullet's own GJK detector gives,
// bit for bit: explosions and overlap tests read these points, and the seeded matches with them.

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include "platform/physics/HullShape.h"
#include "platform/physics/ShapeQueries.h"

namespace cy::test {
namespace {

bool SameBits(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0; }

// The query as it stood on Bullet's detector.
void BulletsClosestPoint(const btConvexShape& convex, const btTransform& pose, const btVector3& point,
                         btVector3& closest, bool& inside) {
    btSphereShape pointShape(0.f);
    btVoronoiSimplexSolver simplex;
    btGjkPairDetector gjk(&convex, &pointShape, &simplex, nullptr);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = pose;
    in.m_transformB.setIdentity();
    in.m_transformB.setOrigin(point);
    btPointCollector out;
    gjk.getClosestPoints(in, out, nullptr);
    inside = !out.m_hasResult || out.m_distance <= 0;
    closest = inside ? point : out.m_pointInWorld + out.m_normalOnBInWorld * out.m_distance;
}

TEST(ShapeQuery, ConvexClosestPointIsBulletsDetectorsForPointsAllAround) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<std::unique_ptr<btConvexShape>> shapes;
    auto corners = [&](int count, btVector3 size) {
        std::vector<btVector3> c;
        for (int i = 0; i < count; ++i) c.emplace_back(u(rng) * size.x(), u(rng) * size.y(), u(rng) * size.z());
        return c;
    };
    // Our hulls at the corner counts the game makes (a dented body, a part), a scaled one, a
    // flat one, Bullet's plain hull, and a shape kind with its own support search.
    for (int count : {4, 12, 40}) {
        const std::vector<btVector3> c = corners(count, btVector3(0.9f, 0.4f, 2.f));
        auto hull = std::make_unique<detail::HullShape>(&c[0].m_floats[0], count, sizeof(btVector3));
        hull->setMargin(0.01f);
        shapes.push_back(std::move(hull));
    }
    {
        const std::vector<btVector3> c = corners(16, btVector3(1, 1, 1));
        auto scaled = std::make_unique<detail::HullShape>(&c[0].m_floats[0], 16, sizeof(btVector3));
        scaled->setLocalScaling(btVector3(0.5f, 1.25f, 2.f));
        shapes.push_back(std::move(scaled));
        const std::vector<btVector3> flat = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
        shapes.push_back(std::make_unique<detail::HullShape>(&flat[0].m_floats[0], 4, sizeof(btVector3)));
        shapes.push_back(std::make_unique<btConvexHullShape>(&c[0].m_floats[0], 16, sizeof(btVector3)));
    }
    shapes.push_back(std::make_unique<btCylinderShape>(btVector3(0.4f, 0.2f, 0.4f)));

    int inside = 0, outside = 0;
    for (std::size_t s = 0; s < shapes.size(); ++s)
        for (int n = 0; n < 400; ++n) {
            const btQuaternion q(u(rng), u(rng), u(rng), u(rng));
            const btTransform pose(q.length2() < 1e-4f ? btQuaternion::getIdentity() : q.normalized(),
                                   btVector3(u(rng), u(rng), u(rng)) * 3.f);
            // Points well away, near the surface and within; every tenth on a corner's spot.
            btVector3 point = pose.getOrigin() + btVector3(u(rng), u(rng), u(rng)) * (n % 3 == 0 ? 4.f : 1.f);
            if (n % 10 == 0) point = pose(shapes[s]->localGetSupportVertexWithoutMarginNonVirtual(point));
            btVector3 ours(0, 0, 0), bullets(0, 0, 0);
            bool oursInside = false, bulletsInside = false;
            ASSERT_TRUE(bt::ClosestPoint(*shapes[s], pose, point, -1.f, ours, oursInside));
            BulletsClosestPoint(*shapes[s], pose, point, bullets, bulletsInside);
            SCOPED_TRACE(testing::Message() << "shape " << s << " case " << n);
            ASSERT_EQ(oursInside, bulletsInside);
            ASSERT_TRUE(SameBits(ours, bullets));
            (bulletsInside ? inside : outside) += 1;
        }
    // Both ways out of the query were taken.
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 1000);
}

}  // namespace
}  // namespace cy::test
