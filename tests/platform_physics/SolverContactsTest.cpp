// Our solver sets its contact and friction rows up itself: with the friction and contact options
// the game does not use (cached friction directions, rolling and spinning friction, restitution,
// anisotropic friction, soft contacts, friction anchors, no warm starting, locked axes) it must
// still come out bit for bit as Bullet's own solver in the same world.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "platform/physics/Solver.h"

namespace cy::test {
namespace {

// Two copies of one scene, one on Bullet's sequential impulse solver and one on detail::Solver,
// are stepped side by side and compared after every step. A Case supplies the solver flags and a
// hook for the moving bodies, and Scene applies both while it builds its world. Since each step
// starts from the last one's result, the first differing bit ends the test before it can spread.
// Vectors are compared by their first three floats, as the fourth is only padding.
bool SameBits(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0; }

// Compares bytes because == would take 0 and -0 for equal and a NaN for different from itself.
bool SameBits(btScalar a, btScalar b) { return std::memcmp(&a, &b, sizeof(btScalar)) == 0; }

// One set of options. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct Case {
    std::string name;
    int modeOn = 0;   // solver mode flags added to Bullet's defaults
    int modeOff = 0;  // and removed
    std::function<void(btRigidBody&, int)> setUp;  // each moving body, with its index
};

// A floor, a slope and a heap of boxes and balls thrown onto them, in a stock Bullet world with
// either Bullet's solver or ours.
struct Scene {
    // Order matters in these members: the dispatcher is built from config, and the world keeps
    // plain pointers to the dispatcher, broadphase and solver, so it is declared after them and
    // destroyed before them.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape floorShape{btVector3(10, 0.5f, 10)};
    btBoxShape box{btVector3(0.4f, 0.3f, 0.5f)};
    btSphereShape ball{0.35f};
    std::vector<std::unique_ptr<btRigidBody>> bodies;  // floor, slope, then the moving ones

