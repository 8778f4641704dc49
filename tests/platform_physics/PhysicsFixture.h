#pragma once
// Small scenes built in code on a real engine, stepped through its frame loop.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace cy::test {

/// Counts the physics handlers that reach its object.
class Recorder : public Component {
public:
    int collisions = 0;
    int triggers = 0;
    int jointBreaks = 0;
    float lastBreakForce = 0.f;
    Collision last;
    std::vector<std::string> others;  // object names of the other sides, in order

    void OnCollisionEnter(const Collision& c) override {
        ++collisions;
        last = c;
        others.push_back(c.gameObject->name);
    }
    void OnTriggerEnter(Collider& other) override {
        ++triggers;
        others.push_back(other.gameObject().name);
    }
    void OnJointBreak(float force) override {
        ++jointBreaks;
        lastBreakForce = force;
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    void TearDown() override { Layers::ResetCollisionMatrix(); }

    PhysicsWorld& world() { return engine_->GetOrCreateSystem<PhysicsWorld>(); }

    /// Runs `n` frames of one physics step each.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine_->RunFrame(0.02f);
    }

    GameObject* StaticBox(const std::string& name, glm::vec3 pos, glm::vec3 size, int layer = Layers::Default) {
        GameObject* go = CreateGameObject(name);
        go->layer = layer;
        go->transform().SetPosition(pos);
        go->AddComponent<BoxCollider>()->SetSize(size);
        return go;
    }

    /// A 40 m square floor whose top is at y = 0.
    GameObject* Floor(int layer = Layers::Default) { return StaticBox("Floor", {0, -0.5f, 0}, {40, 1, 40}, layer); }

    GameObject* DynamicBox(const std::string& name, glm::vec3 pos, glm::vec3 size = glm::vec3(1.f), float mass = 1.f,
                           int layer = Layers::Default) {
        GameObject* go = StaticBox(name, pos, size, layer);
        go->AddComponent<Rigidbody>()->SetMass(mass);
        return go;
    }

    GameObject* DynamicSphere(const std::string& name, glm::vec3 pos, float radius, float mass = 1.f) {
        GameObject* go = CreateGameObject(name);
        go->transform().SetPosition(pos);
        go->AddComponent<SphereCollider>()->SetRadius(radius);
        go->AddComponent<Rigidbody>()->SetMass(mass);
        return go;
    }

    /// Turns gravity off (contacts and forces without falling).
    void NoGravity() { world().SetGravity(glm::vec3(0.f)); }

    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
};

}  // namespace cy::test
