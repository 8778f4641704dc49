// Explosion force: reach, fall-off with distance, direction and the upward modifier.

#include "PhysicsFixture.h"

namespace cy::test {
namespace {

TEST_F(PhysicsTest, ExplosionPushesBodiesInsideItsRadiusOnlyAndCloserOnesHarder) {
    NoGravity();
    std::vector<Rigidbody*> bodies;
    for (float x : {2.f, 4.f, 8.f}) bodies.push_back(DynamicBox("B", {x, 0, 0})->GetComponent<Rigidbody>());
    Steps(1);
    for (Rigidbody* rb : bodies) rb->AddExplosionForce(100.f, {0, 0, 0}, 6.f, 0.f, ForceMode::Impulse);
    // Nearest points are 1.5 m and 3.5 m away: 100·(1 − d/6) N·s on 1 kg.
    EXPECT_NEAR(bodies[0]->velocity().x, 100.f * (1.f - 1.5f / 6.f), 1e-3f);
    EXPECT_NEAR(bodies[1]->velocity().x, 100.f * (1.f - 3.5f / 6.f), 1e-3f);
    EXPECT_EQ(bodies[2]->velocity(), glm::vec3(0.f));
    EXPECT_NEAR(bodies[0]->velocity().y, 0.f, 1e-4f);
    // Pushed at its near face's centre, straight out from the blast: no spin.
    EXPECT_NEAR(glm::length(bodies[0]->angularVelocity()), 0.f, 1e-4f);
}

TEST_F(PhysicsTest, UpwardModifierLiftsAndOffCentreBlastsSpin) {
    NoGravity();
    auto* rb = DynamicBox("B", {3, 0, 0})->GetComponent<Rigidbody>();
    Steps(1);
    rb->AddExplosionForce(50.f, {0, 0, 0}, 10.f, 2.f, ForceMode::Impulse);
    // Direction from (0,-2,0) to the nearest point (2.5,0,0).
    const glm::vec3 v = rb->velocity();
    EXPECT_GT(v.y, 0.f);
    EXPECT_NEAR(v.y / v.x, 2.f / 2.5f, 1e-3f);
    EXPECT_NEAR(glm::length(v), 50.f * (1.f - 2.5f / 10.f), 1e-3f);
    EXPECT_GT(glm::length(rb->angularVelocity()), 0.f);  // the push misses the centre of mass
}

TEST_F(PhysicsTest, ExplosionForceModeActsOverOneStepAndRadiusZeroReachesEverything) {
    NoGravity();
    auto* near = DynamicBox("Near", {0, 0, 2}, glm::vec3(1.f), 2.f)->GetComponent<Rigidbody>();
    auto* far = DynamicBox("Far", {0, 0, 500}, glm::vec3(1.f), 2.f)->GetComponent<Rigidbody>();
    Steps(1);
    near->AddExplosionForce(1000.f, {0, 0, 0}, 3.f);  // Force: 1000·(1 − 1.5/3) N for one step
    far->AddExplosionForce(1000.f, {0, 0, 0}, 0.f, 0.f, ForceMode::VelocityChange);
    EXPECT_EQ(near->velocity(), glm::vec3(0.f));
    Steps(1);
    EXPECT_NEAR(near->velocity().z, 500.f * 0.02f / 2.f, 1e-3f);
    EXPECT_NEAR(far->velocity().z, 1000.f, 1e-2f);
}

TEST_F(PhysicsTest, BlastInsideABodyAndOnKinematicBodies) {
    NoGravity();
    auto* rb = DynamicBox("B", {0, 0, 0})->GetComponent<Rigidbody>();
    auto* k = DynamicBox("K", {3, 0, 0})->GetComponent<Rigidbody>();
    k->SetIsKinematic(true);
    Steps(1);
    // From its own centre: full strength, pushed up (the lowered centre lies below it).
    rb->AddExplosionForce(10.f, {0, 0, 0}, 5.f, 1.f, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().y, 10.f, 1e-3f);
    k->AddExplosionForce(1000.f, {2, 0, 0}, 5.f, 0.f, ForceMode::Impulse);
    Steps(1);
    EXPECT_NEAR(k->transform().position().x, 3.f, 1e-6f);
}

}  // namespace
}  // namespace cy::test
