// The world inside the engine: stepped by the frame loop, fresh per scene, copied templates.

#include "PhysicsFixture.h"
#include "platform/core/Content.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/Physics.h"

namespace cy::test {
namespace {

// Drives the engine's physics world and reads the result back through components, raycasts and
// Bullet pointers. The fixture's tests build boxes with helpers such as DynamicBox, move time on
// with Steps or RunFrame, then compare positions with what free fall or rest would give, so the
// step length of 0.02 s and the order of setup, step and check matter. The closing determinism
// test makes an Engine of its own for each run instead of sharing the fixture's, so that two runs
// can be compared exactly.
TEST_F(PhysicsTest, TheFrameLoopStepsPhysicsAtTheFixedRate) {
    world();
    const auto start = world().stepCount();
    engine_->RunFrame(0.05f);  // two steps, 0.01 s carried over
    EXPECT_EQ(world().stepCount() - start, 2u);
    // The carried 0.01 s and this 0.01 s add up to one full step of 0.02 s. If the remainder were
    // dropped between frames, this frame would step nothing and the count would stay at 2.
    engine_->RunFrame(0.01f);
    EXPECT_EQ(world().stepCount() - start, 3u);
    // At time scale zero the half second adds no simulated time; unscaled it would be worth 25
    // steps.
    engine_->SetTimeScale(0.f);
    engine_->RunFrame(0.5f);
    EXPECT_EQ(world().stepCount() - start, 3u);
}

TEST_F(PhysicsTest, FixedUpdateForcesActInTheSameStep) {
    // A component pushing in FixedUpdate sees its push integrated by the step that follows.
    struct Pusher : Component {
        // Set by the test right after AddComponent and before the first step, since FixedUpdate
        // uses it without a null check.
        Rigidbody* rb = nullptr;
        // Acceleration mode leaves the mass out, so 9.81 upwards cancels gravity for a box of any
        // mass.
        void FixedUpdate() override { rb->AddForce({0, 9.81f, 0}, ForceMode::Acceleration); }
    };
    GameObject* box = DynamicBox("Box", {0, 10, 0});
    box->AddComponent<Pusher>()->rb = box->GetComponent<Rigidbody>();
    // One second of hovering exposes a late push: a single step under gravity alone leaves 9.81 *
    // 0.02 = 0.196 m/s downwards, which drifts about 0.2 m over the 50 steps, far outside the 1e-3
    // tolerance.
    Steps(50);
    EXPECT_NEAR(box->transform().position().y, 10.f, 1e-3f);  // hovering
}

TEST_F(PhysicsTest, ASceneUnloadGivesTheNextSceneAFreshWorld) {
    GameObject* keeper = DynamicBox("Keeper", {0, 10, 0});
    DontDestroyOnLoad(keeper);
    GameObject* old = DynamicBox("Old", {5, 10, 0});
    Steps(5);
    btDiscreteDynamicsWorld* before = world().bulletWorld();
    const auto generation = world().generation();
    // The world is told of the unload directly and no scene is really loaded, so the test destroys
    // the old box itself.
    world().SceneUnloading(engine_->scenes().activeScene());
    DestroyImmediate(old);
    GameObject* fresh = DynamicBox("Fresh", {0, 10, 5});
    // Checked once a new body exists and the kept one has survived: together they account for one
    // new world, not one each.
    EXPECT_EQ(world().generation(), generation + 1);
    EXPECT_NE(world().bulletWorld(), before);
    const float y = keeper->transform().position().y;
    // Ten steps are 0.2 s, a fall of about 0.2 m even from rest, so the 0.1 m margin holds whether
    // or not the kept body brought its speed along.
    Steps(10);
    EXPECT_LT(keeper->transform().position().y, y - 0.1f);  // still simulated
    EXPECT_LT(fresh->transform().position().y, 10.f);
    RaycastHit hit;
    // Straight down at x = 0, z = 0 only the keeper is in the way, as the fresh box stands at z =
    // 5. A hit shows that queries, too, look in the new world.
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, 30.f, hit));
    EXPECT_EQ(hit.collider, keeper->GetComponent<Collider>());
}

