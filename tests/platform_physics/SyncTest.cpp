// Keeping Bullet in step with the scene: colliders and bodies switched off and on again,
// moves made from above after steps in which nothing moved, several parts leaving one body
// between two steps, changes to things destroyed before the world applied them, and mesh
// colliders whose mesh is swapped or changed.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "PhysicsFixture.h"
#include "platform/physics/MeshCollider.h"

namespace cy::test {
namespace {

std::shared_ptr<CollisionMesh> Cube(float size, glm::vec3 centre = glm::vec3(0.f)) {
    auto mesh = std::make_shared<CollisionMesh>();
    for (float x : {-0.5f, 0.5f})
        for (float y : {-0.5f, 0.5f})
            for (float z : {-0.5f, 0.5f}) mesh->vertices.push_back(centre + size * glm::vec3(x, y, z));
    return mesh;
}

class SyncTest : public PhysicsTest {
protected:
    void SetUp() override { NoGravity(); }
};

TEST_F(SyncTest, CollidersAndBodiesSwitchedOffAndOnAgainFollowTheirTransforms) {
    // Switched back on out of the order they joined in, each is still looked after every step.
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 4; ++i) boxes.push_back(DynamicBox("Box" + std::to_string(i), {3.f * i, 0, 0}));
    GameObject* wall = StaticBox("Wall", {0, 0, 20}, {2, 2, 2});
    Steps(1);
    for (GameObject* o : {boxes[1], boxes[2], wall}) o->SetActive(false);
    Steps(2);
    for (GameObject* o : {wall, boxes[2], boxes[1]}) o->SetActive(true);
    Steps(1);
    for (int i = 0; i < 4; ++i) {
        boxes[i]->transform().SetPosition({3.f * i, 10, 0});
        boxes[i]->GetComponent<Rigidbody>()->SetVelocity({0, 0, 1});
    }
    wall->transform().SetPosition({0, 5, 20});
    Steps(10);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const glm::vec3 p = boxes[i]->transform().position();
        EXPECT_NEAR(p.y, 10.f, 1e-4f) << "teleported by its transform";
        EXPECT_NEAR(p.z, 0.2f, 1e-3f) << "and simulated since";
        EXPECT_NEAR(boxes[i]->GetComponent<BoxCollider>()->bounds().center().y, 10.f, 1e-3f);
    }
    EXPECT_NEAR(wall->GetComponent<BoxCollider>()->bounds().center().y, 5.f, 1e-4f);
    // The wall is in the world where it now stands: a box sent at it stops there.
    boxes[0]->transform().SetPosition({0, 5, 16});
    boxes[0]->GetComponent<Rigidbody>()->SetVelocity({0, 0, 5});
    auto* rec = boxes[0]->AddComponent<Recorder>();
    Steps(60);
    EXPECT_EQ(rec->collisions, 1);
    EXPECT_LT(boxes[0]->transform().position().z, 18.6f);
}

TEST_F(SyncTest, MovesMadeFromAboveAfterQuietStepsReachTheWorld) {
    // A static wall and a body hang below plain objects; a static crate is to become a part
    // of a truck. Each move comes alone, after steps in which nothing moved.
    GameObject* yard = CreateGameObject("Yard");
    GameObject* wall = StaticBox("Wall", {0, 0, 0}, {1, 1, 1});
    wall->transform().SetParent(&yard->transform());
    GameObject* holder = CreateGameObject("Holder");
    GameObject* car = DynamicBox("Car", {10, 0, 0});
    car->transform().SetParent(&holder->transform());
    GameObject* truck = DynamicBox("Truck", {20, 0, 0});
    GameObject* crate = StaticBox("Crate", {30, 0, 0}, {1, 1, 1});
    struct Move {
        const char* what;
        std::function<void()> move;
        std::function<float()> seen;
        float expected;
    };
    const std::vector<Move> moves = {
        {"static, by its parent", [&] { yard->transform().SetPosition({0, 0, 5}); },
         [&] { return wall->GetComponent<BoxCollider>()->bounds().center().z; }, 5.f},
        {"body, by its parent", [&] { holder->transform().SetPosition({0, 3, 0}); },
         [&] { return car->GetComponent<Rigidbody>()->position().y; }, 3.f},
        {"static, re-parented under a body", [&] { crate->transform().SetParent(&truck->transform()); },
         [&] { return crate->GetComponent<BoxCollider>()->attachedRigidbody() == truck->GetComponent<Rigidbody>() ? 1.f : 0.f; },
         1.f},
        {"part, within its body", [&] { crate->transform().SetLocalPosition({2, 0, 0}); },
         [&] { return crate->GetComponent<BoxCollider>()->bounds().center().x; }, 22.f},
    };
    for (const Move& m : moves) {
        Steps(10);
        m.move();
        Steps(1);
        EXPECT_NEAR(m.seen(), m.expected, 1e-3f) << m.what;
    }
}

