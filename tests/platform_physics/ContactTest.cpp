// Contact-begin and trigger-enter reports: once per new pair, both sides, stable order,
// robust against handlers that destroy things.

#include <cmath>

#include "PhysicsFixture.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"

namespace cy::test {
namespace {

TEST_F(PhysicsTest, HeadOnBodiesBothReportContactBeginOnce) {
    NoGravity();
    GameObject* a = DynamicBox("A", {-2, 0, 0});
    GameObject* b = DynamicBox("B", {2, 0, 0});
    a->GetComponent<Rigidbody>()->SetVelocity({5, 0, 0});
    b->GetComponent<Rigidbody>()->SetVelocity({-5, 0, 0});
    auto* ra = a->AddComponent<Recorder>();
    auto* rbr = b->AddComponent<Recorder>();
    Steps(100);
    ASSERT_EQ(ra->collisions, 1);
    ASSERT_EQ(rbr->collisions, 1);
    EXPECT_EQ(ra->others[0], "B");
    EXPECT_EQ(rbr->others[0], "A");
    // Seen from A: the other is B, the normal points from B into A, and B came at A with
    // 10 m/s before the impact was resolved.
    const Collision& ca = ra->last;
    EXPECT_EQ(ca.gameObject, b);
    EXPECT_EQ(ca.rigidbody, b->GetComponent<Rigidbody>());
    EXPECT_EQ(ca.thisCollider, a->GetComponent<Collider>());
    ASSERT_GT(ca.contactCount(), 0);
    EXPECT_NEAR(ca.GetContact(0).normal.x, -1.f, 1e-3f);
    EXPECT_NEAR(ca.GetContact(0).point.x, 0.f, 0.15f);
    EXPECT_EQ(ca.GetContact(0).otherCollider, b->GetComponent<Collider>());
    EXPECT_NEAR(ca.relativeVelocity.x, -10.f, 1e-3f);
    EXPECT_LT(ca.impulse.x, 0.f);  // B pushed A back towards -x
    // Seen from B everything is mirrored.
    EXPECT_NEAR(rbr->last.GetContact(0).normal.x, 1.f, 1e-3f);
    EXPECT_NEAR(rbr->last.relativeVelocity.x, 10.f, 1e-3f);
}

TEST_F(PhysicsTest, RestingContactDoesNotRepeatButANewTouchDoes) {
    GameObject* floor = Floor();
    auto* rf = floor->AddComponent<Recorder>();
    GameObject* box = DynamicBox("Box", {0, 2, 0});
    auto* rb = box->AddComponent<Recorder>();
    Steps(150);
    EXPECT_EQ(rf->collisions, 1);
    EXPECT_EQ(rb->collisions, 1);
    EXPECT_EQ(rb->last.rigidbody, nullptr);  // the floor is static
    EXPECT_NEAR(rb->last.GetContact(0).normal.y, 1.f, 1e-3f);
    EXPECT_NEAR(rb->last.relativeVelocity.y, std::sqrt(2.f * 9.81f * 1.5f), 0.3f);  // impact speed after a 1.5 m fall
    box->transform().SetPosition({0, 2, 0});
    Steps(100);
    EXPECT_EQ(rf->collisions, 2);
    EXPECT_EQ(rb->collisions, 2);
}

TEST_F(PhysicsTest, TriggerReportsEachEnteringColliderOnce) {
    GameObject* zone = StaticBox("Zone", {0, 0, 0}, {6, 2, 6});
    zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
    auto* rz = zone->AddComponent<Recorder>();
    StaticBox("Wall", {0, 0, 2}, {1, 1, 1});  // static colliders inside do not count
    GameObject* s1 = DynamicSphere("S1", {-1.5f, 4, 0}, 0.4f);
    GameObject* s2 = DynamicSphere("S2", {1.5f, 6, 0}, 0.4f);
    auto* r1 = s1->AddComponent<Recorder>();
    auto* r2 = s2->AddComponent<Recorder>();
    Steps(100);
    EXPECT_EQ(rz->triggers, 2);
    ASSERT_EQ(rz->others.size(), 2u);
    EXPECT_EQ(rz->others[0], "S1");  // S1 arrives first
    EXPECT_EQ(rz->others[1], "S2");
    EXPECT_EQ(r1->triggers, 1);
    EXPECT_EQ(r2->triggers, 1);
    EXPECT_EQ(r1->others[0], "Zone");
    EXPECT_EQ(rz->collisions + r1->collisions + r2->collisions, 0);
    // Triggers push nothing: both fell straight through.
    EXPECT_LT(s1->transform().position().y, -5.f);
    EXPECT_LT(s2->transform().position().y, -5.f);
}

TEST_F(PhysicsTest, TriggerCarriedByABodyReportsWhatItEnters) {
    NoGravity();
    StaticBox("Post", {5, 0, 0}, {1, 1, 1});
    GameObject* car = DynamicBox("Car", {0, 0, 0});
    GameObject* sensor = CreateGameObject("Sensor", &car->transform());
    auto* s = sensor->AddComponent<SphereCollider>();
    s->SetRadius(1.5f);
    s->SetIsTrigger(true);
    auto* rcar = car->AddComponent<Recorder>();
    auto* rsensor = sensor->AddComponent<Recorder>();
    car->GetComponent<Rigidbody>()->SetVelocity({2, 0, 0});
    Steps(150);
    // The sensor meets the post (reported to the sensor and to the body's object) before the
    // car's box does, and never reports the car itself.
    EXPECT_EQ(rsensor->triggers, 1);
    EXPECT_EQ(rcar->triggers, 1);
    EXPECT_EQ(rsensor->others[0], "Post");
    EXPECT_EQ(rcar->collisions, 1);
    EXPECT_EQ(s->attachedRigidbody(), car->GetComponent<Rigidbody>());
}

TEST_F(PhysicsTest, CollidesWithMapOnlyMeetsTheFloorAndPassesThroughCars) {
    EXPECT_TRUE(Layers::Collides(Layers::CollidesWithMapOnly, Layers::Default));
    EXPECT_TRUE(Layers::Collides(Layers::CollidesWithMapOnly, Layers::Map));
    EXPECT_FALSE(Layers::Collides(Layers::CollidesWithMapOnly, Layers::BodyAi));
    EXPECT_FALSE(Layers::Collides(Layers::CollidesWithMapOnly, Layers::BodyPlayer));
    EXPECT_FALSE(Layers::Collides(Layers::CollidesWithMapOnly, Layers::CollidesWithMapOnly));
    EXPECT_FALSE(Layers::Collides(Layers::CollidesWithMapOnly, Layers::Water));

    Floor(Layers::Map);
    GameObject* car = DynamicBox("Car", {0, 0.5f, 0}, {2, 1, 4}, 1000.f, Layers::BodyAi);
    GameObject* part = DynamicBox("Part", {0, 3, 0}, {0.5f, 0.5f, 0.5f}, 10.f, Layers::CollidesWithMapOnly);
    auto* rcar = car->AddComponent<Recorder>();
    auto* rpart = part->AddComponent<Recorder>();
    Steps(150);
    EXPECT_NEAR(part->transform().position().y, 0.25f, 0.02f);  // on the floor, inside the car
    ASSERT_EQ(rpart->collisions, 1);
    EXPECT_EQ(rpart->others[0], "Floor");
    EXPECT_EQ(rcar->collisions, 1);  // the floor only
    EXPECT_NEAR(car->transform().position().y, 0.5f, 0.02f);
}

struct LeftAndRight {
    GameObject* left;
    GameObject* right;
};

/// One body at height `y` of two unit boxes 2 m apart, the right one on `rightLayer`.
LeftAndRight TwoBoxBody(float y, int rightLayer) {
    GameObject* body = CreateGameObject("Body");
    body->transform().SetPosition({0, y, 0});
    body->AddComponent<Rigidbody>();
    GameObject* left = CreateGameObject("Left", &body->transform());
    left->transform().SetLocalPosition({-1, 0, 0});
    left->AddComponent<BoxCollider>();
    GameObject* right = CreateGameObject("Right", &body->transform());
    right->transform().SetLocalPosition({1, 0, 0});
    right->layer = rightLayer;
    right->AddComponent<BoxCollider>();
    return {left, right};
}

TEST_F(PhysicsTest, ChildCollidersFollowTheirOwnLayerInsideABody) {
    // One body, two boxes: the one on "CollidesWithMapOnly" passes through a car-layer
    // ledge that stops the other.
    StaticBox("Ledge", {0, -0.5f, 0}, {10, 1, 10}, Layers::BodyPlayer);
    auto [left, right] = TwoBoxBody(2.f, Layers::CollidesWithMapOnly);
    auto* rl = left->AddComponent<Recorder>();
    auto* rr = right->AddComponent<Recorder>();
    Steps(100);
    EXPECT_EQ(rl->collisions, 1);
    EXPECT_EQ(rr->collisions, 0);
    // Held up on the left only, the body tips over to the right.
    EXPECT_LT(right->transform().position().y, left->transform().position().y - 0.5f);
}

TEST_F(PhysicsTest, AChildColliderSwitchedToAnotherLayerInPlayLetsGoFromTheNextStep) {
    // Resting level on a car-layer ledge on both boxes, then one box moves to a layer that
    // meets only the map: from then on that side passes through and the body tips over.
    StaticBox("Ledge", {0, -0.5f, 0}, {10, 1, 10}, Layers::BodyPlayer);
    auto [left, right] = TwoBoxBody(0.6f, Layers::Default);
    Steps(60);
    EXPECT_NEAR(right->transform().position().y, left->transform().position().y, 0.02f) << "resting level";
    right->layer = Layers::CollidesWithMapOnly;
    Steps(100);
    EXPECT_LT(right->transform().position().y, left->transform().position().y - 0.5f);
}

TEST_F(PhysicsTest, ALayerMatrixChangeInPlayReachesChildCollidersFromTheNextStep) {
    // The same resting body, and then the right box's layer stops meeting the ledge's: the
    // body as a whole still meets the ledge through its left box, so only the child pair
    // filter can let the right one go.
    StaticBox("Ledge", {0, -0.5f, 0}, {10, 1, 10}, Layers::BodyPlayer);
    auto [left, right] = TwoBoxBody(0.6f, Layers::Debris);
    Steps(60);
    EXPECT_NEAR(right->transform().position().y, left->transform().position().y, 0.02f) << "resting level";
    Layers::SetCollision(Layers::Debris, Layers::BodyPlayer, false);
    Steps(100);
    EXPECT_LT(right->transform().position().y, left->transform().position().y - 0.5f);
}

TEST_F(PhysicsTest, AChildColliderSwitchedAwayAndBackBeforeTheNextStepStaysOnItsLayer) {
    // A query in between makes the world take up the passing layer early; the collider is
    // back on its own before the step and keeps standing on the ledge.
    StaticBox("Ledge", {0, -0.5f, 0}, {10, 1, 10}, Layers::BodyPlayer);
    auto [left, right] = TwoBoxBody(0.6f, Layers::Default);
    Steps(60);
    right->layer = Layers::CollidesWithMapOnly;
    right->GetComponent<BoxCollider>()->SetSize(glm::vec3(1.f));
    (void)right->GetComponent<BoxCollider>()->attachedRigidbody()->centerOfMass();
    right->layer = Layers::Default;
    Steps(100);
    EXPECT_NEAR(right->transform().position().y, left->transform().position().y, 0.02f);
}

TEST_F(PhysicsTest, ChildCollidersFollowTheirOwnLayerAgainstAnotherBodysChildren) {
    // The same, with the ledge a kinematic body of two boxes: body against body, child
    // against child, each pair asks the layer matrix.
    GameObject* ledge = CreateGameObject("Ledge");
    ledge->layer = Layers::BodyPlayer;
    ledge->AddComponent<Rigidbody>()->SetIsKinematic(true);
    for (const float x : {-3.f, 3.f}) {
        GameObject* half = CreateGameObject("LedgeHalf", &ledge->transform());
        half->layer = Layers::BodyPlayer;
        half->transform().SetLocalPosition({x, -0.5f, 0});
        half->AddComponent<BoxCollider>()->SetSize({6, 1, 10});
    }
    auto [left, right] = TwoBoxBody(2.f, Layers::CollidesWithMapOnly);
    auto* rl = left->AddComponent<Recorder>();
    auto* rr = right->AddComponent<Recorder>();
    Steps(100);
    EXPECT_GE(rl->collisions, 1);
    EXPECT_EQ(rr->collisions, 0);
    EXPECT_LT(right->transform().position().y, left->transform().position().y - 0.5f);
}

TEST_F(PhysicsTest, ContactOnAChildColliderReachesTheChildAndTheBodyObject) {
    Floor();
    GameObject* car = CreateGameObject("Car");
    car->transform().SetPosition({0, 2, 0});
    car->AddComponent<Rigidbody>();
    GameObject* bumper = CreateGameObject("Bumper", &car->transform());
    auto* box = bumper->AddComponent<BoxCollider>();
    auto* rcar = car->AddComponent<Recorder>();
    auto* rbumper = bumper->AddComponent<Recorder>();
    Steps(100);
    EXPECT_EQ(rcar->collisions, 1);
    EXPECT_EQ(rbumper->collisions, 1);
    EXPECT_EQ(rcar->last.thisCollider, box);
    EXPECT_EQ(rcar->last.GetContact(0).thisCollider, box);
}

TEST_F(PhysicsTest, EachChildOfABodyReportsItsOwnContactOnATriangleMeshFloor) {
    auto quad = std::make_shared<CollisionMesh>();
    quad->vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    quad->indices = {0, 2, 1, 0, 3, 2};
    GameObject* ground = CreateGameObject("Ground");
    auto* groundMesh = ground->AddComponent<MeshCollider>();
    groundMesh->SetSharedMesh(quad);
    GameObject* body = CreateGameObject("Body");
    body->transform().SetPosition({0, 2, 0});
    body->AddComponent<Rigidbody>();
    std::vector<Recorder*> recorders;
    std::vector<BoxCollider*> boxes;
    for (float x : {-1.5f, 0.f, 1.5f}) {
        GameObject* child = CreateGameObject("Child", &body->transform());
        child->transform().SetLocalPosition({x, x == 0.f ? 0.5f : 0.f, 0});  // the middle one is higher
        boxes.push_back(child->AddComponent<BoxCollider>());
        recorders.push_back(child->AddComponent<Recorder>());
    }
    auto* rbody = body->AddComponent<Recorder>();
    Steps(100);
    EXPECT_NEAR(body->transform().position().y, 0.5f, 0.02f);
    EXPECT_EQ(recorders[0]->collisions, 1);
    EXPECT_EQ(recorders[1]->collisions, 0);
    EXPECT_EQ(recorders[2]->collisions, 1);
    EXPECT_EQ(recorders[0]->last.thisCollider, boxes[0]);
    EXPECT_EQ(recorders[2]->last.thisCollider, boxes[2]);
    EXPECT_EQ(recorders[0]->last.collider, groundMesh);
    EXPECT_EQ(rbody->collisions, 2);
}

TEST_F(PhysicsTest, ContactListenersHearBeginsAndOptionallyEveryStep) {
    Floor();
    auto* rb = DynamicBox("Box", {0, 1, 0})->GetComponent<Rigidbody>();
    int begins = 0, ongoing = 0, allBegins = 0;
    rb->AddContactListener([&](const Collision& c, bool began) {
        EXPECT_TRUE(began);
        EXPECT_EQ(c.gameObject->name, "Floor");
        ++begins;
    });
    const auto id = rb->AddContactListener(
        [&](const Collision&, bool began) {
            if (began)
                ++allBegins;
            else
                ++ongoing;
        },
        true);
    Steps(60);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(allBegins, 1);
    EXPECT_GT(ongoing, 30);
    rb->RemoveContactListener(id);
    const int before = ongoing;
    Steps(10);
    EXPECT_EQ(ongoing, before);
}

// Destroys the other side's object as soon as it is touched.
class Wrecker : public Component {
public:
    int hits = 0;
    void OnCollisionEnter(const Collision& c) override {
        ++hits;
        DestroyImmediate(c.gameObject);
    }
};

TEST_F(PhysicsTest, HandlersMayDestroyWhatOtherPendingReportsNamed) {
    Floor();
    int wrecks = 0;
    std::vector<Wrecker*> wreckers;
    for (int i = 0; i < 3; ++i) {
        GameObject* box = DynamicBox("Box" + std::to_string(i), {static_cast<float>(i) * 2.f, 0.6f, 0});
        wreckers.push_back(box->AddComponent<Wrecker>());
    }
    Steps(20);
    for (Wrecker* w : wreckers) wrecks += w->hits;
    EXPECT_EQ(wrecks, 1);  // the first destroyed the floor; the others' reports were dropped
    Steps(50);
    EXPECT_LT(wreckers[1]->transform().position().y, -1.f);  // nothing holds them up now
}

TEST_F(PhysicsTest, IgnoredPairsPassThroughEachOtherUntilReleased) {
    NoGravity();
    GameObject* shot = DynamicSphere("Shot", {0, 0, 0}, 0.2f);
    GameObject* gun = DynamicBox("Gun", {0, 0, 0.5f}, glm::vec3(1.f), 50.f);  // the shot starts inside it
    StaticBox("Wall", {0, 0, 6}, {4, 4, 1});
    auto* rs = shot->AddComponent<Recorder>();
    Physics::IgnoreCollision(*shot->GetComponent<Collider>(), *gun->GetComponent<Collider>());
    EXPECT_TRUE(Physics::GetIgnoreCollision(*gun->GetComponent<Collider>(), *shot->GetComponent<Collider>()));
    shot->GetComponent<Rigidbody>()->SetVelocity({0, 0, 10});
    Steps(60);
    ASSERT_EQ(rs->collisions, 1);
    EXPECT_EQ(rs->others[0], "Wall");
    EXPECT_NEAR(gun->transform().position().z, 0.5f, 1e-4f);  // never pushed by the shot
    Physics::IgnoreCollision(*shot->GetComponent<Collider>(), *gun->GetComponent<Collider>(), false);
    shot->transform().SetPosition({0, 0, 3});
    shot->GetComponent<Rigidbody>()->SetVelocity({0, 0, -10});
    Steps(30);
    EXPECT_EQ(rs->others.back(), "Gun");
}

TEST_F(PhysicsTest, AnIgnoredPairStaysIgnoredWhenItsCollidersAreRebuilt) {
    // Both shapes are built again after the pair was ignored (one inside the gun's body, one
    // of its own): the new shapes are still left out of each other's contacts.
    NoGravity();
    GameObject* shot = DynamicSphere("Shot", {0, 0, 0}, 0.2f);
    GameObject* gun = DynamicBox("Gun", {0, 0, 0.5f}, glm::vec3(1.f), 50.f);
    StaticBox("Wall", {0, 0, 6}, {4, 4, 1});
    auto* rs = shot->AddComponent<Recorder>();
    Physics::IgnoreCollision(*shot->GetComponent<Collider>(), *gun->GetComponent<Collider>());
    Steps(1);
    gun->GetComponent<BoxCollider>()->SetSize({1.2f, 1.2f, 1.2f});
    shot->GetComponent<SphereCollider>()->SetRadius(0.25f);
    shot->GetComponent<Rigidbody>()->SetVelocity({0, 0, 10});
    Steps(60);
    ASSERT_EQ(rs->collisions, 1);
    EXPECT_EQ(rs->others[0], "Wall");
    EXPECT_NEAR(gun->transform().position().z, 0.5f, 1e-4f);
}

TEST_F(PhysicsTest, DisabledColliderTakesNoPart) {
    Floor();
    GameObject* box = DynamicBox("Box", {0, 0.5f, 0});
    Steps(20);
    box->GetComponent<BoxCollider>()->SetEnabled(false);
    Steps(50);
    EXPECT_LT(box->transform().position().y, -2.f);
}

}  // namespace
}  // namespace cy::test
