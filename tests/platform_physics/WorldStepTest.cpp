// Our world, broadphase and solver must step exactly as Bullet's own: the same scene stepped
// in a stock Bullet world and in ours gives the same bits for every pose, velocity, box, pair
// and applied impulse, step after step, while cars pile up, hinge together and tumble.

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "TestCar.h"
#include "platform/physics/Solver.h"
#include "platform/physics/WorldBroadphase.h"
#include "platform/physics/WorldDynamics.h"

namespace cy::test {
namespace {

bool SameBits(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0; }

bool SameBits(const btTransform& a, const btTransform& b) {
    for (int r = 0; r < 3; ++r)
        if (!SameBits(a.getBasis()[r], b.getBasis()[r])) return false;
    return SameBits(a.getOrigin(), b.getOrigin());
}

struct Variant {
    std::string name;
    int solverModeOn = 0;   // flags added to Bullet's default solver mode
    bool splitImpulse = true;
    bool lockedAxes = false;  // one car moves in a plane only (linear and angular factors not 1)
    // One car spins past the integration's angular clamp, one is built with Bullet's additional
    // damping, a box (convex, so swept for continuous collision) is pulled down hard, a crate
    // out of the way falls asleep, and the world changes its time step halfway (damping factors
    // depend on it).
    bool unusual = false;
    int solverBatch = 0;  // islands gathered per solver call (0: Bullet's default)
    bool expectSleep = false;  // some body must fall asleep on the way
};

// Failures name the variant rather than dump its bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

// One world with its scene: a floor, a kinematic paddle sweeping through, a pile of random
// cars (damped, some sweeping for continuous collision) and a hinge between two of them.
struct Scene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;  // floor, paddle, crates, then the cars
    btRigidBody* dropped = nullptr;                    // the car put among the crates
    std::unique_ptr<btHingeConstraint> hinge;

    Scene(bool ours, const Variant& v) {
        if (ours) {
            broadphase = std::make_unique<detail::WorldBroadphase>();
            solver = std::make_unique<detail::Solver>();
            world = std::make_unique<detail::WorldDynamics>(&dispatcher, broadphase.get(), solver.get(), &config);
        } else {
            broadphase = std::make_unique<btDbvtBroadphase>();
            solver = std::make_unique<btSequentialImpulseConstraintSolver>();
            world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, broadphase.get(), solver.get(), &config);
        }
        world->getSolverInfo().m_solverMode = (world->getSolverInfo().m_solverMode & ~SOLVER_RANDMIZE_ORDER) | v.solverModeOn;
        world->getSolverInfo().m_splitImpulse = v.splitImpulse;
        if (v.solverBatch > 0) world->getSolverInfo().m_minimumSolverBatchSize = v.solverBatch;
        world->setForceUpdateAllAabbs(false);  // as the game's world: sleeping and static boxes stay

