// The oriented-box look that lets convex pairs skip GJK: it may only call a pair apart when
// the shapes really are further apart than the contact distance, and it should catch the
// pairs whose axis-aligned boxes overlap while the shapes are well apart.

#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "platform/physics/ConvexPairAlgorithm.h"

namespace cy::test {
namespace {

// Tests the early checks for convex pairs in three ways: hand-placed cases with known answers,
// random shapes measured against GJK, and a simulated pile compared with Bullet's own pair
// algorithm. GjkDistance supplies the reference distance for the random tests, and Pose builds the
// transforms. Those tests are one-sided: an "apart" verdict or a positive separation must agree
// with GJK, while a missed clear pair only lowers a hit rate. The pile test is strict instead,
// since both algorithms carry contacts from step to step and must hold equal points after each
// one.
btTransform Pose(btVector3 at, btQuaternion turn = btQuaternion::getIdentity()) { return btTransform(turn, at); }

// Distance between the two shapes with their margins (negative when they overlap).
float GjkDistance(const btConvexShape& a, const btTransform& pa, const btConvexShape& b, const btTransform& pb) {
    btVoronoiSimplexSolver simplex;
    // GJK alone gives no depth once the shapes overlap; this solver does, which is where the
    // negative distances come from.
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector gjk(&a, &b, &simplex, &penetration);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = pa;
    input.m_transformB = pb;
    btPointCollector out;
    gjk.getClosestPoints(input, out, nullptr);
    // No result is reported as a huge distance, so callers read such a pair as far apart.
    return out.m_hasResult ? static_cast<float>(out.m_distance) : 1e9f;
}

TEST(ConvexPair, BoxesAreApartOnlyBeyondTheGap) {
    // Bullet takes half extents, so this is a 1 m cube.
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
    // The gap cases in numbers: cubes at 0 and 1.05 leave 0.05 m between faces, under the 0.1 gap,
    // while 1.2 leaves 0.2 m, beyond it. The turned plank runs along +x/-z. At (1.2, 0, 1.2) the
    // small box is 1.70 m out along the plank's thin axis, and the half widths there are 0.25 and
    // 0.35, so about 1.1 m stays clear. At (1.2, 0, -1.2) it is 1.70 m along the 2 m half length,
    // so it overlaps.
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
        // Swapping the shapes must not change the verdict, whichever of them is turned.
        EXPECT_EQ(detail::ConvexBoxesApart(*c.b, c.pb, *c.a, c.pa, c.gap), c.apart);
    }
}

// The ball is 9 m clear of the cube and the answer is still false: false means "not shown to be
// apart", not "touching", so a caller may skip work only on true.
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
        // Four draws close to zero have no usable direction to normalise, so such a turn becomes
        // the identity.
        btQuaternion q(unit(rng), unit(rng), unit(rng), unit(rng));
        return q.length2() < 1e-4f ? btQuaternion::getIdentity() : q.normalized();
    };
    std::vector<std::unique_ptr<btConvexShape>> shapes;
    // Each round adds one box and one hull, 16 shapes in all. Pairs are drawn from them with
    // repeats, so a shape can also meet itself in another pose.
    for (int i = 0; i < 8; ++i) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(size(rng), size(rng), size(rng))));
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounds update for each point, so recalcLocalAabb must run
        // once after the last one.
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
        // A's centre stays within 1 m of the origin on each axis and B's within 2.5 m, which gives
        // a mix of overlapping, near and clear pairs.
        const btTransform pb = Pose(btVector3(unit(rng), unit(rng), unit(rng)) * 2.5f, randomTurn());
        const float distance = GjkDistance(a, pa, b, pb);
        const bool apart = detail::ConvexBoxesApart(a, pa, b, pb, kGap);
        // Only this direction is an error: a wrong "apart" would lose a contact, while a wrong
        // "not apart" merely costs a GJK run. The 1e-3 allows for rounding.
        if (apart) {
            ASSERT_GT(distance, kGap - 1e-3f) << "pair " << n;
        }
        btVector3 mnA, mxA, mnB, mxB;
        a.getAabb(pa, mnA, mxA);
        b.getAabb(pb, mnB, mxB);
        // The bounds are widened by the gap, so this picks pairs that a plain axis-aligned test at
        // the same gap could not rule out.
        const bool boundsOverlap = mnA.x() <= mxB.x() + kGap && mnB.x() <= mxA.x() + kGap && mnA.y() <= mxB.y() + kGap &&
                                   mnB.y() <= mxA.y() + kGap && mnA.z() <= mxB.z() + kGap && mnB.z() <= mxA.z() + kGap;
        // At six times the gap these pairs are clearly separate, so borderline ones don't count
        // against the hit rate.
        if (boundsOverlap && distance > 0.3f) {
            ++clearWithOverlappingBounds;
            caught += apart ? 1 : 0;
        }
    }
    // Without enough samples the rate below would mean little. With 101 of them, at least 51 must
    // be caught.
    ASSERT_GT(clearWithOverlappingBounds, 100);
    EXPECT_GT(caught, clearWithOverlappingBounds / 2);
}