TEST_F(SyncTest, PartsLeavingABodyBetweenStepsEachTakeItsMotionAndTheBodyKeepsTheRest) {
    // A 1 m car box at the origin with three 1 m parts at x = 2, 4 and 6.
    GameObject* car = DynamicBox("Car", {0, 0, 0}, glm::vec3(1.f), 100.f);
    auto* carBody = car->GetComponent<Rigidbody>();
    std::vector<GameObject*> parts;
    for (int i = 1; i <= 3; ++i) {
        GameObject* p = CreateGameObject("Part" + std::to_string(i), &car->transform());
        p->transform().SetLocalPosition({2.f * i, 0, 0});
        p->AddComponent<BoxCollider>();
        parts.push_back(p);
    }
    Steps(1);
    EXPECT_NEAR(carBody->centerOfMass().x, 3.f, 1e-4f);
    carBody->SetVelocity({0, 0, 2});
    carBody->SetAngularVelocity({0, 0.5f, 0});
    Steps(1);
    std::vector<glm::vec3> expected;
    for (GameObject* p : parts) expected.push_back(carBody->GetPointVelocity(p->transform().position()));
    const glm::vec3 carOrigin = car->transform().position();

    // Two parts leave in the same frame, the car is asked about in between.
    auto* first = parts[0]->AddComponent<Rigidbody>();
    EXPECT_NEAR(glm::distance(carBody->worldCenterOfMass(), carOrigin + car->transform().rotation() *
                                                                             glm::vec3(10.f / 3.f, 0, 0)),
                0.f, 1e-3f)
        << "the car without its first part";
    auto* second = parts[1]->AddComponent<Rigidbody>();
    EXPECT_NEAR(glm::distance(first->velocity(), expected[0]), 0.f, 1e-3f);
    EXPECT_NEAR(glm::distance(second->velocity(), expected[1]), 0.f, 1e-3f);
    EXPECT_EQ(parts[2]->GetComponent<BoxCollider>()->attachedRigidbody(), carBody);
    EXPECT_NEAR(carBody->centerOfMass().x, 3.f, 1e-4f) << "the car box and the last part";
    EXPECT_NEAR(glm::distance(carBody->velocity(), carBody->GetPointVelocity(carBody->worldCenterOfMass())), 0.f,
                1e-4f);
    EXPECT_NEAR(glm::distance(carBody->GetPointVelocity(parts[2]->transform().position()), expected[2]), 0.f, 1e-3f)
        << "the car's motion is unchanged by losing parts";
    // Each new body is its own box: its centre moves on in a straight line.
    const glm::vec3 firstCentre = first->worldCenterOfMass();
    EXPECT_NEAR(glm::distance(firstCentre, parts[0]->transform().position()), 0.f, 1e-4f);
    Steps(5);
    EXPECT_NEAR(glm::distance(first->worldCenterOfMass(), firstCentre + expected[0] * 0.1f), 0.f, 1e-3f);
}