        shapes.push_back(std::make_unique<btBoxShape>(btVector3(12, 0.5f, 12)));
        Add(0.f, shapes.back().get(), btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.3f, 1.f, 4.f)));
        Add(0.f, shapes.back().get(), btTransform(btQuaternion::getIdentity(), btVector3(-8, 1, 0)), true);
        // A yard of crates: a car dropped among them meets several at once (pairs found in one
        // box update, in the tree walk's order).
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.4f, 0.4f, 0.4f)));
        for (int x = 0; x < 3; ++x)
            for (int z = 0; z < 4; ++z)
                Add(0.f, shapes.back().get(),
                    btTransform(btQuaternion::getIdentity(), btVector3(4.f + static_cast<float>(x), 0.4f, static_cast<float>(z) - 1.5f)));

        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        for (int i = 0; i < 8; ++i) {
            auto car = Car(rng, parts, i % 2 == 0);
            const btTransform start(btQuaternion(u(rng), u(rng), u(rng), 2.f).normalized(),
                                    btVector3(u(rng) * 1.5f, 1.f + 1.1f * static_cast<float>(i), u(rng) * 1.5f));
            btRigidBody& b = Add(900.f + 50.f * static_cast<float>(i), car.get(), start, false, v.unusual && i == 4);
            shapes.push_back(std::move(car));
            b.setLinearVelocity(btVector3(u(rng), u(rng), u(rng)) * 5.f);
            b.setAngularVelocity(btVector3(u(rng), u(rng), u(rng)) * 3.f);
            b.setDamping(0.05f * static_cast<float>(i % 3), 0.1f * static_cast<float>(i % 2));
            if (i % 3 == 1) {
                b.setCcdMotionThreshold(0.2f);
                b.setCcdSweptSphereRadius(0.3f);
            }
            if (i == 5) dropped = &b;
            if (v.unusual && i == 2) b.setAngularVelocity(btVector3(40.f, -30.f, 25.f));
            if (v.lockedAxes && i == 3) {
                b.setLinearFactor(btVector3(1, 0, 1));
                b.setAngularFactor(btVector3(0, 1, 0));
            }
        }
        hinge = std::make_unique<btHingeConstraint>(*bodies[14], *bodies[15], btVector3(0, 0, 2.2f), btVector3(0, 0, -2.2f),
                                                    btVector3(1, 0, 0), btVector3(1, 0, 0));
        world->addConstraint(hinge.get(), true);
        if (v.unusual) {
            // A box at rest a metre above the floor under a pull so strong that the solver's
            // gravity step alone moves it further than that: only the integration's sweep
            // (a convex body with a sweep threshold) stops it at the floor.
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.3f, 0.3f, 0.3f)));
            btRigidBody& box = Add(50.f, shapes.back().get(), btTransform(btQuaternion::getIdentity(), btVector3(0, 1.3f, -8)));
            box.setGravity(btVector3(0, -5000, 0));
            box.setCcdMotionThreshold(0.1f);
            box.setCcdSweptSphereRadius(0.2f);
            // Alone and at rest, it falls asleep after two seconds: its island is then skipped.
            Add(20.f, shapes.back().get(), btTransform(btQuaternion::getIdentity(), btVector3(9, 0.3f, 9)));
        }
    }

    ~Scene() {
        world->removeConstraint(hinge.get());
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }

    btRigidBody& Add(float mass, btCollisionShape* shape, const btTransform& at, bool kinematic = false,
                     bool additionalDamping = false) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_additionalDamping = additionalDamping;
        info.m_additionalLinearDampingThresholdSqr = 4.f;  // in reach of a car settling in the pile
        info.m_additionalAngularDampingThresholdSqr = 4.f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        bodies.back()->setWorldTransform(at);
        if (kinematic) {
            bodies.back()->setCollisionFlags(bodies.back()->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        }
        world->addRigidBody(bodies.back().get());
        return *bodies.back();
    }

    void Step(int step, bool changeStep) {
        btRigidBody& paddle = *bodies[1];
        btTransform t = paddle.getWorldTransform();
        t.getOrigin().setX(-8.f + 0.08f * static_cast<float>(step % 200));
        paddle.setWorldTransform(t);
        if (step == 150) dropped->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(5, 1.2f, 0)));
        const float dt = changeStep && step >= 200 ? 1.f / 60.f : 1.f / 50.f;
        world->stepSimulation(dt, 1, dt);
    }
};

class WorldStep : public ::testing::TestWithParam<Variant> {};