TEST(ConvexPair, SeparationAlongAnAxisIsALowerBoundOnTheDistance) {
    btBoxShape unit(btVector3(0.5f, 0.5f, 0.5f));
    // Along the line between them two unit boxes 3 m apart are 2 m apart; any other axis
    // shows less, and an axis pointing the wrong way shows overlap.
    EXPECT_NEAR(detail::SeparationAlong(unit, Pose({3, 0, 0}), unit, Pose({0, 0, 0}), btVector3(1, 0, 0)), 2.f, 1e-5f);
    // Each cube reaches 0.707 along this diagonal and the centres are 2.121 apart on it, which
    // leaves 0.707 rather than 2.
    EXPECT_LT(detail::SeparationAlong(unit, Pose({3, 0, 0}), unit, Pose({0, 0, 0}), btVector3(1, 1, 0).normalized()), 2.f);
    // The axis has to point from the second shape towards the first. Reversed, the centres project
    // to -3, and taking off both half widths gives -4.
    EXPECT_LT(detail::SeparationAlong(unit, Pose({3, 0, 0}), unit, Pose({0, 0, 0}), btVector3(-1, 0, 0)), 0.f);

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    btConvexHullShape hull;
    for (int k = 0; k < 12; ++k) hull.addPoint(btVector3(u(rng), u(rng) * 0.5f, u(rng) * 2.f), false);
    hull.recalcLocalAabb();
    // The GJK distance is measured from the margin's surface, so a bound that left the margin out
    // could come out up to 0.04 too large.
    hull.setMargin(0.04f);
    btBoxShape plank(btVector3(1.5f, 0.3f, 0.6f));
    for (int n = 0; n < 2000; ++n) {
        auto pose = [&] {
            // The offset keeps the last component between 0.5 and 2.5, so the quaternion never has
            // zero length.
            const btQuaternion turn = btQuaternion(u(rng), u(rng), u(rng), u(rng) + 1.5f).normalized();
            return btTransform(turn, btVector3(u(rng), u(rng), u(rng)) * 4.f);
        };
        const btTransform pa = pose();
        const btTransform pb = pose();
        const btVector3 axis = btVector3(u(rng), u(rng), u(rng) + 0.01f).normalized();
        const float bound = detail::SeparationAlong(hull, pa, plank, pb, axis);
        // A bound of zero or less only says that the projections overlap on this axis. The shapes
        // may still be apart on another, so there is nothing to check.
        if (bound > 0.f) {
            ASSERT_GE(GjkDistance(hull, pa, plank, pb), bound - 1e-4f) << "pair " << n;
        }
    }
}