TEST_F(SyncTest, ReadingABodyBringsItsBulletBodyFullyUpToDate) {
    // The vehicle kit reads the Bullet body's filter right after asking for the body's pose.
    GameObject* car = DynamicBox("Car", {0, 0, 0}, glm::vec3(1.f), 10.f, Layers::BodyAi);
    auto* rb = car->GetComponent<Rigidbody>();
    Steps(1);
    const btBroadphaseProxy* proxy = rb->bulletBody()->getBroadphaseHandle();
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(rb->bulletBody()->getBroadphaseHandle()->m_collisionFilterMask, 0);
    rb->SetDetectCollisions(false);
    (void)rb->position();
    EXPECT_EQ(rb->bulletBody()->getBroadphaseHandle()->m_collisionFilterMask, 0);
    rb->SetDetectCollisions(true);
    Steps(1);
    Layers::SetCollision(Layers::BodyAi, Layers::Default, !Layers::Collides(Layers::BodyAi, Layers::Default));
    (void)rb->position();
    EXPECT_EQ(static_cast<std::uint32_t>(rb->bulletBody()->getBroadphaseHandle()->m_collisionFilterMask),
              Layers::CollisionMask(Layers::BodyAi));
}

TEST_F(SyncTest, ChangesToThingsDestroyedBeforeTheNextStepLeaveNothingBehind) {
    Floor();
    GameObject* a = DynamicBox("A", {0, 3, 0});
    GameObject* b = DynamicBox("B", {3, 3, 0});
    GameObject* ramp = StaticBox("Ramp", {6, 0.5f, 0}, {1, 1, 1});
    GameObject* c = DynamicBox("C", {-3, 3, 0});
    Steps(1);
    // Each gets a change the world applies at its next flush, then goes at once.
    a->GetComponent<BoxCollider>()->SetSize(glm::vec3(2.f));
    b->GetComponent<Rigidbody>()->SetCenterOfMass({0.2f, 0, 0});
    ramp->GetComponent<BoxCollider>()->SetSize({2, 2, 2});
    GameObject* late = DynamicBox("Late", {9, 3, 0});  // joined and gone before any step
    DestroyImmediate(a);
    DestroyImmediate(b);
    DestroyImmediate(ramp);
    DestroyImmediate(late);
    world().SetGravity({0, -9.81f, 0});
    Steps(60);
    EXPECT_NEAR(c->transform().position().y, 0.5f, 0.02f) << "the world goes on with what is left";
}

TEST_F(SyncTest, MeshCollidersFollowASwappedOrChangedMesh) {
    // A 1 m car box at the origin and a mesh part 2 m to the right; a mesh shares the body's
    // mass by half its bounding box.
    GameObject* car = DynamicBox("Car", {0, 0, 0}, glm::vec3(1.f), 10.f);
    auto* carBody = car->GetComponent<Rigidbody>();
    GameObject* part = CreateGameObject("Part", &car->transform());
    part->transform().SetLocalPosition({2, 0, 0});
    auto* mesh = part->AddComponent<MeshCollider>();
    mesh->SetConvex(true);
    mesh->SetSharedMesh(Cube(1.f));
    Steps(1);
    EXPECT_NEAR(carBody->centerOfMass().x, 2.f * 0.5f / 1.5f, 1e-4f);
    mesh->SetSharedMesh(Cube(2.f, {1, 0, 0}));  // volume 4, shifted 1 m further out
    Steps(1);
    EXPECT_NEAR(carBody->centerOfMass().x, 3.f * 4.f / 5.f, 1e-4f);
    EXPECT_NEAR(mesh->bounds().center().x, 3.f, 1e-3f);
    CollisionMesh& own = mesh->MutableMesh();
    for (glm::vec3& v : own.vertices) v = (v - glm::vec3(1, 0, 0)) * 0.5f;  // back to the 1 m cube
    mesh->MeshChanged();
    Steps(1);
    EXPECT_NEAR(carBody->centerOfMass().x, 2.f * 0.5f / 1.5f, 1e-4f);
    EXPECT_NEAR(mesh->bounds().center().x, 2.f, 1e-3f);
}