TEST_F(PhysicsTest, InstantiatedCopiesKeepTheirPhysicsSettings) {
    NoGravity();
    GameObject* car = DynamicBox("Car", {0, 0, 0}, {2, 1, 4}, 1200.f, Layers::BodyAi);
    car->GetComponent<Rigidbody>()->SetDrag(0.3f);
    car->GetComponent<BoxCollider>()->material().bounciness = 0.5f;
    GameObject* door = CreateGameObject("Door", &car->transform());
    // The car's side is at x = 1 and the door spans 1.1 to 2.1, so the two start 0.1 apart.
    door->transform().SetLocalPosition({1.6f, 0, 0});
    door->AddComponent<BoxCollider>()->SetSize({1, 1, 0.1f});
    auto* hinge = door->AddComponent<HingeJoint>();
    hinge->SetConnectedBody(car->GetComponent<Rigidbody>());
    hinge->SetAxis({0, 1, 0});
    hinge->SetBreakForce(5000.f);

    // Placed 20 away so that the raycast below can meet only the copy.
    GameObject* copy = Instantiate(*car, glm::vec3(20, 0, 0), glm::quat(1, 0, 0, 0));
    ASSERT_NE(copy, nullptr);
    auto* rb = copy->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->mass(), 1200.f);
    EXPECT_FLOAT_EQ(rb->drag(), 0.3f);
    EXPECT_EQ(copy->layer, Layers::BodyAi);
    EXPECT_EQ(copy->GetComponent<BoxCollider>()->size(), glm::vec3(2, 1, 4));
    EXPECT_FLOAT_EQ(copy->GetComponent<BoxCollider>()->effectiveMaterial().bounciness, 0.5f);
    Transform* copyDoor = copy->transform().Find("Door");
    ASSERT_NE(copyDoor, nullptr);
    auto* copyHinge = copyDoor->gameObject().GetComponent<HingeJoint>();
    ASSERT_NE(copyHinge, nullptr);
    EXPECT_EQ(copyHinge->connectedBody(), rb);  // the copy's own car, not the original
    EXPECT_FLOAT_EQ(copyHinge->breakForce(), 5000.f);
    // Never set on the original, so the copy must show the default.
    EXPECT_EQ(copyHinge->breakTorque(), kInfinity);
    // The Bullet constraint is looked for only after stepping; the settings above are readable
    // straight after the copy.
    Steps(2);
    EXPECT_NE(copyHinge->bulletConstraint(), nullptr);
    RaycastHit hit;
    // With gravity off the copy is still at y = 0. The ray at x = 20 passes beside the copied
    // door, which begins at 21.1, and so must report the car's body.
    ASSERT_TRUE(Physics::Raycast({20, 5, 0}, {0, -1, 0}, 10.f, hit));
    EXPECT_EQ(hit.rigidbody, rb);
}

TEST_F(PhysicsTest, ContentFilesDescribePhysicsComponentsByName) {
    const Json j = Json::parse(R"({
        "name": "Car", "layer": "BodyAi", "position": [0, 3, 0],
        "components": [
            {"type": "Rigidbody", "mass": 900, "angularDrag": 0.2, "collisionDetectionMode": "Continuous"},
            {"type": "BoxCollider", "size": [2, 1, 4], "material": {"dynamicFriction": 0.3, "bounciness": 0.1}}
        ],
        "children": [
            {"name": "Door", "layer": "BodyAi", "position": [1.6, 0, 0],
             "components": [
                {"type": "CapsuleCollider", "radius": 0.2, "height": 1, "direction": 2, "isTrigger": true},
                {"type": "HingeJoint", "connectedBody": ".", "axis": [0, 1, 0], "useLimits": true,
                 "limits": {"min": 0, "max": 90}, "breakForce": 4000}
             ]}
        ]})");
    std::string error;
    // On failure the builder's message lands in error, which the assertion below prints.
    GameObject* car = BuildObject(j, "test", nullptr, &error);
    ASSERT_NE(car, nullptr) << error;
    EXPECT_EQ(car->layer, Layers::BodyAi);
    auto* rb = car->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->mass(), 900.f);
    EXPECT_FLOAT_EQ(rb->angularDrag(), 0.2f);
    EXPECT_EQ(rb->collisionDetectionMode(), CollisionDetectionMode::Continuous);
    EXPECT_FLOAT_EQ(car->GetComponent<BoxCollider>()->effectiveMaterial().dynamicFriction, 0.3f);
    GameObject& door = car->transform().GetChild(0)->gameObject();
    auto* capsule = door.GetComponent<CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_TRUE(capsule->isTrigger());
    EXPECT_EQ(capsule->direction(), 2);
    auto* hinge = door.GetComponent<HingeJoint>();
    ASSERT_NE(hinge, nullptr);
    // The "." in the door's hinge resolves to the body of its parent, the car.
    EXPECT_EQ(hinge->connectedBody(), rb);
    EXPECT_FLOAT_EQ(hinge->limits().max, 90.f);
    EXPECT_FLOAT_EQ(hinge->breakForce(), 4000.f);
    Steps(1);
    EXPECT_NE(hinge->bulletConstraint(), nullptr);
    // The capsule answers to the body on the door itself, although the car above it in the tree
    // has one as well.
    EXPECT_EQ(capsule->attachedRigidbody(), door.GetComponent<Rigidbody>());
}