// A pile of tumbling boxes and hulls: every step, each pair of shapes is run through our
// algorithm and through Bullet's own, each keeping its state from step to step, and their
// manifolds must hold the same points. The looks before GJK may only skip runs that add nothing.
TEST(ConvexPair, KeepsTheSamePointsAsBulletsOwnAlgorithmInATumblingPile) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    // With this bit clear the solver does not shuffle its constraints, which keeps the pile's
    // motion repeatable.
    world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;

    btBoxShape floorShape(btVector3(10, 0.5f, 10));
    btRigidBody floor(0.f, nullptr, &floorShape);
    // The slab is 1 m thick, so its top lies at y = 0.
    floor.setWorldTransform(Pose({0, -0.5f, 0}));
    world.addRigidBody(&floor);

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    for (int i = 0; i < 10; ++i) {
        if (i % 2 == 0) {
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.6f, 0.3f, 0.9f)));
        } else {
            auto hull = std::make_unique<btConvexHullShape>();
            // Bodies 1, 5 and 9 get 8 points, 3 and 7 get 12; the even ones are boxes.
            const int points = i % 4 == 1 ? 8 : 12;
            for (int k = 0; k < points; ++k) hull->addPoint(btVector3(u(rng), u(rng) * 0.4f, u(rng) * 1.2f), false);
            hull->recalcLocalAabb();
            shapes.push_back(std::move(hull));
        }
        btVector3 inertia;
        shapes.back()->calculateLocalInertia(100.f, inertia);
        // Start heights climb by 0.9 m from 1.0 to 9.1, so the bodies land one after another and
        // pile up.
        const btTransform start(btQuaternion(u(rng), u(rng), u(rng), 2.f).normalized(),
                                btVector3(u(rng) * 2.f, 1.f + 0.9f * static_cast<float>(i), u(rng) * 2.f));
        motions.push_back(std::make_unique<btDefaultMotionState>(start));
        bodies.push_back(std::make_unique<btRigidBody>(100.f, motions.back().get(), shapes.back().get(), inertia));
        bodies.back()->setLinearVelocity(btVector3(u(rng), 0, u(rng)) * 3.f);
        bodies.back()->setAngularVelocity(btVector3(u(rng), u(rng), u(rng)) * 2.f);
        world.addRigidBody(bodies.back().get());
    }

    btGjkEpaPenetrationDepthSolver penetration;
    btConvexConvexAlgorithm::CreateFunc plainCreate(&penetration);
    // Both creators share one penetration solver, so a difference in the points can't come from a
    // different depth method.
    detail::ConvexPairAlgorithm::CreateFunc ourCreate(&penetration);

    // One pair with its two algorithms. These keep contacts between steps, so they must stay with
    // the same two objects for the whole run. Their memory belongs to the dispatcher and is handed
    // back at the end.
    struct PairRun {
        btCollisionObject* a;
        btCollisionObject* b;
        btCollisionAlgorithm* plain;
        btCollisionAlgorithm* ours;
    };
    std::vector<PairRun> runs;
    std::vector<btCollisionObject*> objects{&floor};
    for (auto& b : bodies) objects.push_back(b.get());
    btDispatcherInfo info;
    // Starting j at i + 1 takes each pair once: 11 objects make 55 pairs, with the floor as the
    // first object of its own.
    for (std::size_t i = 0; i < objects.size(); ++i)
        for (std::size_t j = i + 1; j < objects.size(); ++j) {
            btCollisionObject* a = objects[i];
            btCollisionObject* b = objects[j];
            btCollisionObjectWrapper wa(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
            btCollisionAlgorithmConstructionInfo ci(&dispatcher, 1);
            ci.m_manifold = nullptr;  // that constructor leaves it unset
            runs.push_back({a, b, plainCreate.CreateCollisionAlgorithm(ci, &wa, &wb),
                            ourCreate.CreateCollisionAlgorithm(ci, &wa, &wb)});
        }

    // Every pair counts once per step in one of these, 55 x 240 = 13,200 checks in total.
    int touchingChecks = 0, emptyChecks = 0;
    btManifoldArray plainManifolds, ourManifolds;
    for (int step = 0; step < 240; ++step) {
        world.stepSimulation(1.f / 60.f, 1, 1.f / 60.f);
        for (PairRun& r : runs) {
            btCollisionObjectWrapper wa(nullptr, r.a->getCollisionShape(), r.a, r.a->getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, r.b->getCollisionShape(), r.b, r.b->getWorldTransform(), -1, -1);
            btManifoldResult plainResult(&wa, &wb), ourResult(&wa, &wb);
            r.plain->processCollision(&wa, &wb, info, &plainResult);
            r.ours->processCollision(&wa, &wb, info, &ourResult);
            // getAllContactManifolds appends to the array, so the previous pair's entries have to
            // go first.
            plainManifolds.resize(0);
            ourManifolds.resize(0);
            r.plain->getAllContactManifolds(plainManifolds);
            r.ours->getAllContactManifolds(ourManifolds);
            // An algorithm without a manifold counts as zero points, so having none equals having
            // an empty one.
            const int plainPoints = plainManifolds.size() ? plainManifolds[0]->getNumContacts() : 0;
            const int ourPoints = ourManifolds.size() ? ourManifolds[0]->getNumContacts() : 0;
            // This also guards the loop below, which reads our manifold by the plain one's point
            // count.
            ASSERT_EQ(ourPoints, plainPoints) << "step " << step;
            (plainPoints > 0 ? touchingChecks : emptyChecks)++;
            for (int k = 0; k < plainPoints; ++k) {
                const btManifoldPoint& p = plainManifolds[0]->getContactPoint(k);
                const btManifoldPoint& q = ourManifolds[0]->getContactPoint(k);
                // Compared exactly and index by index: a skipped run must leave the points and
                // their order as they were, not merely close.
                ASSERT_EQ(q.getDistance(), p.getDistance()) << "step " << step;
                ASSERT_EQ(q.m_normalWorldOnB, p.m_normalWorldOnB) << "step " << step;
                ASSERT_EQ(q.m_localPointA, p.m_localPointA) << "step " << step;
            }
        }
    }
    EXPECT_GT(touchingChecks, 500);  // the pile really touches, and often
    EXPECT_GT(emptyChecks, 500);
    for (PairRun& r : runs)
        for (btCollisionAlgorithm* a : {r.plain, r.ours}) {
            // The algorithms were built in the dispatcher's memory, so the destructor is called by
            // hand before the block is returned. Both need the dispatcher alive.
            a->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(a);
        }
    // The bodies were declared after the world and so are destroyed before it. They must leave it
    // first, or it would be left holding dangling pointers.
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(&floor);
}

}  // namespace
}  // namespace cy::test
