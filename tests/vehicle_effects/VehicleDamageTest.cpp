// The mesh deformation component: impacts dent the listed drawn meshes, collider hulls and
// nodes in the car's frame; a repair relaxes them until the game clears the flag.

#include <cmath>
#include <memory>

#include "EffectsTestSupport.h"
#include "platform/core/Transform.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/vehicle/VehicleDamage.h"
#include "platform/vehicle/VehiclePhysics.h"

namespace cy::effectstest {
namespace {

// Runs the damage component on a small car built from a body mesh, a door mesh, an eight-point
// hull and one bare node. Tests feed it hand-made impacts, mostly through ProcessImpact directly
// and once through the vehicle's event. The returned impulse and the onDeformed callback are
// checked at once, while meshes, hull and node are read only after stepping. Dents are measured by
// comparing the drawn mesh with the source mesh it started from.
class VehicleDamageTest : public EffectsTest {
protected:
    GameObject* car = nullptr;
    VehicleDamage* damage = nullptr;
    MeshFilter* bodyMesh = nullptr;
    MeshFilter* looseMesh = nullptr;
    MeshCollider* hull = nullptr;
    Transform* node = nullptr;
    int dents = 0;
    glm::vec3 lastImpulse{0.f};

    void SetUp() override {
        EffectsTest::SetUp();
        car = CreateGameObject("Car");
        // The car stands away from the origin and is turned a quarter about Y, so its nose points
        // along world +X. Mixing up world and car coordinates would put the dents in the wrong
        // place and fail the tests.
        car->transform().SetPosition({10.f, 0.f, 0.f});
        car->transform().SetRotation(glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)));
        auto* rb = car->AddComponent<Rigidbody>();
        // Kinematic, so gravity and contacts don't move the car and any change in a node's world
        // position comes from the damage.
        rb->SetIsKinematic(true);
        car->AddComponent<VehiclePhysics>();
        GameObject* body = CreateGameObject("Body", &car->transform());
        // Raised by half its height, the body spans x ±1, y 0 to 1 and z ±2 in the car's frame,
        // the same box as the hull points below.
        body->transform().SetLocalPosition({0.f, 0.5f, 0.f});
        bodyMesh = body->AddComponent<MeshFilter>();
        bodyMesh->SetMesh("Cube(size=2x1x4)");
        GameObject* loose = CreateGameObject("Door", &car->transform());
        looseMesh = loose->AddComponent<MeshFilter>();
        looseMesh->SetMesh("Cube(size=0.1x0.8x1.2)");
        loose->transform().SetLocalPosition({1.05f, 0.5f, 0.f});
        GameObject* colliderObject = CreateGameObject("BodyCollider", &car->transform());
        hull = colliderObject->AddComponent<MeshCollider>();
        hull->SetConvex(true);
        auto points = std::make_shared<CollisionMesh>();
        // The nesting makes (1, 1, 2) the last point pushed; a later test reads that corner with
        // back().
        for (float x : {-1.f, 1.f})
            for (float y : {0.f, 1.f})
                for (float z : {-2.f, 2.f}) points->vertices.push_back({x, y, z});
        hull->SetSharedMesh(points);
        node = &CreateGameObject("Spoiler", &car->transform())->transform();
        node->SetLocalPosition({0.f, 1.1f, -1.9f});

        damage = car->AddComponent<VehicleDamage>();
        // The part lists are filled before the first step below; the first test checks the
        // resulting counts of 2, 1 and 1.
        damage->meshFilters = {Ref<MeshFilter>(bodyMesh), Ref<MeshFilter>(looseMesh)};
        damage->meshColliders = {Ref<MeshCollider>(hull)};
        damage->nodes = {Ref<Transform>(node)};
        damage->settings().minimumImpactVelocity = 2.f;
        damage->settings().damageRadius = 0.8f;
        damage->settings().nodeDamageRadius = 0.6f;
        damage->settings().maximumDisplacement = 0.3f;
        damage->settings().repairSpeed = 0.5f;
        damage->onDeformed().Subscribe([this](const ProcessedImpact&, const glm::vec3& impulse) {
            ++dents;
            lastImpulse = impulse;
        });
        Steps(1);
    }