TEST_P(WorldStep, StepsBitForBitAsBullet) {
    Scene bullet(false, GetParam());
    Scene ours(true, GetParam());
    int contactPoints = 0;
    bool slept = false;
    for (int step = 0; step < 400; ++step) {
        bullet.Step(step, GetParam().unusual);
        ours.Step(step, GetParam().unusual);
        for (std::size_t i = 0; i < bullet.bodies.size(); ++i) {
            const btRigidBody& a = *bullet.bodies[i];
            const btRigidBody& b = *ours.bodies[i];
            ASSERT_TRUE(SameBits(a.getWorldTransform(), b.getWorldTransform())) << "body " << i << " step " << step;
            ASSERT_TRUE(SameBits(a.getInterpolationWorldTransform(), b.getInterpolationWorldTransform()))
                << "body " << i << " step " << step;
            ASSERT_TRUE(SameBits(a.getLinearVelocity(), b.getLinearVelocity())) << "body " << i << " step " << step;
            ASSERT_TRUE(SameBits(a.getAngularVelocity(), b.getAngularVelocity())) << "body " << i << " step " << step;
            ASSERT_EQ(a.getActivationState(), b.getActivationState()) << "body " << i << " step " << step;
            slept = slept || (a.getActivationState() == ISLAND_SLEEPING && a.getInvMass() > 0);
            const btBroadphaseProxy* pa = a.getBroadphaseHandle();
            const btBroadphaseProxy* pb = b.getBroadphaseHandle();
            ASSERT_TRUE(SameBits(pa->m_aabbMin, pb->m_aabbMin) && SameBits(pa->m_aabbMax, pb->m_aabbMax))
                << "body " << i << " step " << step;
        }
        // The same pairs in the same order (the narrowphase and the solver follow it).
        const btBroadphasePairArray& pairsA = bullet.world->getPairCache()->getOverlappingPairArray();
        const btBroadphasePairArray& pairsB = ours.world->getPairCache()->getOverlappingPairArray();
        ASSERT_EQ(pairsA.size(), pairsB.size()) << "step " << step;
        for (int p = 0; p < pairsA.size(); ++p) {
            ASSERT_EQ(pairsA[p].m_pProxy0->m_uniqueId, pairsB[p].m_pProxy0->m_uniqueId) << "step " << step;
            ASSERT_EQ(pairsA[p].m_pProxy1->m_uniqueId, pairsB[p].m_pProxy1->m_uniqueId) << "step " << step;
        }
        // The same points with the same impulses.
        ASSERT_EQ(bullet.dispatcher.getNumManifolds(), ours.dispatcher.getNumManifolds()) << "step " << step;
        for (int m = 0; m < bullet.dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold& ma = *bullet.dispatcher.getManifoldByIndexInternal(m);
            const btPersistentManifold& mb = *ours.dispatcher.getManifoldByIndexInternal(m);
            ASSERT_EQ(ma.getNumContacts(), mb.getNumContacts()) << "step " << step;
            for (int k = 0; k < ma.getNumContacts(); ++k) {
                const btManifoldPoint& x = ma.getContactPoint(k);
                const btManifoldPoint& y = mb.getContactPoint(k);
                ASSERT_EQ(std::memcmp(&x.m_appliedImpulse, &y.m_appliedImpulse, sizeof(btScalar)), 0) << "step " << step;
                ASSERT_EQ(std::memcmp(&x.m_appliedImpulseLateral1, &y.m_appliedImpulseLateral1, sizeof(btScalar)), 0)
                    << "step " << step;
                ASSERT_TRUE(SameBits(x.m_positionWorldOnB, y.m_positionWorldOnB)) << "step " << step;
                ++contactPoints;
            }
        }
        ASSERT_EQ(bullet.hinge->getAppliedImpulse(), ours.hinge->getAppliedImpulse()) << "step " << step;
    }
    EXPECT_GT(contactPoints, 2000);  // the cars really pile up and press on each other
    if (GetParam().expectSleep) {
        EXPECT_TRUE(slept);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WorldStep,
    ::testing::Values(Variant{"BulletDefaults"}, Variant{"LockedAxes", 0, true, true},
                      Variant{"NoSplitImpulse", 0, false},
                      Variant{"InterleavedTwoFrictionDirections",
                              SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS | SOLVER_USE_2_FRICTION_DIRECTIONS},
                      Variant{"RandomOrder", SOLVER_RANDMIZE_ORDER},
                      Variant{"UnusualBodiesStepChange", 0, true, false, true, 0, true},
                      // The solver's random order runs over a whole batch: batches must match.
                      Variant{"SmallSolverBatches", SOLVER_RANDMIZE_ORDER, true, false, false, 3}),
    [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

}  // namespace
}  // namespace cy::test
