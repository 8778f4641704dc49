// Compound bodies: which colliders a body owns, and how run-time changes (a new body on a
// child, destroyed bodies, re-parenting, resizing, deactivation) move colliders around.

#include "PhysicsFixture.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"

namespace cy::test {
namespace {

class CompoundTest : public PhysicsTest {
protected:
    // A car of two 1 m boxes: its own at the origin and a part 2 m to the right.
    void SetUp() override {
        NoGravity();
        car = DynamicBox("Car", {0, 0, 0}, glm::vec3(1.f), 100.f);
        carBody = car->GetComponent<Rigidbody>();
        part = CreateGameObject("Part", &car->transform());
        part->transform().SetLocalPosition({2, 0, 0});
        partBox = part->AddComponent<BoxCollider>();
        Steps(1);
    }
    GameObject* car = nullptr;
    Rigidbody* carBody = nullptr;
    GameObject* part = nullptr;
    BoxCollider* partBox = nullptr;
};

TEST_F(CompoundTest, ChildCollidersJoinTheBodyAbove) {
    EXPECT_EQ(partBox->attachedRigidbody(), carBody);
    // Equal volumes: the centre of mass sits halfway.
    EXPECT_NEAR(carBody->centerOfMass().x, 1.f, 1e-4f);
    EXPECT_NEAR(carBody->worldCenterOfMass().x, 1.f, 1e-4f);
    carBody->SetVelocity({0, 0, 3});
    Steps(10);
    EXPECT_NEAR(part->transform().position().z, car->transform().position().z, 1e-5f);
    EXPECT_GT(part->transform().position().z, 0.5f);
}

TEST_F(CompoundTest, AddingABodyToAChildSplitsItOffWithTheCarsMotion) {
    carBody->SetVelocity({5, 0, 0});
    carBody->SetAngularVelocity({0, 1, 0});
    Steps(1);
    const glm::vec3 expected = carBody->GetPointVelocity(part->transform().position());
    const glm::vec3 spin = carBody->angularVelocity();
    const glm::vec3 where = part->transform().position();
    auto* partBody = part->AddComponent<Rigidbody>();
    EXPECT_EQ(partBox->attachedRigidbody(), partBody);
    EXPECT_NEAR(glm::distance(partBody->velocity(), expected), 0.f, 1e-3f);
    EXPECT_NEAR(glm::length(partBody->angularVelocity() - spin), 0.f, 1e-5f);
    EXPECT_NEAR(glm::distance(part->transform().position(), where), 0.f, 1e-5f);
    // The car is its own box again, and moves on at its own centre's speed.
    EXPECT_NEAR(carBody->centerOfMass().x, 0.f, 1e-4f);
    EXPECT_NEAR(glm::distance(carBody->velocity(), carBody->GetPointVelocity(car->transform().position())), 0.f, 1e-4f);
    // Now they move apart freely.
    partBody->SetAngularVelocity(glm::vec3(0.f));
    partBody->SetVelocity({0, 10, 0});
    Steps(10);
    EXPECT_GT(part->transform().position().y - car->transform().position().y, 1.5f);
}

TEST_F(CompoundTest, DestroyingTheChildsBodyReturnsItsCollidersToTheCar) {
    auto* partBody = part->AddComponent<Rigidbody>();
    Steps(1);
    EXPECT_NEAR(carBody->centerOfMass().x, 0.f, 1e-4f);
    Destroy(partBody);
    Steps(2);
    EXPECT_EQ(partBox->attachedRigidbody(), carBody);
    EXPECT_NEAR(carBody->centerOfMass().x, 1.f, 1e-4f);
}

TEST_F(CompoundTest, DeactivatingAChildTakesItsColliderOut) {
    part->SetActive(false);
    EXPECT_NEAR(carBody->centerOfMass().x, 0.f, 1e-4f);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({2, 5, 0}, {0, -1, 0}, 10.f, hit));
    part->SetActive(true);
    EXPECT_NEAR(carBody->centerOfMass().x, 1.f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({2, 5, 0}, {0, -1, 0}, 10.f, hit));
    EXPECT_EQ(hit.collider, partBox);
    EXPECT_EQ(hit.rigidbody, carBody);
}

TEST_F(CompoundTest, ReparentingMovesCollidersBetweenStaticAndBody) {
    part->transform().SetParent(nullptr);
    Steps(1);
    EXPECT_EQ(partBox->attachedRigidbody(), nullptr);
    carBody->SetVelocity({0, 0, 2});
    Steps(10);
    EXPECT_NEAR(part->transform().position().z, 0.f, 1e-6f);  // static now: it stays
    part->transform().SetParent(&car->transform());
    Steps(1);
    EXPECT_EQ(partBox->attachedRigidbody(), carBody);
    const float z = part->transform().position().z;
    Steps(10);
    EXPECT_GT(part->transform().position().z, z + 0.3f);
}

TEST_F(CompoundTest, ResizingAColliderRebuildsTheBody) {
    world().SetGravity({0, -9.81f, 0});
    Floor();
    GameObject* crate = DynamicBox("Crate", {10, 0.5f, 0});
    Steps(30);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);
    crate->GetComponent<BoxCollider>()->SetSize(glm::vec3(3.f));
    Steps(60);
    EXPECT_NEAR(crate->transform().position().y, 1.5f, 0.03f);
    // Scaling the object scales its colliders too.
    crate->transform().SetLocalScale(glm::vec3(0.5f));
    Steps(60);
    EXPECT_NEAR(crate->transform().position().y, 0.75f, 0.03f);
}

