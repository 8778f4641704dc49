// The engine's vehicle pass: cars that are switched off leave it and come back in their
// place in the joining order (the order impacts are dispatched in), and one whose body goes
// while it is off still loses its simulation. The pose read the pass drives each car from
// is the body's position and rotation, bit for bit.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "platform/vehicle/VehicleSystem.h"
#include "VehicleTestScene.h"

namespace cy::test {
namespace {

class VehiclePass : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* floor = CreateGameObject("Floor");
        floor->layer = Layers::Map;
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine_->RunFrame(0.02f);
    }

    VehiclePhysics* Car(const std::string& name, float x) {
        GameObject* go = CreateGameObject(name);
        go->layer = Layers::BodyPlayer;
        go->transform().SetPosition({x, 0.6f, 0});
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize({1.8f, 0.8f, 4.4f});
        box->SetCenter({0, 0.15f, 0});
        go->AddComponent<Rigidbody>()->SetMass(1200.0f);
        auto* v = go->AddComponent<VehiclePhysics>();
        CarBuild build;
        build.wheelOffset = {0.8f, 0.1f, 1.35f};
        v->wheels = MakeWheels(build);
        return v;
    }

    VehicleSystem& System() { return engine_->GetOrCreateSystem<VehicleSystem>(); }

    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
};

using Cars = std::vector<VehiclePhysics*>;

TEST_F(VehiclePass, SwitchedOffCarsLeaveThePassAndComeBackInTheirPlace) {
    VehiclePhysics* a = Car("A", -10);
    VehiclePhysics* b = Car("B", 0);
    VehiclePhysics* c = Car("C", 10);
    VehiclePhysics* d = Car("D", 20);
    d->SetEnabled(false);  // switched off before it ever stepped: its simulation is still made
    Frames(25);
    ASSERT_NE(d->dynamics(), nullptr);
    EXPECT_FALSE(d->dynamics()->active());
    EXPECT_EQ(System().LiveVehicles(), (Cars{a, b, c}));

    b->gameObject().SetActive(false);  // a wreck taken off the arena
    a->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(System().LiveVehicles(), (Cars{c}));
    EXPECT_EQ(System().Vehicles(), (Cars{a, b, c, d}));

    d->SetEnabled(true);
    b->gameObject().SetActive(true);
    a->SetEnabled(true);
    EXPECT_EQ(System().LiveVehicles(), (Cars{a, b, c, d}));
    for (VehiclePhysics* car : {a, b, d}) car->throttleInput = 1.0f;
    Frames(50);
    for (VehiclePhysics* car : {a, b, d}) {
        EXPECT_TRUE(car->dynamics()->active()) << car->gameObject().name;
        EXPECT_GT(car->ForwardSpeed(), 2.0f) << car->gameObject().name;
    }
    EXPECT_NEAR(c->ForwardSpeed(), 0.0f, 0.05f);
}

TEST_F(VehiclePass, AParkedCarLosesItsSimulationWithItsBody) {
    VehiclePhysics* car = Car("Car", 0);
    VehiclePhysics* other = Car("Other", 10);
    Frames(25);
    car->gameObject().SetActive(false);
    Frames(2);
    ASSERT_EQ(System().LiveVehicles(), (Cars{other}));
    Destroy(car->rigidbody());
    Frames(2);
    EXPECT_EQ(car->dynamics(), nullptr);
    car->gameObject().SetActive(true);  // no body left to drive
    other->throttleInput = 1.0f;
    Frames(25);
    EXPECT_EQ(car->dynamics(), nullptr);
    EXPECT_GT(other->ForwardSpeed(), 1.0f);
}

TEST_F(VehiclePass, ThePoseIsThePositionAndRotationBitForBit) {
    // A body whose centre of mass sits off its object's origin, tumbling through the air:
    // the object pose is worked back from the body's frame at every step.
    GameObject* go = CreateGameObject("Crate");
    go->transform().SetPositionAndRotation({0, 5, 0}, glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3))));
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize({1.0f, 0.5f, 2.0f});
    box->SetCenter({0.3f, 0.2f, -0.4f});
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetAngularVelocity({2.0f, -1.0f, 3.0f});
    for (int step = 0; step < 10; ++step) {
        Frames(1);
        const btTransform pose = rb->pose();
        const glm::vec3 p = rb->position();
        const glm::quat q = rb->rotation();
        const btTransform expected(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pose.getOrigin()[i], expected.getOrigin()[i]) << "step " << step;
            for (int j = 0; j < 3; ++j) EXPECT_EQ(pose.getBasis()[i][j], expected.getBasis()[i][j]) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace cy::test