TEST_F(PhysicsTest, LayerNamesAndMatrix) {
    EXPECT_EQ(Layers::NameToLayer("BodyPlayer"), Layers::BodyPlayer);
    EXPECT_EQ(Layers::NameToLayer("CollidesWithMapOnly"), Layers::CollidesWithMapOnly);
    EXPECT_EQ(Layers::NameToLayer("Ignore Raycast"), Layers::IgnoreRaycast);
    EXPECT_EQ(Layers::NameToLayer("Projectile"), 16);
    EXPECT_EQ(Layers::NameToLayer("ProjectileAi"), 17);
    // Unknown names give -1, which can't be mistaken for a layer; an index out of range gives an
    // empty name below.
    EXPECT_EQ(Layers::NameToLayer("Nope"), -1);
    EXPECT_EQ(Layers::NameToLayer(""), -1);
    EXPECT_EQ(Layers::LayerToName(Layers::Map), "Map");
    EXPECT_EQ(Layers::LayerToName(40), "");
    EXPECT_FALSE(Layers::Collides(Layers::Projectile, Layers::BodyPlayer));
    EXPECT_TRUE(Layers::Collides(Layers::Projectile, Layers::BodyAi));
    EXPECT_TRUE(Layers::Collides(Layers::ProjectileAi, Layers::BodyAi));  // it fires on cars alike
    EXPECT_TRUE(Layers::Collides(Layers::ProjectileAi, Layers::BodyPlayer));
    EXPECT_FALSE(Layers::Collides(Layers::Projectile, Layers::ProjectileAi));
    EXPECT_TRUE(Layers::Collides(Layers::BodyAi, Layers::BodyPlayer));

    // A matrix change reaches bodies already in the world.
    Floor();
    GameObject* box = DynamicBox("Box", {0, 0.5f, 0}, glm::vec3(1.f), 1.f, Layers::Debris);
    // Lets the box settle on the floor first, so the change has to undo a contact that already
    // exists.
    Steps(20);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
    Layers::SetCollision(Layers::Debris, Layers::Default, false);
    // Asked in the opposite order to the call above: one call must clear both directions.
    EXPECT_FALSE(Layers::Collides(Layers::Default, Layers::Debris));
    // One second of free fall is about 4.9 m, well past the -1 checked for; a box still held by
    // its old contact would stay at 0.5.
    Steps(50);
    EXPECT_LT(box->transform().position().y, -1.f);
}

}  // namespace
}  // namespace cy::test

namespace cy::test {
namespace {

// A pile-up: boxes dropped in a heap onto a floor, a ball rolled into them.
std::vector<glm::vec3> RunPileUp() {
    // Local to the call, so a second run can't inherit bodies, contacts or time from the first.
    Engine engine;
    GameObject* floor = CreateGameObject("Floor");
    // Half the floor's height down, which puts its top at y = 0.
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 12; ++i) {
        GameObject* b = CreateGameObject("B");
        // Small sideways offsets make the column topple into a heap. Box 5, for example, starts at
        // (0.6, 6.1, 0.2).
        b->transform().SetPosition({0.3f * static_cast<float>(i % 3), 0.6f + 1.1f * static_cast<float>(i), 0.2f * static_cast<float>(i % 2)});
        // Each box is tilted 0.3 rad further than the one before; angleAxis needs the axis at unit
        // length.
        b->transform().SetRotation(glm::angleAxis(0.3f * static_cast<float>(i), glm::normalize(glm::vec3(1, 2, 3))));
        b->AddComponent<BoxCollider>();
        b->AddComponent<Rigidbody>();
        boxes.push_back(b);
    }
    GameObject* ball = CreateGameObject("Ball");
    ball->transform().SetPosition({-8, 0.5f, 0});
    ball->AddComponent<SphereCollider>();
    ball->AddComponent<Rigidbody>()->SetVelocity({12, 0, 0});
    // Added last, because the test finds the ball with back().
    boxes.push_back(ball);
    // Each frame is exactly one step long, 4 s in all.
    for (int i = 0; i < 200; ++i) engine.RunFrame(0.02f);
    std::vector<glm::vec3> out;
    for (GameObject* b : boxes) out.push_back(b->transform().position());
    return out;
}

TEST(PhysicsDeterminism, SameSceneSameResults) {
    const std::vector<glm::vec3> a = RunPileUp();
    const std::vector<glm::vec3> b = RunPileUp();
    ASSERT_EQ(a.size(), b.size());
    // Compared without a tolerance: a result that hung on memory addresses or leftover state could
    // differ in the last bits, and a tolerance would hide it.
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "body " << i;
    EXPECT_GT(a.back().x, -8.f);  // the ball did roll
}

}  // namespace
}  // namespace cy::test
