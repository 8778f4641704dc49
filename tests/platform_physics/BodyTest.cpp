// Rigid bodies: falling and resting, force modes, drag, kinematic moves, teleports, sleep.

#include <cmath>

#include "PhysicsFixture.h"

namespace cy::test {
namespace {

// Runs small scenes through the physics step and compares the outcome with hand-worked mechanics.
// The tests put bodies in place, act on them through Rigidbody or the transform, advance with
// Steps and read back position and velocity. One step is 0.02 s, so 50 steps make a second, and
// the expected numbers rest on that. Tests that look at forces or speeds alone mostly switch
// gravity off first, so that nothing else changes the velocity.
TEST_F(PhysicsTest, FallingBoxComesToRestOnStaticFloor) {
    Floor();
    GameObject* box = DynamicBox("Box", {0, 3, 0});
    // Three seconds. The 2.5 m drop takes about 0.71 s, which leaves the rest for settling.
    Steps(150);
    auto* rb = box->GetComponent<Rigidbody>();
    // The box rests with its centre half an edge above the floor.
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(box->transform().position().x, 0.f, 1e-3f);
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    // q and -q are the same rotation, hence the absolute value. A dot product of 0.9999 allows a
    // tilt of about 1.6 degrees.
    EXPECT_GT(std::abs(glm::dot(box->transform().rotation(), glm::quat(1, 0, 0, 0))), 0.9999f);
    // The transform is what the body says.
    EXPECT_NEAR(glm::distance(rb->position(), box->transform().position()), 0.f, 1e-5f);
}

TEST_F(PhysicsTest, FreeFallFollowsGravity) {
    GameObject* box = DynamicBox("Box", {0, 100, 0});
    box->GetComponent<Rigidbody>()->SetAngularDrag(0.f);
    Steps(50);  // 1 s
    EXPECT_NEAR(box->GetComponent<Rigidbody>()->velocity().y, -9.81f, 1e-3f);
    // Velocity is updated before position, so n steps fall g·dt²·n(n+1)/2 = 9.81 × 0.0004 × 1275 =
    // 5.00 m instead of 4.905. The tolerance covers that 0.1 m.
    EXPECT_NEAR(box->transform().position().y, 100.f - 0.5f * 9.81f, 0.15f);  // semi-implicit Euler
}

// One row of the force table: what is applied, as a force or as a torque, and the change in speed
// it must cause.
struct ForceCase {
    ForceMode mode;
    bool angular;
    glm::vec3 input;
    float expectedChange;  // along +x (m/s or rad/s) after one step
};

class ForceModeTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, GivesTheExpectedVelocityChange) {
    NoGravity();
    // Sphere: mass 2, radius 0.5, inertia 0.4·m·r² = 0.2 kg·m².
    GameObject* ball = DynamicSphere("Ball", {0, 0, 0}, 0.5f, 2.f);
    auto* rb = ball->GetComponent<Rigidbody>();
    // Angular drag would take a little off the spin within the measured step and spoil the torque
    // cases.
    rb->SetAngularDrag(0.f);
    Steps(1);
    const ForceCase c = GetParam();
    if (c.angular)
        rb->AddTorque(c.input, c.mode);
    else
        rb->AddForce(c.input, c.mode);
    // Exactly one step, because Force and Acceleration act for as long as time passes: two steps
    // would double their change.
    Steps(1);
    const glm::vec3 v = c.angular ? rb->angularVelocity() : rb->velocity();
    EXPECT_NEAR(v.x, c.expectedChange, 1e-4f);
    EXPECT_NEAR(v.y, 0.f, 1e-6f);
    EXPECT_NEAR(v.z, 0.f, 1e-6f);
}

// Force and Acceleration are multiplied by the 0.02 s step, Impulse and VelocityChange are not.
// Force and Impulse are divided by mass or inertia, the other two are not. So 10 N on 2 kg gives
// 0.1 m/s, while an impulse of 10 gives 5 m/s.
INSTANTIATE_TEST_SUITE_P(
    Modes, ForceModeTest,
    ::testing::Values(ForceCase{ForceMode::Force, false, {10, 0, 0}, 10.f * 0.02f / 2.f},
                      ForceCase{ForceMode::Acceleration, false, {10, 0, 0}, 10.f * 0.02f},
                      ForceCase{ForceMode::Impulse, false, {10, 0, 0}, 10.f / 2.f},
                      ForceCase{ForceMode::VelocityChange, false, {10, 0, 0}, 10.f},
                      ForceCase{ForceMode::Force, true, {1, 0, 0}, 1.f * 0.02f / 0.2f},
                      ForceCase{ForceMode::Acceleration, true, {5, 0, 0}, 5.f * 0.02f},
                      ForceCase{ForceMode::Impulse, true, {0.2f, 0, 0}, 0.2f / 0.2f},
                      ForceCase{ForceMode::VelocityChange, true, {2, 0, 0}, 2.f}));

TEST_F(PhysicsTest, ImpulsesChangeVelocityAtOnceForcesAtTheStep) {
    NoGravity();
    auto* rb = DynamicBox("Box", {0, 0, 0}, glm::vec3(1.f), 4.f)->GetComponent<Rigidbody>();
    rb->AddForce({0, 0, 8}, ForceMode::Impulse);
    // 8 / 4 kg = 2 m/s, readable before a step has run.
    EXPECT_NEAR(rb->velocity().z, 2.f, 1e-6f);
    rb->AddForce({0, 0, 400}, ForceMode::Force);
    // The force is still waiting for the step, so the velocity has not moved.
    EXPECT_NEAR(rb->velocity().z, 2.f, 1e-6f);
    Steps(1);
    // The step adds 400 × 0.02 / 4 = 2 m/s to the 2 already there.
    EXPECT_NEAR(rb->velocity().z, 2.f + 400.f * 0.02f / 4.f, 1e-4f);
    // Relative force follows the body's rotation.
    rb->SetVelocity(glm::vec3(0.f));
    rb->transform().SetRotation(glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)));
    Steps(1);
    rb->AddRelativeForce({0, 0, 4}, ForceMode::Impulse);  // local forward = world +x
    // The impulse of 4 on 4 kg gives 1 m/s, all of it along world x after the quarter turn.
    EXPECT_NEAR(rb->velocity().x, 1.f, 1e-5f);
    EXPECT_NEAR(rb->velocity().z, 0.f, 1e-5f);
}

