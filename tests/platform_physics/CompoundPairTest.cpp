// Compound against compound in one pass: it must find the same child pairs, in the same order,
// with the same points as Bullet's nested compound algorithm, while compounds tumble over each
// other, come apart, have their children moved and lose children.

#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "TestCar.h"
#include "platform/physics/CompoundPairAlgorithm.h"

namespace cy::test {
namespace {

// Lets a small world of tumbling cars supply the poses, and after each of its steps runs two
// long-lived algorithms per car pair on those same poses, comparing the manifolds they keep.
// Because the algorithms are made once and reused for all steps, the comparison also covers what
// they carry over from step to step. Both take their manifolds from the dispatcher the world steps
// with, so the lists are compared pair by pair and not in the dispatcher's own order.
TEST(CompoundPair, FindsTheSamePointsAsBulletsNestedCompoundAlgorithm) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;

    btBoxShape floorShape(btVector3(15, 0.5f, 15));
    btRigidBody floor(0.f, nullptr, &floorShape);
    // The half height is 0.5, so a centre at -0.5 puts the floor's top at y = 0.
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    world.addRigidBody(&floor);

    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    // Locals die in reverse order: bodies go before the motion states and shapes they point to,
    // and cars before their parts.
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::vector<std::unique_ptr<btCompoundShape>> cars;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < 6; ++i) {
        cars.push_back(Car(rng, parts));
        btVector3 inertia;
        cars.back()->calculateLocalInertia(1000.f, inertia);
        // With x, y and z within 1 and w at 2, the quaternion can't be zero when normalized, and
        // the tilt stays below a right angle. Heights run from 1 for the first car to 1 + 1.2 * 5
        // = 7 for the last.
        const btTransform start(btQuaternion(u(rng), u(rng), u(rng), 2.f).normalized(),
                                btVector3(u(rng) * 2.f, 1.f + 1.2f * static_cast<float>(i), u(rng) * 2.f));
        motions.push_back(std::make_unique<btDefaultMotionState>(start));
        bodies.push_back(std::make_unique<btRigidBody>(1000.f, motions.back().get(), cars.back().get(), inertia));
        bodies.back()->setLinearVelocity(btVector3(u(rng), 0, u(rng)) * 4.f);
        bodies.back()->setAngularVelocity(btVector3(u(rng), u(rng), u(rng)) * 2.f);
        // A car that fell asleep would stop moving and leave the later steps with nothing new to
        // compare.
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
    }

    btCompoundCollisionAlgorithm::CreateFunc nestedCreate;
    detail::CompoundPairAlgorithm::CreateFunc ourCreate;
    struct PairRun {
        btRigidBody* a;
        btRigidBody* b;
        btCollisionAlgorithm* nested;
        btCollisionAlgorithm* ours;
    };
    std::vector<PairRun> runs;
    // Starting j after i takes each pair once and never a car with itself: six cars give 5 + 4 + 3
    // + 2 + 1 = 15 runs.
    for (std::size_t i = 0; i < bodies.size(); ++i)
        for (std::size_t j = i + 1; j < bodies.size(); ++j) {
            btRigidBody& a = *bodies[i];
            btRigidBody& b = *bodies[j];
            btCollisionObjectWrapper wa(nullptr, a.getCollisionShape(), &a, a.getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, b.getCollisionShape(), &b, b.getWorldTransform(), -1, -1);
            btCollisionAlgorithmConstructionInfo ci(&dispatcher, 1);
            ci.m_manifold = nullptr;  // that constructor leaves it unset
            runs.push_back({bodies[i].get(), bodies[j].get(), nestedCreate.CreateCollisionAlgorithm(ci, &wa, &wb),
                            ourCreate.CreateCollisionAlgorithm(ci, &wa, &wb)});
        }

    btDispatcherInfo info;
    btManifoldArray nestedManifolds, ourManifolds;
    int pointChecks = 0;
    for (int step = 0; step < 300; ++step) {
        // The time passed equals the fixed step, so each call advances one step without
        // interpolating a remainder.
        world.stepSimulation(1.f / 60.f, 1, 1.f / 60.f);
        if (step == 150)  // a dented car: its cabin moves within the compound
            cars[2]->updateChildTransform(1, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.1f, 0.2f)));
        if (step == 220)  // some cars lose a wheel: their pairs' kept child algorithms all go
            for (int c = 0; c < static_cast<int>(cars.size()); ++c)
                if (c % 2 == 1) cars[static_cast<std::size_t>(c)]->removeChildShapeByIndex(3);
        for (PairRun& r : runs) {
            // Wrappers live for one round only, while the algorithms live on, so each round hands
            // over new ones with the current pose.
            btCollisionObjectWrapper wa(nullptr, r.a->getCollisionShape(), r.a, r.a->getWorldTransform(), -1, -1);
            btCollisionObjectWrapper wb(nullptr, r.b->getCollisionShape(), r.b, r.b->getWorldTransform(), -1, -1);
            btManifoldResult nestedResult(&wa, &wb), ourResult(&wa, &wb);
            r.nested->processCollision(&wa, &wb, info, &nestedResult);
            r.ours->processCollision(&wa, &wb, info, &ourResult);
            // getAllContactManifolds appends, so without emptying the arrays the previous pair's
            // manifolds would be compared again.
            nestedManifolds.resize(0);
            ourManifolds.resize(0);
            r.nested->getAllContactManifolds(nestedManifolds);
            r.ours->getAllContactManifolds(ourManifolds);
            // The sizes must match before the loop, which indexes both arrays by the same m; the
            // contact counts below guard k likewise.
            ASSERT_EQ(ourManifolds.size(), nestedManifolds.size()) << "step " << step;
            for (int m = 0; m < nestedManifolds.size(); ++m) {
                const btPersistentManifold& p = *nestedManifolds[m];
                const btPersistentManifold& q = *ourManifolds[m];
                ASSERT_EQ(q.getBody0(), p.getBody0()) << "step " << step;
                ASSERT_EQ(q.getNumContacts(), p.getNumContacts()) << "step " << step;
                for (int k = 0; k < p.getNumContacts(); ++k) {
                    const btManifoldPoint& pp = p.getContactPoint(k);
                    const btManifoldPoint& qp = q.getContactPoint(k);
                    ASSERT_EQ(qp.m_index0, pp.m_index0) << "step " << step;
                    ASSERT_EQ(qp.m_index1, pp.m_index1) << "step " << step;
                    // Exact equality, with no tolerance: both sides must reach the same floats,
                    // not just nearby ones.
                    ASSERT_EQ(qp.getDistance(), pp.getDistance()) << "step " << step;
                    ASSERT_EQ(qp.m_normalWorldOnB, pp.m_normalWorldOnB) << "step " << step;
                    // Kept points follow their bodies (Bullet's nested walk refreshes them
                    // once more per step, so their ages differ).
                    ASSERT_EQ(qp.m_positionWorldOnA, pp.m_positionWorldOnA) << "step " << step;
                    // Counted because the loops above pass trivially when no cars touch; the total
                    // is checked at the end.
                    ++pointChecks;
                }
            }
        }
    }
    EXPECT_GT(pointChecks, 300);  // the cars really pile up
    for (PairRun& r : runs)
        for (btCollisionAlgorithm* a : {r.nested, r.ours}) {
            // The algorithms were built in memory from the dispatcher, so the destructor is called
            // by hand, while the dispatcher is still alive to take back manifolds, and only then
            // is the memory returned.
            a->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(a);
        }
    // The world is declared before the bodies and outlives them, so they must leave it before they
    // are destroyed.
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(&floor);
}

}  // namespace
}  // namespace cy::test