    Scene(bool ours, const Case& c) {
        if (ours)
            solver = std::make_unique<detail::Solver>();
        else
            solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        btContactSolverInfo& info = world->getSolverInfo();
        // Shuffling of the rows is kept off so that no random sequence enters the result. Flags to
        // remove are cleared last and win over added ones.
        info.m_solverMode = ((info.m_solverMode & ~SOLVER_RANDMIZE_ORDER) | c.modeOn) & ~c.modeOff;
        Add(0.f, &floorShape, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        // The same slab turned 0.3 rad (about 17 degrees) about z, so it climbs towards +x.
        Add(0.f, &floorShape, btTransform(btQuaternion(btVector3(0, 0, 1), 0.3f), btVector3(14, 0.f, 0)));
        for (int i = 0; i < 12; ++i) {
            const float f = static_cast<float>(i);
            // 4 and 3 share no factor, so the twelve bodies get twelve different columns, each 0.8
            // m higher than the one before: body 5 starts at (0.7, 4.5, 1.2).
            const btVector3 at(0.7f * static_cast<float>(i % 4), 0.5f + 0.8f * f, 0.6f * static_cast<float>(i % 3));
            // Bodies 2, 5, 8 and 11 are balls and the rest boxes, with masses from 5 to 16. The
            // cast gives both arms of the conditional one type.
            btRigidBody& b = Add(5.f + f, i % 3 == 2 ? static_cast<btCollisionShape*>(&ball) : &box,
                                 btTransform(btQuaternion(btVector3(1, 0.5f * f, 0.2f), 0.3f * f), at));
            // Sideways speed runs from 3 down to -2.5 along x and from -2 up to 2.4 along z, so
            // the bodies cross each other's paths.
            b.setLinearVelocity(btVector3(3.f - 0.5f * f, 0.f, 0.4f * f - 2.f));
            b.setAngularVelocity(btVector3(0.3f * f, -1.f, 0.5f));
            // A sleeping body would drop out of the solver's work; kept awake, the heap is solved
            // in every step.
            b.setActivationState(DISABLE_DEACTIVATION);
            // Comes last, so a case can override what was set above.
            if (c.setUp) c.setUp(b, i);
        }
    }

    ~Scene() {
        // The bodies are the last member and so are destroyed before the world, which holds only
        // plain pointers to them; they have to leave it first.
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }

    btRigidBody& Add(float mass, btCollisionShape* shape, const btTransform& at) {
        btVector3 inertia(0, 0, 0);
        // Bullet takes mass 0 as static, and such a body keeps zero inertia.
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(mass, nullptr, shape, inertia));
        // Placed before it joins, because the world works out its broadphase box on adding it.
        bodies.back()->setWorldTransform(at);
        world->addRigidBody(bodies.back().get());
        return *bodies.back();
    }
};

class SolverContacts : public ::testing::TestWithParam<Case> {};

TEST_P(SolverContacts, SetsRowsUpAsBullet) {
    Scene bullet(false, GetParam());
    Scene ours(true, GetParam());
    int points = 0;
    for (int step = 0; step < 240; ++step) {
        // The time passed equals the fixed step, so each call runs exactly one substep; 240 of
        // them make 4.8 s.
        bullet.world->stepSimulation(1.f / 50.f, 1, 1.f / 50.f);
        ours.world->stepSimulation(1.f / 50.f, 1, 1.f / 50.f);
        // Index 0 is the floor and 1 the slope, so body i in a message is the one the case's hook
        // knew as i - 2.
        for (std::size_t i = 0; i < bullet.bodies.size(); ++i) {
            const btRigidBody& a = *bullet.bodies[i];
            const btRigidBody& b = *ours.bodies[i];
            ASSERT_TRUE(SameBits(a.getWorldTransform().getOrigin(), b.getWorldTransform().getOrigin()))
                << "body " << i << " step " << step;
            ASSERT_TRUE(SameBits(a.getLinearVelocity(), b.getLinearVelocity())) << "body " << i << " step " << step;
            ASSERT_TRUE(SameBits(a.getAngularVelocity(), b.getAngularVelocity())) << "body " << i << " step " << step;
        }
        // Checked before the loop, which uses one index for both worlds.
        ASSERT_EQ(bullet.dispatcher.getNumManifolds(), ours.dispatcher.getNumManifolds()) << "step " << step;
        for (int m = 0; m < bullet.dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold& ma = *bullet.dispatcher.getManifoldByIndexInternal(m);
            const btPersistentManifold& mb = *ours.dispatcher.getManifoldByIndexInternal(m);
            ASSERT_EQ(ma.getNumContacts(), mb.getNumContacts()) << "step " << step;
            for (int k = 0; k < ma.getNumContacts(); ++k) {
                const btManifoldPoint& x = ma.getContactPoint(k);
                const btManifoldPoint& y = mb.getContactPoint(k);
                // The solver stores these impulses in the contact point and warm starting reads
                // them in the next step, so a difference may show here before it shows in the
                // motion.
                ASSERT_TRUE(SameBits(x.m_appliedImpulse, y.m_appliedImpulse)) << "step " << step;
                ASSERT_TRUE(SameBits(x.m_appliedImpulseLateral1, y.m_appliedImpulseLateral1)) << "step " << step;
                ASSERT_TRUE(SameBits(x.m_appliedImpulseLateral2, y.m_appliedImpulseLateral2)) << "step " << step;
                ASSERT_TRUE(SameBits(x.m_lateralFrictionDir1, y.m_lateralFrictionDir1)) << "step " << step;
                ASSERT_EQ(x.m_contactPointFlags, y.m_contactPointFlags) << "step " << step;
                // A contact counts once for every step it lasts: a box resting on four points adds
                // 4 each step.
                ++points;
            }
        }
    }
    EXPECT_GT(points, 1000);  // the heap really rests and rubs on the floor and on itself
}

INSTANTIATE_TEST_SUITE_P(
    Options, SolverContacts,
    ::testing::Values(
        Case{"CachedFrictionDirections",
             SOLVER_ENABLE_FRICTION_DIRECTION_CACHING | SOLVER_USE_2_FRICTION_DIRECTIONS |
                 SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION,
             0, nullptr},
        Case{"RollingSpinningBouncing", 0, 0,
             [](btRigidBody& b, int i) {
                 // Gives 0, 0.05 and 0.1 in turn; the balls, at i % 3 == 2, get the highest.
                 b.setRollingFriction(0.05f * static_cast<float>(i % 3));
                 b.setSpinningFriction(0.1f);
                 // Bullet multiplies the two restitutions: 0.6 * 0.6 = 0.36 between moving bodies,
                 // and 0 against the floor and slope, which keep the default of 0.
                 b.setRestitution(0.6f);
             }},
        Case{"AnisotropicTwoDirections", SOLVER_USE_2_FRICTION_DIRECTIONS, 0,
             [](btRigidBody& b, int i) {
                 if (i % 2 == 0) b.setAnisotropicFriction(btVector3(1.f, 0.2f, 0.5f));
                 if (i % 3 == 0) {
                     b.setRollingFriction(0.1f);
                     // A body holds one anisotropic scale and mode, so for bodies 0 and 6 this
                     // replaces the one set above.
                     b.setAnisotropicFriction(btVector3(0.5f, 1.f, 0.3f), btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
                 }
             }},
        Case{"SoftAnchoredColdStarted", 0, SOLVER_USE_WARMSTARTING,
             [](btRigidBody& b, int i) {
                 if (i % 2 == 0) b.setContactStiffnessAndDamping(3000.f, 80.f);
                 // The flag is added to those already there: bodies 4 and 10 were just made soft,
                 // which is a collision flag too and would be lost by a plain assignment.
                 if (i % 3 == 1) b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_HAS_FRICTION_ANCHOR);
             }},
        Case{"LockedAxes", 0, 0,
             [](btRigidBody& b, int i) {
                 // Bullet scales impulses by these factors: bodies 1, 5 and 9 take no push along
                 // z, while 3, 7 and 11 take no turn about x and half of it about z.
                 if (i % 4 == 1) b.setLinearFactor(btVector3(1, 1, 0));
                 if (i % 4 == 3) b.setAngularFactor(btVector3(0, 1, 0.5f));
             }}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace cy::test
