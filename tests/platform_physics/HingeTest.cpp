// Hinge joints: holding, limits, breaking by force or torque with one OnJointBreak, removal.

#include <glm/gtc/constants.hpp>

#include "PhysicsFixture.h"
#include "platform/physics/HingeJoint.h"

namespace cy::test {
namespace {

class HingeTest : public PhysicsTest {
protected:
    // A heavy car body and a 10 kg door hinged on its left edge about the vertical axis,
    // both floating (no gravity).
    void SetUp() override {
        NoGravity();
        car = DynamicBox("Car", {0, 0, 0}, {2, 1, 4}, 1000.f);
        door = CreateGameObject("Door", &car->transform());
        door->transform().SetLocalPosition({1.6f, 0, 0});
        door->AddComponent<BoxCollider>()->SetSize({1, 1, 0.1f});
        joint = door->AddComponent<HingeJoint>();
        joint->SetConnectedBody(car->GetComponent<Rigidbody>());
        joint->SetAnchor({-0.5f, 0, 0});
        joint->SetAxis({0, 1, 0});
        door->GetComponent<Rigidbody>()->SetMass(10.f);
        recorder = door->AddComponent<Recorder>();
    }

    glm::vec3 AnchorWorld() const { return door->transform().TransformPoint({-0.5f, 0, 0}); }

    GameObject* car = nullptr;
    GameObject* door = nullptr;
    HingeJoint* joint = nullptr;
    Recorder* recorder = nullptr;
};

TEST_F(HingeTest, AddingAHingeGivesTheObjectItsOwnBody) {
    auto* rb = door->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(door->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
    EXPECT_EQ(car->GetComponent<BoxCollider>()->attachedRigidbody(), car->GetComponent<Rigidbody>());
}

TEST_F(HingeTest, HoldsUnderABlowBelowItsBreakForce) {
    joint->SetBreakForce(1e6f);
    joint->SetBreakTorque(1e6f);
    Steps(2);
    door->GetComponent<Rigidbody>()->AddForce({0, 0, 30}, ForceMode::Impulse);
    Steps(50);
    EXPECT_EQ(recorder->jointBreaks, 0);
    EXPECT_FALSE(joint->isBroken());
    // The door swung about the hinge but its hinge point stayed on the car.
    EXPECT_LT(glm::distance(AnchorWorld(), car->transform().TransformPoint({1.1f, 0, 0})), 0.02f);
    EXPECT_GT(std::abs(joint->angle()), 5.f);
}

TEST_F(HingeTest, BreaksUnderABlowAboveItsBreakForceAndReportsOnce) {
    joint->SetBreakForce(2000.f);
    const Ref<HingeJoint> handle(joint);
    Steps(2);
    // Pulled straight away from the hinge: only the hinge's force can resist.
    door->GetComponent<Rigidbody>()->AddForce({100, 0, 0}, ForceMode::Impulse);
    Steps(1);
    EXPECT_EQ(recorder->jointBreaks, 1);
    EXPECT_GT(recorder->lastBreakForce, 2000.f);
    EXPECT_FALSE(handle);  // removed at the end of the frame it broke in
    EXPECT_EQ(door->GetComponent<HingeJoint>(), nullptr);
    // The step that broke it still held (the car took the blow); from now on the door is free.
    door->GetComponent<Rigidbody>()->AddForce({100, 0, 0}, ForceMode::Impulse);
    const float carX = car->transform().position().x;
    Steps(30);
    EXPECT_EQ(recorder->jointBreaks, 1);
    EXPECT_GT(door->transform().position().x, carX + 5.f);
    EXPECT_NEAR(car->transform().position().x, carX + 30 * 0.02f * car->GetComponent<Rigidbody>()->velocity().x, 0.01f);
}

TEST_F(HingeTest, BreaksByTorqueWhenTheForceIsFine) {
    joint->SetBreakTorque(200.f);
    Steps(2);
    // A twist about the car's length axis: the hinge must resist it with torque.
    door->GetComponent<Rigidbody>()->AddTorque({0, 0, 40}, ForceMode::Impulse);
    Steps(2);
    EXPECT_EQ(recorder->jointBreaks, 1);
}

TEST_F(HingeTest, LimitsBoundTheAngle) {
    joint->SetUseLimits(true);
    joint->SetLimits({-30.f, 0.f, 0.f, 0.f});
    Steps(2);
    door->GetComponent<Rigidbody>()->AddForce({0, 0, 20}, ForceMode::Impulse);
    float lowest = 0.f, highest = 0.f;
    for (int i = 0; i < 100; ++i) {
        Steps(1);
        lowest = std::min(lowest, joint->angle());
        highest = std::max(highest, joint->angle());
    }
    EXPECT_GT(lowest, -33.f);
    EXPECT_LT(highest, 3.f);
    EXPECT_LT(lowest, -20.f);  // it did swing to the limit
    // Swapped bounds mean the same range.
    JointLimits swapped{5.f, -5.f, 0.f, 0.f};
    joint->SetLimits(swapped);
    Steps(100);
    EXPECT_GT(joint->angle(), -6.f);
    EXPECT_LT(joint->angle(), 6.f);
}

TEST_F(HingeTest, DestroyingTheJointFreesTheDoor) {
    Steps(2);
    Destroy(joint);
    Steps(1);
    door->GetComponent<Rigidbody>()->AddForce({50, 0, 0}, ForceMode::Impulse);
    Steps(20);
    EXPECT_EQ(recorder->jointBreaks, 0);
    EXPECT_GT(door->transform().position().x, 3.f);
    EXPECT_NEAR(car->transform().position().x, 0.f, 1e-3f);
}

TEST_F(HingeTest, ConnectedBodyFollowsTheBlowThroughTheHinge) {
    // Unbreakable: pulling the door drags the car along.
    Steps(2);
    door->GetComponent<Rigidbody>()->AddForce({500, 0, 0}, ForceMode::Impulse);
    Steps(10);
    EXPECT_GT(car->GetComponent<Rigidbody>()->velocity().x, 0.4f);
    EXPECT_EQ(recorder->jointBreaks, 0);
}

TEST_F(PhysicsTest, HingeToTheWorldHangsUnderGravity) {
    GameObject* sign = DynamicBox("Sign", {1, 5, 0}, {2, 0.2f, 0.2f}, 5.f);
    sign->GetComponent<Rigidbody>()->SetAngularDrag(3.f);
    sign->GetComponent<Rigidbody>()->SetDrag(3.f);
    auto* hinge = sign->AddComponent<HingeJoint>();
    hinge->SetAnchor({-1, 0, 0});
    hinge->SetAxis({0, 0, 1});
    Steps(300);
    // Swung down about (0,5,0) and settled: the free end hangs 2 m below the pivot.
    const glm::vec3 tip = sign->transform().TransformPoint({1, 0, 0});
    EXPECT_NEAR(tip.y, 3.f, 0.05f);
    EXPECT_NEAR(tip.x, 0.f, 0.1f);
    const glm::vec3 pivot = sign->transform().TransformPoint({-1, 0, 0});
    EXPECT_LT(glm::distance(pivot, glm::vec3(0, 5, 0)), 0.02f);
}

}  // namespace
}  // namespace cy::test