TEST_F(SyncTest, AChangedOwnMeshCollidesAsTheSameHullAsThatMeshShared) {
    // A pyramid pulled out of shape, on an own copy and, for comparison, as a shared mesh;
    // at scale 1 and scaled up.
    auto pyramid = std::make_shared<CollisionMesh>();
    pyramid->vertices = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0}};
    for (float scale : {1.f, 2.f}) {
        SCOPED_TRACE(scale);
        auto make = [&](const char* name, float z) {
            GameObject* o = CreateGameObject(name);
            o->transform().SetPosition({0, 0, z});
            o->transform().SetLocalScale(glm::vec3(scale));
            auto* mc = o->AddComponent<MeshCollider>();
            mc->SetConvex(true);
            mc->SetSharedMesh(pyramid);
            o->AddComponent<Rigidbody>()->SetIsKinematic(true);
            return mc;
        };
        MeshCollider* dented = make("Dented", 10.f * scale);
        MeshCollider* fresh = make("Fresh", 20.f * scale);
        Steps(1);
        CollisionMesh& own = dented->MutableMesh();
        own.vertices[4] = {0.3f, 1.4f, -0.2f};
        own.vertices[1].x = 0.7f;
        dented->MeshChanged();
        auto copy = std::make_shared<CollisionMesh>(own);
        fresh->SetSharedMesh(copy);
        Steps(1);
        const Bounds d = dented->bounds();
        const Bounds f = fresh->bounds();
        const glm::vec3 apart(0, 0, 10.f * scale);
        EXPECT_NEAR(glm::distance(d.min + apart, f.min), 0.f, 1e-5f);
        EXPECT_NEAR(glm::distance(d.max + apart, f.max), 0.f, 1e-5f);
        EXPECT_NEAR(d.max.y, 1.4f * scale, 0.1f);  // plus the margins
        EXPECT_NEAR(d.max.x, 0.7f * scale, 0.1f);
    }
}

TEST_F(SyncTest, AnOwnMeshRefittedAfterABiggerHullCollidesAsItsOwnHull) {
    // Hulls are worked out one after another: a ball of many corners refitted down to a small
    // pyramid must keep nothing of the ball (compared with a fresh collider sharing the same
    // pyramid).
    auto ball = std::make_shared<CollisionMesh>();
    for (int i = 0; i < 96; ++i) {
        const float y = 1.f - 2.f * (static_cast<float>(i) + 0.5f) / 96.f;
        const float r = std::sqrt(1.f - y * y), a = 2.4f * static_cast<float>(i);
        ball->vertices.push_back(3.f * glm::vec3(r * std::cos(a), y, r * std::sin(a)));
    }
    const std::vector<glm::vec3> pyramid = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f},
                                            {0.2f, 1.3f, 0.1f}};
    auto make = [&](const char* name, float z, std::shared_ptr<const CollisionMesh> mesh) {
        GameObject* o = CreateGameObject(name);
        o->transform().SetPosition({0, 0, z});
        auto* mc = o->AddComponent<MeshCollider>();
        mc->SetConvex(true);
        mc->SetSharedMesh(std::move(mesh));
        o->AddComponent<Rigidbody>()->SetIsKinematic(true);
        return mc;
    };
    MeshCollider* dented = make("Dented", 0.f, ball);
    CollisionMesh& own = dented->MutableMesh();
    own.vertices[0].y += 0.5f;  // a dent: the ball's own hull is worked out
    dented->MeshChanged();
    Steps(1);
    EXPECT_GT(dented->bounds().max.y, 2.9f);
    own.vertices = pyramid;
    dented->MeshChanged();
    MeshCollider* fresh = make("Fresh", 10.f, std::make_shared<CollisionMesh>(CollisionMesh{pyramid, {}}));
    Steps(1);
    const Bounds d = dented->bounds();
    const Bounds f = fresh->bounds();
    const glm::vec3 apart(0, 0, 10.f);
    EXPECT_NEAR(glm::distance(d.min + apart, f.min), 0.f, 1e-5f);
    EXPECT_NEAR(glm::distance(d.max + apart, f.max), 0.f, 1e-5f);
    EXPECT_NEAR(d.max.y, 1.3f, 0.1f);  // plus the margins
}

}  // namespace
}  // namespace cy::test
