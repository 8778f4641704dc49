// Compounds' child boxes are shared by the pair algorithms within a step: a world that shares
// them must step bit for bit as one that makes them afresh in every algorithm, while cars
// tumble over each other and the walls, are dented, lose a child, are teleported, and while
// bodies leave and join the world (which moves others to new places in its object array).

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "TestCar.h"
#include "platform/physics/CompoundConvexAlgorithm.h"
#include "platform/physics/CompoundPairAlgorithm.h"
#include "platform/physics/WorldDynamics.h"

namespace cy::test {
namespace {

bool SameBits(const btTransform& a, const btTransform& b) {
    for (int r = 0; r < 3; ++r)
        if (std::memcmp(a.getBasis()[r].m_floats, b.getBasis()[r].m_floats, 3 * sizeof(btScalar)) != 0) return false;
    return std::memcmp(a.getOrigin().m_floats, b.getOrigin().m_floats, 3 * sizeof(btScalar)) == 0;
}

// A floor, two walls and a pile of cars, with our compound algorithms. `sharing`: stepped by
// our world (boxes shared within a narrowphase) rather than Bullet's (each algorithm its own).
struct Scene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    detail::CompoundPairAlgorithm::CreateFunc pairCreate;
    detail::CompoundConvexAlgorithm::CreateFunc compoundFirst{false}, compoundSecond{true};
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::vector<std::unique_ptr<btCompoundShape>> cars;
    btBoxShape floorShape{btVector3(15, 0.5f, 15)}, wallShape{btVector3(0.3f, 2.f, 8.f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;  // floor, walls, then the cars
    std::mt19937 rng{11};

    explicit Scene(bool sharing) {
        for (int t = 0; t < MAX_BROADPHASE_COLLISION_TYPES; ++t) {
            dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, t, &compoundFirst);
            dispatcher.registerCollisionCreateFunc(t, COMPOUND_SHAPE_PROXYTYPE, &compoundSecond);
        }
        dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &pairCreate);
        if (sharing)
            world = std::make_unique<detail::WorldDynamics>(&dispatcher, &broadphase, &solver, &config);
        else
            world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        world->getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
        world->setForceUpdateAllAabbs(false);  // as the game's world (and ours expects)
        Add(&floorShape, 0.f, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        Add(&wallShape, 0.f, btTransform(btQuaternion::getIdentity(), btVector3(-3.f, 2.f, 0)));
        Add(&wallShape, 0.f, btTransform(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(3.f, 2.f, 0)));
        for (int i = 0; i < 6; ++i) AddCar(1.f + 1.2f * static_cast<float>(i));
    }
    ~Scene() {
        for (auto& b : bodies)
            if (b->isInWorld()) world->removeRigidBody(b.get());
    }

    void Add(btCollisionShape* shape, float mass, const btTransform& start) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(mass, nullptr, shape, inertia));
        bodies.back()->setWorldTransform(start);
        if (mass > 0) bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world->addRigidBody(bodies.back().get());
    }
    void AddCar(float height) {
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        cars.push_back(Car(rng, parts, /*tree=*/cars.size() != 4));  // one walks its children in turn
        Add(cars.back().get(), 1000.f,
            btTransform(btQuaternion(u(rng), u(rng), u(rng), 2.f).normalized(), btVector3(u(rng) * 1.5f, height, u(rng) * 1.5f)));
        bodies.back()->setLinearVelocity(btVector3(u(rng), 0, u(rng)) * 4.f);
        bodies.back()->setAngularVelocity(btVector3(u(rng), u(rng), u(rng)) * 2.f);
    }
    btRigidBody& CarBody(int car) { return *bodies[3 + static_cast<std::size_t>(car)]; }

    // What happens to the pile between steps.
    void Between(int step) {
        if (step == 80)  // a dent: the cabin moves within its car
            cars[1]->updateChildTransform(1, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.1f, 0.2f)));
        if (step == 120) cars[2]->removeChildShapeByIndex(3);  // a wheel comes off
        if (step == 160) {  // a car is taken out (the last object takes its place) and a new one dropped in
            world->removeRigidBody(&CarBody(0));
            AddCar(4.f);
        }
        if (step == 200) {  // a car is teleported onto the pile
            btTransform pose = CarBody(3).getWorldTransform();
            pose.setOrigin(CarBody(5).getWorldTransform().getOrigin() + btVector3(0, 1.5f, 0));
            CarBody(3).setWorldTransform(pose);
            CarBody(3).setInterpolationWorldTransform(pose);
        }
    }
};

TEST(CompoundChildBoxes, SharingThemStepsBitForBitAsMakingThemInEachAlgorithm) {
    Scene fresh(false), shared(true);
    int contacts = 0;
    for (int step = 0; step < 300; ++step) {
        fresh.Between(step);
        shared.Between(step);
        fresh.world->stepSimulation(1.f / 60.f, 1, 1.f / 60.f);
        shared.world->stepSimulation(1.f / 60.f, 1, 1.f / 60.f);
        ASSERT_EQ(shared.bodies.size(), fresh.bodies.size());
        for (std::size_t b = 0; b < fresh.bodies.size(); ++b)
            ASSERT_TRUE(SameBits(shared.bodies[b]->getWorldTransform(), fresh.bodies[b]->getWorldTransform()))
                << "step " << step << ", body " << b;
        ASSERT_EQ(shared.dispatcher.getNumManifolds(), fresh.dispatcher.getNumManifolds()) << "step " << step;
        for (int m = 0; m < fresh.dispatcher.getNumManifolds(); ++m)
            contacts += fresh.dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
    }
    EXPECT_GT(contacts, 3000);  // the cars really meet the floor, the walls and each other
}

}  // namespace
}  // namespace cy::test