TEST_F(PhysicsTest, ForceAtPositionAlsoTurnsTheBody) {
    NoGravity();
    GameObject* box = DynamicBox("Box", {0, 0, 0}, glm::vec3(2.f), 6.f);  // I = m·(a²+a²)/12 = 4
    auto* rb = box->GetComponent<Rigidbody>();
    rb->SetAngularDrag(0.f);
    Steps(1);
    rb->AddForceAtPosition({0, 0, 1.2f}, {1, 0, 0}, ForceMode::Impulse);
    // The linear part is the same as for a push through the centre: 1.2 / 6 = 0.2 m/s.
    EXPECT_NEAR(rb->velocity().z, 0.2f, 1e-5f);
    // r × J = (1,0,0) × (0,0,1.2) = (0,-1.2,0); ω = τ/I.
    EXPECT_NEAR(rb->angularVelocity().y, -0.3f, 1e-4f);
    // The velocity of a point is v + ω × r. Here (0, -0.3, 0) × (1, 0, 0) = (0, 0, 0.3), which
    // adds to the 0.2 along z.
    EXPECT_NEAR(glm::length(rb->GetPointVelocity({1, 0, 0}) - glm::vec3(0, 0, 0.2f + 0.3f)), 0.f, 1e-4f);
}

TEST_F(PhysicsTest, DragSlowsByAboutDragTimesDtPerStep) {
    NoGravity();
    auto* rb = DynamicBox("Box", {0, 0, 0})->GetComponent<Rigidbody>();
    rb->SetDrag(1.f);
    rb->SetVelocity({10, 0, 0});
    Steps(50);
    // Each step multiplies the speed by 1 - 1 × 0.02 = 0.98, which leaves 3.64 m/s after 50. The
    // tolerance is tight enough to reject smooth exponential decay, which would give 3.68.
    EXPECT_NEAR(rb->velocity().x, 10.f * std::pow(0.98f, 50.f), 0.01f);
}