    // Speed is derived from the velocity so the two can't disagree; the other fields keep their
    // defaults.
    static ProcessedImpact Impact(glm::vec3 localVelocity, glm::vec3 localPoint) {
        ProcessedImpact i;
        i.localVelocity = localVelocity;
        i.localPoint = localPoint;
        i.speed = glm::length(localVelocity);
        return i;
    }
    /// Largest distance of a body vertex from where it started, in the body's frame.
    float BodyDent() const {
        // The filter's sharedMesh() is what is drawn now and its mesh member is the undented
        // source. Vertices are paired by index, so both need the same count and order.
        const auto& now = bodyMesh->sharedMesh()->vertices;
        const auto& was = bodyMesh->mesh.get()->vertices;
        float most = 0.f;
        for (std::size_t i = 0; i < now.size(); ++i) most = std::max(most, glm::distance(now[i], was[i]));
        return most;
    }
};

TEST_F(VehicleDamageTest, AFrontImpactDentsTheNoseOfTheMeshAndTheHullInTheCarsFrame) {
    ASSERT_EQ(damage->DrawnMeshCount(), 2);
    ASSERT_EQ(damage->ColliderCount(), 1);
    ASSERT_EQ(damage->NodeCount(), 1);
    // Hit on the nose's top right corner (car frame), pushed backwards at 10 m/s.
    const glm::vec3 impulse = damage->ProcessImpact(Impact({0.f, 0.f, -10.f}, {1.f, 1.f, 2.f}));
    // -10 × 0.02 = -0.2, with the multiplier the fixture leaves unset counting as 1.
    EXPECT_NEAR(impulse.z, -0.2f, 1e-5f) << "velocity × multiplier × 0.02";
    EXPECT_EQ(dents, 1);
    Steps(1);
    ASSERT_TRUE(bodyMesh->hasOwnCopy());
    // The door reaches forward only to z = 0.6, 1.4 short of the hit at z = 2, against a radius of
    // 0.8.
    EXPECT_FALSE(looseMesh->hasOwnCopy()) << "the door is beyond the damage radius";
    const Mesh& dented = *bodyMesh->sharedMesh();
    const Mesh& original = *bodyMesh->mesh.get();
    for (std::size_t i = 0; i < dented.vertices.size(); ++i) {
        const glm::vec3 d = dented.vertices[i] - original.vertices[i];
        if (original.vertices[i].z < 0.f) {
            EXPECT_EQ(d, glm::vec3(0.f)) << "the tail is untouched";
        }
        // The bound is the fixture's maximumDisplacement, plus rounding slack.
        EXPECT_LE(glm::length(d), 0.3f + 1e-5f);
        EXPECT_LE(d.z, 1e-6f) << "pushed backwards only";
    }
    EXPECT_GT(BodyDent(), 0.05f);
    float hullMoved = 0.f;
    // Only front points that have left z = 2 count. Without the v.z > 0 test the tail at z = -2
    // would read as a shift of 4.
    for (const glm::vec3& v : hull->sharedMesh()->vertices)
        if (v.z < 2.f - 1e-4f && v.z > 0.f) hullMoved = std::max(hullMoved, 2.f - v.z);
    EXPECT_GT(hullMoved, 0.01f) << "the collider hull is dented too";
    EXPECT_TRUE(damage->IsDeformed());
}

TEST_F(VehicleDamageTest, LaterDentsRewriteTheSameCopiesOfTheMeshAndTheHull) {
    EXPECT_FALSE(bodyMesh->hasOwnCopy()) << "copies are made at set-up but drawn only once dented";
    EXPECT_FALSE(hull->hasOwnCopy());
    damage->ProcessImpact(Impact({0.f, 0.f, -10.f}, {1.f, 1.f, 2.f}));
    Steps(1);
    ASSERT_TRUE(bodyMesh->hasOwnCopy());
    ASSERT_TRUE(hull->hasOwnCopy());
    const Mesh* drawn = bodyMesh->sharedMesh();
    const std::shared_ptr<const CollisionMesh> hullMesh = hull->sharedMesh();  // held: its address stays its own
    const float firstDent = BodyDent();
    // Taken by value, because the second dent rewrites this same mesh and a reference would follow
    // it.
    const glm::vec3 corner = hullMesh->vertices.back();  // (1, 1, 2): the nose's top right

    Seconds(0.2f);  // past the hull's update interval
    damage->ProcessImpact(Impact({0.f, 0.f, -10.f}, {1.f, 1.f, 2.f}));
    Seconds(0.2f);
    EXPECT_EQ(bodyMesh->sharedMesh(), drawn);
    EXPECT_EQ(hull->sharedMesh(), hullMesh);
    EXPECT_GT(BodyDent(), firstDent + 0.05f);
    EXPECT_LT(hullMesh->vertices.back().z, corner.z - 0.05f) << "the hull took the second dent too";
}