TEST_F(CompoundTest, AnOwnMeshCopyChangedInPlaceReshapesOnlyItsCollider) {
    // Two bodies on one shared pyramid (hulled, cached per shared mesh) and one on a box mesh.
    auto pyramid = std::make_shared<CollisionMesh>();
    pyramid->vertices = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0}};
    auto box = std::make_shared<CollisionMesh>();
    for (float x : {-0.5f, 0.5f})
        for (float y : {-0.5f, 0.5f})
            for (float z : {-0.5f, 0.5f}) box->vertices.push_back({x, y, z});
    auto body = [&](const char* name, glm::vec3 at, std::shared_ptr<CollisionMesh> mesh) {
        GameObject* o = CreateGameObject(name);
        o->transform().SetPosition(at);
        auto* mc = o->AddComponent<MeshCollider>();
        mc->SetConvex(true);
        mc->SetSharedMesh(mesh);
        o->AddComponent<Rigidbody>()->SetIsKinematic(true);
        return mc;
    };
    MeshCollider* a = body("A", {0, 0, 10}, pyramid);
    MeshCollider* b = body("B", {5, 0, 10}, pyramid);
    MeshCollider* c = body("C", {10, 0, 10}, box);
    Steps(1);
    EXPECT_NEAR(a->bounds().max.y, 1.f, 0.05f);

    a->PrepareMutableMesh();
    EXPECT_FALSE(a->hasOwnCopy()) << "prepared, not yet used";
    CollisionMesh& own = a->MutableMesh();
    EXPECT_EQ(a->sharedMesh().get(), &own);
    EXPECT_EQ(own.vertices, pyramid->vertices);
    for (float top : {2.f, 3.f}) {
        own.vertices[4].y = top;
        a->MeshChanged();
        Steps(1);
        EXPECT_NEAR(a->bounds().max.y, top, 0.05f) << "each change reshapes the collider";
        EXPECT_EQ(a->sharedMesh().get(), &own) << "changed in place, not replaced";
    }
    EXPECT_NEAR(b->bounds().max.y, 1.f, 0.05f) << "the shared mesh and its other user are untouched";
    EXPECT_EQ(pyramid->vertices[4].y, 1.f);

    // A box-shaped mesh collides as its box: moved, the box moves; pulled out of shape, it
    // collides as its hull.
    CollisionMesh& cube = c->MutableMesh();
    for (glm::vec3& v : cube.vertices) v.x += 1.f;
    c->MeshChanged();
    Steps(1);
    EXPECT_NEAR(c->bounds().min.x, 10.5f, 0.05f);
    EXPECT_NEAR(c->bounds().max.x, 11.5f, 0.05f);
    cube.vertices[7] = {4.f, 0.5f, 0.5f};
    c->MeshChanged();
    Steps(1);
    EXPECT_NEAR(c->bounds().max.x, 14.f, 0.1f);  // plus the hull's margins

    a->SetSharedMesh(pyramid);
    EXPECT_FALSE(a->hasOwnCopy());
    Steps(1);
    EXPECT_NEAR(a->bounds().max.y, 1.f, 0.05f);
}

TEST_F(CompoundTest, AColliderWithoutAShapeTakesNoShareOfTheMass) {
    // The shapeless collider comes first in the compound: the mass frame must weigh the box
    // alone, exactly as a body of that box only.
    GameObject* holder = CreateGameObject("Holder");
    holder->transform().SetPosition({0, 0, 20});
    holder->AddComponent<MeshCollider>();  // no mesh: nothing to collide with
    GameObject* boxed = CreateGameObject("Boxed", &holder->transform());
    boxed->transform().SetLocalPosition({2, 0, 0});
    boxed->AddComponent<BoxCollider>();
    auto* rb = holder->AddComponent<Rigidbody>();
    rb->SetMass(100.f);
    GameObject* lone = DynamicBox("Lone", {0, 0, -20}, glm::vec3(1.f), 100.f);
    Steps(1);
    EXPECT_NEAR(rb->centerOfMass().x, 2.f, 1e-5f);
    const glm::vec3 expected = lone->GetComponent<Rigidbody>()->inertiaTensor();
    EXPECT_NEAR(rb->inertiaTensor().x, expected.x, 1e-3f);
    EXPECT_NEAR(rb->inertiaTensor().y, expected.y, 1e-3f);
    EXPECT_NEAR(rb->inertiaTensor().z, expected.z, 1e-3f);
    // Resized, the box alone still decides.
    boxed->GetComponent<BoxCollider>()->SetSize({1, 2, 1});
    EXPECT_NEAR(rb->centerOfMass().x, 2.f, 1e-5f);
    EXPECT_GT(rb->inertiaTensor().x, expected.x + 1.f);
}

TEST_F(CompoundTest, CustomCentreOfMass) {
    carBody->SetCenterOfMass({0.25f, 0, 0});
    EXPECT_NEAR(carBody->worldCenterOfMass().x, 0.25f, 1e-5f);
    carBody->ResetCenterOfMass();
    EXPECT_NEAR(carBody->worldCenterOfMass().x, 1.f, 1e-5f);
}

}  // namespace
}  // namespace cy::test