TEST_F(PhysicsTest, AngularSpeedIsCappedByMaxAngularVelocity) {
    NoGravity();
    auto* rb = DynamicBox("Box", {0, 0, 0})->GetComponent<Rigidbody>();
    Steps(1);
    rb->AddTorque({0, 100, 0}, ForceMode::VelocityChange);
    Steps(1);
    // Of the 100 rad/s asked for, the default limit lets 7 through.
    EXPECT_NEAR(glm::length(rb->angularVelocity()), 7.f, 0.05f);
    rb->SetMaxAngularVelocity(50.f);
    // 7 + 100 lies well over the new limit, so the result shows the limit and not the torque.
    rb->AddTorque({0, 100, 0}, ForceMode::VelocityChange);
    Steps(1);
    EXPECT_NEAR(glm::length(rb->angularVelocity()), 50.f, 0.1f);
}

TEST_F(PhysicsTest, KinematicBodyPushesWithoutBeingPushed) {
    NoGravity();
    GameObject* pusher = DynamicBox("Pusher", {-3, 0, 0}, glm::vec3(1.f), 1.f);
    auto* krb = pusher->GetComponent<Rigidbody>();
    krb->SetIsKinematic(true);
    auto* target = DynamicBox("Target", {0, 0, 0})->GetComponent<Rigidbody>();
    krb->AddForce({1000, 0, 0}, ForceMode::Impulse);  // ignored
    for (int i = 1; i <= 100; ++i) {
        // 0.05 m per step is 2.5 m/s. The target is set anew for each step, and after 100 of them
        // the pusher stands at -3 + 5 = 2.
        krb->MovePosition({-3.f + 0.05f * static_cast<float>(i), 0, 0});
        Steps(1);
    }
    EXPECT_NEAR(pusher->transform().position().x, 2.f, 1e-4f);
    // Two boxes with 1 m edges touch at a distance of 1 m, so the target should be near x = 3 or
    // beyond.
    EXPECT_GT(target->transform().position().x, 2.5f);  // pushed ahead of the pusher
    EXPECT_GT(target->velocity().x, 1.f);
}

TEST_F(PhysicsTest, MovingTheTransformTeleportsAndKeepsVelocity) {
    NoGravity();
    GameObject* box = DynamicBox("Box", {0, 0, 0});
    auto* rb = box->GetComponent<Rigidbody>();
    rb->SetVelocity({0, 0, 1});
    Steps(1);
    // Written to the transform and not the body; the next step must accept it as the new place
    // instead of putting the old one back.
    box->transform().SetPosition({10, 5, 0});
    Steps(1);
    EXPECT_NEAR(box->transform().position().x, 10.f, 1e-4f);
    EXPECT_NEAR(box->transform().position().y, 5.f, 1e-4f);
    EXPECT_NEAR(rb->velocity().z, 1.f, 1e-4f);
}

TEST_F(PhysicsTest, GravityAndKinematicSwitches) {
    GameObject* a = DynamicBox("A", {0, 10, 0});
    GameObject* b = DynamicBox("B", {5, 10, 0});
    a->GetComponent<Rigidbody>()->SetUseGravity(false);
    b->GetComponent<Rigidbody>()->SetIsKinematic(true);
    Steps(25);
    // After half a second neither body has fallen, one for lack of gravity and the other because
    // it is kinematic.
    EXPECT_NEAR(a->transform().position().y, 10.f, 1e-5f);
    EXPECT_NEAR(b->transform().position().y, 10.f, 1e-5f);
    b->GetComponent<Rigidbody>()->SetIsKinematic(false);
    a->GetComponent<Rigidbody>()->SetUseGravity(true);
    Steps(25);
    // Half a second of falling from rest is about 1.27 m, which puts both near 8.7.
    EXPECT_LT(a->transform().position().y, 9.f);
    EXPECT_LT(b->transform().position().y, 9.f);
}

