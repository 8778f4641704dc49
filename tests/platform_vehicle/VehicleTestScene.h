#pragma once
// Small Bullet scenes for the vehicle tests: a static ground, optional boxes, and box cars of
// about 1200 kg on four raycast wheels, stepped at the game's fixed 0.02 s with the contact feed.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

#include "platform/vehicle/BulletGlm.h"
#include "platform/vehicle/VehicleContactFeed.h"
#include "platform/vehicle/VehicleDynamics.h"

namespace cy::test {

inline constexpr float kDt = 0.02f;

struct CarBuild {
    float mass = 1200.0f;
    glm::vec3 halfExtents{0.9f, 0.4f, 2.2f};
    float bodyOffsetY = 0.15f;  // box centre above the centre of mass, m
    glm::vec3 wheelOffset{0.8f, -0.05f, 1.35f};
    float wheelRadius = 0.35f;
    bool frontDriven = true;
    bool rearDriven = true;
    bool frontBumper = false;  // a second child box across the nose (child index 1)
    /// Pose of the Bullet body's frame in the car's frame (as a physics layer with its own
    /// centre-of-mass frame would set it up).
    btTransform bodyInCar = btTransform::getIdentity();
};

inline std::vector<WheelSettings> MakeWheels(const CarBuild& b) {
    std::vector<WheelSettings> wheels;
    for (int i = 0; i < 4; ++i) {
        const bool front = i < 2;
        WheelSettings w;
        w.position = {(i % 2 == 0 ? -1.0f : 1.0f) * b.wheelOffset.x, b.wheelOffset.y,
                      (front ? 1.0f : -1.0f) * b.wheelOffset.z};
        w.radius = b.wheelRadius;
        w.steered = front;
        w.driven = front ? b.frontDriven : b.rearDriven;
        wheels.push_back(w);
    }
    return wheels;  // front-left, front-right, rear-left, rear-right
}

struct TestCar {
    btRigidBody* body = nullptr;
    std::unique_ptr<VehicleDynamics> vehicle;

    /// Origin of the car's frame, world, m.
    glm::vec3 Position() const { return ToGlm(vehicle->CarTransform().getOrigin()); }
    glm::vec3 Forward() const { return ToGlm(vehicle->CarTransform().getBasis().getColumn(2)); }
    glm::vec3 Up() const { return ToGlm(vehicle->CarTransform().getBasis().getColumn(1)); }
    /// Heading about the vertical, degrees (positive = turned right).
    float HeadingDeg() const {
        const glm::vec3 f = Forward();
        return std::atan2(f.x, f.z) * 57.29578f;
    }
    float Speed() const { return body->getLinearVelocity().length(); }
    float TotalLoad() const {
        float sum = 0.0f;
        for (int i = 0; i < vehicle->WheelCount(); ++i) sum += vehicle->GetWheelState(i).load;
        return sum;
    }
    void SetVelocity(const glm::vec3& v) {
        body->setLinearVelocity(ToBt(v));
        body->activate(true);
    }
};

class TestWorld {
public:
    TestWorld() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_), feed_(world_) {
        world_.setGravity(btVector3(0, -9.81f, 0));
    }
    ~TestWorld() {
        cars_.clear();  // vehicles leave the world before their bodies
        for (auto& b : bodies_) world_.removeRigidBody(b.get());
        for (auto& o : objects_) world_.removeCollisionObject(o.get());
    }

    btDiscreteDynamicsWorld& world() { return world_; }
    VehicleContactFeed& feed() { return feed_; }

    /// A static box; `group`/`mask` as Bullet's collision filter.
    btRigidBody* AddStaticBox(const glm::vec3& centre, const glm::vec3& half, int group = 1, int mask = -1) {
        auto shape = std::make_unique<btBoxShape>(ToBt(half));
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.get());
        info.m_startWorldTransform.setOrigin(ToBt(centre));
        info.m_friction = 0.5f;
        auto body = std::make_unique<btRigidBody>(info);
        world_.addRigidBody(body.get(), group, mask);
        shapes_.push_back(std::move(shape));
        bodies_.push_back(std::move(body));
        return bodies_.back().get();
    }
    /// A static object of any shape at `pose` (as a plain collision object, group 1).
    btCollisionObject* AddStaticShape(std::unique_ptr<btCollisionShape> shape, const btTransform& pose) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        object->setWorldTransform(pose);
        world_.addCollisionObject(object.get(), 1, -1);
        shapes_.push_back(std::move(shape));
        objects_.push_back(std::move(object));
        return objects_.back().get();
    }
    /// Flat ground with its top at y = 0.
    btRigidBody* AddGround() { return AddStaticBox({0, -1, 0}, {500, 1, 500}); }
    /// The same ground as a plain collision object (no rigid body), as physics layers make
    /// static colliders.
    btCollisionObject* AddGroundObject() {
        auto shape = std::make_unique<btBoxShape>(btVector3(500, 1, 500));
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        object->getWorldTransform().setOrigin(btVector3(0, -1, 0));
        world_.addCollisionObject(object.get(), 1, -1);
        shapes_.push_back(std::move(shape));
        objects_.push_back(std::move(object));
        return objects_.back().get();
    }

    TestCar& AddCar(const glm::vec3& pos, float yawDeg = 0.0f, const VehicleParams& params = {},
                    const CarBuild& build = {}) {
        auto box = std::make_unique<btBoxShape>(ToBt(build.halfExtents));
        auto compound = std::make_unique<btCompoundShape>();
        const btTransform carInBody = build.bodyInCar.inverse();
        btTransform child;
        child.setIdentity();
        child.setOrigin(btVector3(0, build.bodyOffsetY, 0));
        compound->addChildShape(carInBody * child, box.get());
        if (build.frontBumper) {
            auto bumper = std::make_unique<btBoxShape>(btVector3(build.halfExtents.x, 0.15f, 0.1f));
            child.setOrigin(btVector3(0, 0.0f, build.halfExtents.z + 0.1f));
            compound->addChildShape(carInBody * child, bumper.get());
            shapes_.push_back(std::move(bumper));
        }
        btVector3 inertia;
        compound->calculateLocalInertia(build.mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(build.mass, nullptr, compound.get(), inertia);
        btTransform start;
        start.setOrigin(ToBt(pos));
        start.setRotation(btQuaternion(btVector3(0, 1, 0), yawDeg / 57.29578f));
        info.m_startWorldTransform = start * build.bodyInCar;
        info.m_friction = 0.3f;
        auto body = std::make_unique<btRigidBody>(info);
        world_.addRigidBody(body.get(), 2, -1);
        auto wheels = MakeWheels(build);
        auto car = std::make_unique<TestCar>();
        car->body = body.get();
        car->vehicle = std::make_unique<VehicleDynamics>(world_, *body, wheels, params);
        car->vehicle->SetChassisFrame(build.bodyInCar);
        feed_.Add(*car->vehicle);
        shapes_.push_back(std::move(box));
        shapes_.push_back(std::move(compound));
        bodies_.push_back(std::move(body));
        cars_.push_back(std::move(car));
        return *cars_.back();
    }

    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            feed_.BeforeStep();
            world_.stepSimulation(kDt, 1, kDt);
            feed_.AfterStep();
        }
    }
    /// Steps for `seconds`, calling `perStep` before each step.
    void Run(float seconds, const std::function<void()>& perStep = {}) {
        const int steps = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < steps; ++i) {
            if (perStep) perStep();
            Step();
        }
    }

private:
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    VehicleContactFeed feed_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<btCollisionObject>> objects_;
    std::vector<std::unique_ptr<TestCar>> cars_;
};

}  // namespace cy::test