TEST_F(VehicleDamageTest, SlowImpactsAndASwitchedOffComponentLeaveNoDent) {
    // 1.9 is just under the minimum of 2; the next impact is well above it, so there only the
    // disabled state can stop the dent.
    EXPECT_EQ(damage->ProcessImpact(Impact({0.f, 0.f, -1.9f}, {0.f, 0.5f, 2.f})), glm::vec3(0.f));
    damage->SetEnabled(false);
    EXPECT_EQ(damage->ProcessImpact(Impact({0.f, 0.f, -20.f}, {0.f, 0.5f, 2.f})), glm::vec3(0.f));
    Steps(1);
    EXPECT_EQ(dents, 0);
    EXPECT_FALSE(damage->IsDeformed());
    EXPECT_FALSE(bodyMesh->hasOwnCopy());
}

TEST_F(VehicleDamageTest, ANodeNearTheImpactMovesAndTurns) {
    const glm::vec3 before = node->position();
    const glm::quat turn = node->rotation();
    // The hit lands exactly on the node's own position, so it is well inside the node radius of
    // 0.6.
    damage->ProcessImpact(Impact({0.f, -10.f, 0.f}, {0.f, 1.1f, -1.9f}));
    Steps(1);
    EXPECT_GT(glm::distance(node->position(), before), 0.05f);
    // The absolute value is needed because q and -q are the same rotation. A dot below 0.99999
    // means a turn of more than about half a degree.
    EXPECT_LT(std::abs(glm::dot(node->rotation(), turn)), 0.99999f) << "and turns";
}

TEST_F(VehicleDamageTest, ARepairRelaxesTheDentsUntilTheFlagIsCleared) {
    damage->ProcessImpact(Impact({0.f, 0.f, -15.f}, {1.f, 1.f, 2.f}));
    Steps(1);
    const float dent = BodyDent();
    // The dent must be deep enough that the 0.1 relaxed next leaves a clear remainder.
    ASSERT_GT(dent, 0.2f);
    damage->StartRepair();
    EXPECT_TRUE(damage->repairing());
    Seconds(0.2f);  // 0.5 m/s
    // 0.5 × 0.2 s = 0.1 relaxed; the tolerance allows for whole steps.
    EXPECT_NEAR(BodyDent(), dent - 0.1f, 0.03f);
    damage->EndRepair();
    const float kept = BodyDent();
    Seconds(1.f);
    EXPECT_FLOAT_EQ(BodyDent(), kept) << "what has not relaxed keeps its dent";
    damage->StartRepair();
    // Two seconds at 0.5 could relax 1.0, far more than the 0.3 limit on a dent, so nothing should
    // remain.
    Seconds(2.f);
    EXPECT_FALSE(damage->IsDeformed());
    EXPECT_LT(BodyDent(), 1e-5f);
}

TEST_F(VehicleDamageTest, APartThatLeftTheCarIsNoLongerWritten) {
    looseMesh->transform().SetParent(nullptr, true);  // fell off
    // Aimed at the centre of the door's old place. Its corners were about 0.72 from there, inside
    // the radius of 0.8, so an attached door would have been in reach.
    damage->ProcessImpact(Impact({-10.f, 0.f, 0.f}, {1.05f, 0.5f, 0.f}));
    Steps(1);
    EXPECT_FALSE(looseMesh->hasOwnCopy());
}

TEST_F(VehicleDamageTest, TheVehiclesProcessedImpactsReachTheComponent) {
    // The vehicle reports processed impacts through its event; the component hangs on it.
    VehiclePhysics* vehicle = car->GetComponent<VehiclePhysics>();
    // Raising the event by hand needs no real collision. A count of exactly one also shows the
    // impact isn't handled twice, and -8 × 0.02 gives the -0.16.
    vehicle->onImpact.Dispatch(Impact({0.f, 0.f, -8.f}, {0.f, 0.5f, 2.f}));
    EXPECT_EQ(dents, 1);
    EXPECT_NEAR(lastImpulse.z, -0.16f, 1e-5f);
}

}  // namespace
}  // namespace cy::effectstest
