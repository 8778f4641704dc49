// Compound against a single shape in one pass: it must add the same points in the same order,
// keep the same manifolds, and create and release them at the same moments (the dispatcher's
// manifold order feeds the solver) as Bullet's compound algorithm, with the compound on either
// side, while cars tumble against walls, a ramp and loose convex bodies, have a child moved,
// lose a child, have child pairs filtered out, and are asked for closest points now and then.

#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "TestCar.h"
#include "platform/physics/CompoundConvexAlgorithm.h"

namespace cy::test {
namespace {

// The three axes only (the fourth lane is padding and not always set).
::testing::AssertionResult Same(const btVector3& a, const btVector3& b) {
    if (a.x() == b.x() && a.y() == b.y() && a.z() == b.z()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.z() << ") vs (" << b.x() << ", "
                                         << b.y() << ", " << b.z() << ")";
}

// Every point as the child algorithms hand it over, with the child it came from.
struct RecordingResult final : btManifoldResult {
    using btManifoldResult::btManifoldResult;
    struct Added {
        int part0, index0, part1, index1;
        btVector3 normal, point;
        btScalar depth;
    };
    std::vector<Added> added;
    void addContactPoint(const btVector3& normal, const btVector3& point, btScalar depth) override {
        added.push_back({m_partId0, m_index0, m_partId1, m_index1, normal, point, depth});
        btManifoldResult::addContactPoint(normal, point, depth);
    }
};

void ExpectSameAdded(const RecordingResult& ours, const RecordingResult& bullets, int step) {
    ASSERT_EQ(ours.added.size(), bullets.added.size()) << "step " << step;
    for (std::size_t k = 0; k < bullets.added.size(); ++k) {
        const auto& p = bullets.added[k];
        const auto& q = ours.added[k];
        ASSERT_EQ(q.part0, p.part0) << "step " << step;
        ASSERT_EQ(q.index0, p.index0) << "step " << step;
        ASSERT_EQ(q.part1, p.part1) << "step " << step;
        ASSERT_EQ(q.index1, p.index1) << "step " << step;
        ASSERT_TRUE(Same(q.normal, p.normal)) << "step " << step;
        ASSERT_TRUE(Same(q.point, p.point)) << "step " << step;
        ASSERT_EQ(q.depth, p.depth) << "step " << step;
    }
}

// Same bodies, same points, same ages, in the same order.
void ExpectSameManifolds(btPersistentManifold* const* ours, int ourCount, btPersistentManifold* const* bullets,
                         int bulletCount, int step, int& points) {
    ASSERT_EQ(ourCount, bulletCount) << "step " << step;
    for (int m = 0; m < bulletCount; ++m) {
        const btPersistentManifold& p = *bullets[m];
        const btPersistentManifold& q = *ours[m];
        ASSERT_EQ(q.getBody0(), p.getBody0()) << "step " << step;
        ASSERT_EQ(q.getBody1(), p.getBody1()) << "step " << step;
        ASSERT_EQ(q.getNumContacts(), p.getNumContacts()) << "step " << step;
        for (int k = 0; k < p.getNumContacts(); ++k) {
            const btManifoldPoint& pp = p.getContactPoint(k);
            const btManifoldPoint& qp = q.getContactPoint(k);
            ASSERT_EQ(qp.m_index0, pp.m_index0) << "step " << step;
            ASSERT_EQ(qp.m_index1, pp.m_index1) << "step " << step;
            ASSERT_EQ(qp.getDistance(), pp.getDistance()) << "step " << step;
            ASSERT_TRUE(Same(qp.m_normalWorldOnB, pp.m_normalWorldOnB)) << "step " << step;
            ASSERT_TRUE(Same(qp.m_localPointA, pp.m_localPointA)) << "step " << step;
            ASSERT_TRUE(Same(qp.m_localPointB, pp.m_localPointB)) << "step " << step;
            ASSERT_TRUE(Same(qp.m_positionWorldOnA, pp.m_positionWorldOnA)) << "step " << step;
            ASSERT_EQ(qp.getLifeTime(), pp.getLifeTime()) << "step " << step;
            ++points;
        }
    }
}

const btCollisionShape* g_refusedOther = nullptr;
// Refuses the wheels (boxes) against one shape, as a layer rule would.
bool RefuseWheels(const btCollisionShape* other, const btCollisionShape* child) {
    return !(other == g_refusedOther && child->getShapeType() == BOX_SHAPE_PROXYTYPE);
}

TEST(CompoundConvex, FindsTheSamePointsAsBulletsCompoundAlgorithm) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    // Each algorithm under test keeps its manifolds in its own dispatcher, so their orders
    // can be compared.
    btCollisionDispatcher bulletsDispatcher(&config), ourDispatcher(&config);

    // The arena: a floor, two walls, a ramp.
    btBoxShape floorShape(btVector3(15, 0.5f, 15)), wallShape(btVector3(0.3f, 2.f, 8.f)), rampShape(btVector3(2.f, 0.2f, 3.f));
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    auto addStatic = [&](btCollisionShape* shape, const btTransform& pose) {
        statics.push_back(std::make_unique<btCollisionObject>());
        statics.back()->setCollisionShape(shape);
        statics.back()->setWorldTransform(pose);
        world.addCollisionObject(statics.back().get());
    };
    addStatic(&floorShape, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    addStatic(&wallShape, btTransform(btQuaternion::getIdentity(), btVector3(-4.f, 2.f, 0)));
    addStatic(&wallShape, btTransform(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(4.f, 2.f, 0)));
    addStatic(&rampShape, btTransform(btQuaternion(btVector3(1, 0, 0), 0.3f), btVector3(0, 0.3f, 3.f)));

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::vector<std::unique_ptr<btCompoundShape>> cars;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto addBody = [&](btCollisionShape* shape, float mass, const btTransform& start) {
        btVector3 inertia;
        shape->calculateLocalInertia(mass, inertia);
        motions.push_back(std::make_unique<btDefaultMotionState>(start));
        bodies.push_back(std::make_unique<btRigidBody>(mass, motions.back().get(), shape, inertia));
        bodies.back()->setLinearVelocity(btVector3(u(rng), 0, u(rng)) * 5.f);
        bodies.back()->setAngularVelocity(btVector3(u(rng), u(rng), u(rng)) * 2.f);
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
    };
    constexpr int kCars = 5;
    for (int i = 0; i < kCars; ++i) {
        cars.push_back(Car(rng, parts, /*tree=*/i != 4));  // the last one walks its children in turn
        addBody(cars.back().get(), 1000.f,
                btTransform(btQuaternion(u(rng), u(rng), u(rng), 2.f).normalized(),
                            btVector3(u(rng) * 2.f, 1.f + 1.2f * static_cast<float>(i), u(rng) * 2.f)));
    }
    // Loose convex bodies among the cars: a crate, a ball, a barrel and a rock.
    parts.push_back(std::make_unique<btBoxShape>(btVector3(0.4f, 0.4f, 0.4f)));
    parts.push_back(std::make_unique<btSphereShape>(0.35f));
    parts.push_back(std::make_unique<btCapsuleShape>(0.3f, 0.6f));
    auto rock = std::make_unique<btConvexHullShape>();
    for (int k = 0; k < 10; ++k) rock->addPoint(btVector3(u(rng), u(rng), u(rng)) * 0.5f, false);
    rock->recalcLocalAabb();
    parts.push_back(std::move(rock));
    for (std::size_t k = parts.size() - 4; k < parts.size(); ++k)
        addBody(parts[k].get(), 50.f,
                btTransform(btQuaternion::getIdentity(), btVector3(u(rng) * 2.f, 7.f + static_cast<float>(k % 4), u(rng) * 2.f)));
    g_refusedOther = parts[parts.size() - 3].get();  // the ball

    std::vector<btCollisionObject*> singles;
    for (auto& s : statics) singles.push_back(s.get());
    for (std::size_t b = kCars; b < bodies.size(); ++b) singles.push_back(bodies[b].get());

    btCompoundCollisionAlgorithm::CreateFunc bulletsCreate;
    btCompoundCollisionAlgorithm::SwappedCreateFunc bulletsSwappedCreate;
    detail::CompoundConvexAlgorithm::CreateFunc ourCreate(false), ourSwappedCreate(true);
    struct PairRun {
        btCollisionObject* a;  // body 0 of the pair: the car unless swapped
        btCollisionObject* b;
        btCollisionAlgorithm* bullets;
        btCollisionAlgorithm* ours;
    };
    std::vector<PairRun> runs;
    for (int c = 0; c < kCars; ++c)
        for (std::size_t s = 0; s < singles.size(); ++s) {
            const bool swapped = (c + static_cast<int>(s)) % 2 == 1;
            btCollisionObject* car = bodies[static_cast<std::size_t>(c)].get();
            btCollisionObject* a = swapped ? singles[s] : car;
            btCollisionObject* b = swapped ? car : singles[s];
            btCollisionObjectWrapper wa(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
            btCollisionAlgorithmConstructionInfo bci(&bulletsDispatcher, 1), oci(&ourDispatcher, 1);
            bci.m_manifold = nullptr;  // that constructor leaves it unset
            oci.m_manifold = nullptr;
            runs.push_back({a, b,
                            (swapped ? static_cast<btCollisionAlgorithmCreateFunc&>(bulletsSwappedCreate) : bulletsCreate)
                                .CreateCollisionAlgorithm(bci, &wa, &wb),
                            (swapped ? ourSwappedCreate : ourCreate).CreateCollisionAlgorithm(oci, &wa, &wb)});
        }

    // Whatever filter the other tests left in place is back when this one ends, however it ends.
    struct FilterGuard {
        btShapePairCallback kept = gCompoundChildShapePairCallback;
        ~FilterGuard() { gCompoundChildShapePairCallback = kept; }
    } filter;
    btDispatcherInfo info;
    btManifoldArray bulletsManifolds, ourManifolds;
    int points = 0, closestPoints = 0, swappedPoints = 0;
    for (int step = 0; step < 300; ++step) {
        world.stepSimulation(1.f / 60.f, 1, 1.f / 60.f);
        if (step == 120)  // a dented car: its cabin moves within the compound
            cars[1]->updateChildTransform(1, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.1f, 0.2f)));
        if (step == 200)  // cars lose a wheel: their pairs' kept child algorithms all go
            for (int c : {0, 3, 4}) cars[static_cast<std::size_t>(c)]->removeChildShapeByIndex(3);
        gCompoundChildShapePairCallback = step >= 60 && step < 160 ? RefuseWheels : filter.kept;
        for (PairRun& r : runs) {
            btCollisionObjectWrapper wa(nullptr, r.a->getCollisionShape(), r.a, r.a->getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, r.b->getCollisionShape(), r.b, r.b->getWorldTransform(), -1, -1);
            if (step % 7 == 3) {  // closest points within reach, as a query would ask
                RecordingResult bulletsResult(&wa, &wb), ourResult(&wa, &wb);
                bulletsResult.m_closestPointDistanceThreshold = ourResult.m_closestPointDistanceThreshold = 0.3f;
                r.bullets->processCollision(&wa, &wb, info, &bulletsResult);
                r.ours->processCollision(&wa, &wb, info, &ourResult);
                ExpectSameAdded(ourResult, bulletsResult, step);
                if (HasFatalFailure()) return;
                closestPoints += static_cast<int>(ourResult.added.size());
            }
            RecordingResult bulletsResult(&wa, &wb), ourResult(&wa, &wb);
            r.bullets->processCollision(&wa, &wb, info, &bulletsResult);
            r.ours->processCollision(&wa, &wb, info, &ourResult);
            ExpectSameAdded(ourResult, bulletsResult, step);
            if (HasFatalFailure()) return;
            if (r.b->getCollisionShape()->isCompound()) swappedPoints += static_cast<int>(ourResult.added.size());
            bulletsManifolds.resize(0);
            ourManifolds.resize(0);
            r.bullets->getAllContactManifolds(bulletsManifolds);
            r.ours->getAllContactManifolds(ourManifolds);
            ExpectSameManifolds(ourManifolds.size() ? &ourManifolds[0] : nullptr, ourManifolds.size(),
                                bulletsManifolds.size() ? &bulletsManifolds[0] : nullptr, bulletsManifolds.size(), step,
                                points);
            if (HasFatalFailure()) return;
        }
        int unused = 0;
        ExpectSameManifolds(ourDispatcher.getInternalManifoldPointer(), ourDispatcher.getNumManifolds(),
                            bulletsDispatcher.getInternalManifoldPointer(), bulletsDispatcher.getNumManifolds(), step, unused);
        if (HasFatalFailure()) return;
    }
    // The cars really hit the arena and the loose bodies, from both sides of the pair.
    EXPECT_GT(points, 1000);
    EXPECT_GT(swappedPoints, 300);
    EXPECT_GT(closestPoints, 100);

    for (PairRun& r : runs) {
        r.bullets->~btCollisionAlgorithm();
        bulletsDispatcher.freeCollisionAlgorithm(r.bullets);
        r.ours->~btCollisionAlgorithm();
        ourDispatcher.freeCollisionAlgorithm(r.ours);
    }
    EXPECT_EQ(ourDispatcher.getNumManifolds(), 0);  // every child algorithm let its manifold go
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& s : statics) world.removeCollisionObject(s.get());
}

}  // namespace
}  // namespace cy::test