TEST_F(PhysicsTest, SleepingBodyWakesOnForce) {
    Floor();
    // Placed at its resting height, so the few steps before Sleep involve no fall.
    auto* rb = DynamicBox("Box", {0, 0.5f, 0})->GetComponent<Rigidbody>();
    Steps(5);
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());
    rb->AddForce({0, 5, 0}, ForceMode::VelocityChange);
    // Checked before the next step: the force itself has to wake the body.
    EXPECT_FALSE(rb->IsSleeping());
    Steps(5);
    // At 5 m/s less gravity, 0.1 s lifts the box by about 0.44 m, to roughly 0.94.
    EXPECT_GT(rb->transform().position().y, 0.7f);
}

TEST_F(PhysicsTest, DeactivatedBodyLeavesTheWorldAndComesBack) {
    Floor();
    GameObject* box = DynamicBox("Box", {0, 5, 0});
    Steps(10);
    const float y = box->transform().position().y;
    box->SetActive(false);
    Steps(20);
    // Compared exactly, since nothing may write to the transform while the object is inactive.
    EXPECT_EQ(box->transform().position().y, y);
    box->SetActive(true);
    // Two seconds are enough to finish the drop and settle, so the body must be simulated again
    // after coming back.
    Steps(100);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
}

}  // namespace
}  // namespace cy::test

namespace cy::test {
namespace {

TEST_F(PhysicsTest, MaterialsSetBounceAndFrictionByAveragingBothSides) {
    GameObject* floor = Floor();
    floor->GetComponent<Collider>()->material().bounciness = 1.f;
    GameObject* bouncy = DynamicSphere("Bouncy", {-5, 3, 0}, 0.5f);
    bouncy->GetComponent<Collider>()->material().bounciness = 1.f;
    GameObject* dull = DynamicSphere("Dull", {5, 3, 0}, 0.5f);  // 0 and 1 average to 0.5
    float bouncyPeak = 0.f, dullPeak = 0.f;
    // The 2.5 m fall takes about 0.71 s and this is 0.9 s. Measuring earlier would record the
    // starting height as the peak.
    Steps(45);  // both have hit the floor once
    // Another 1.2 s, long enough for both to reach the top of their first bounce, at about 1.07 s
    // and 1.43 s after the start.
    for (int i = 0; i < 60; ++i) {
        Steps(1);
        bouncyPeak = std::max(bouncyPeak, bouncy->transform().position().y);
        dullPeak = std::max(dullPeak, dull->transform().position().y);
    }
    EXPECT_GT(bouncyPeak, 2.7f);  // nearly back to its 3 m start
    // Half the speed gives a quarter of the height: 2.5 / 4 = 0.625 above the resting centre at
    // 0.5, so about 1.125.
    EXPECT_GT(dullPeak, 0.9f);    // a quarter of the drop height, give or take
    EXPECT_LT(dullPeak, 1.4f);

    // Shared materials change every collider that uses them; material() makes a private copy.
    auto ice = std::make_shared<PhysicMaterial>(PhysicMaterial{0.f, 0.f, 0.f});
    floor->GetComponent<Collider>()->SetSharedMaterial(ice);
    GameObject* slider = DynamicBox("Slider", {0, 0.5f, 5});
    GameObject* braked = DynamicBox("Braked", {0, 0.5f, -5});
    slider->GetComponent<Collider>()->SetSharedMaterial(ice);
    braked->GetComponent<Collider>()->SetSharedMaterial(ice);
    // The private copy changes this collider alone; the slider and the floor keep the shared ice,
    // as the next check shows.
    braked->GetComponent<Collider>()->material().dynamicFriction = 2.f;  // averages to 1
    EXPECT_EQ(ice->dynamicFriction, 0.f);
    Steps(5);
    slider->GetComponent<Rigidbody>()->SetVelocity({3, 0, 0});
    braked->GetComponent<Rigidbody>()->SetVelocity({3, 0, 0});
    Steps(50);
    // With zero friction on both sides, one second of sliding must cost next to no speed.
    EXPECT_NEAR(slider->GetComponent<Rigidbody>()->velocity().x, 3.f, 0.05f);
    EXPECT_LT(braked->GetComponent<Rigidbody>()->velocity().x, 0.05f);  // μ·g stops 3 m/s in ~0.3 s
}

}  // namespace
}  // namespace cy::test
