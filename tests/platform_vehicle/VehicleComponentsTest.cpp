// The vehicle kit's components on the real engine: a car made of a box collider, a
// Rigidbody and VehiclePhysics drives, crashes and reports impacts; the driving input, tyre
// marks, audio requests and the camera rig work from it.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/services/Input.h"
#include "platform/vehicle/TyreEffects.h"
#include "platform/vehicle/VehicleAudio.h"
#include "platform/vehicle/VehicleCameraRig.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "platform/vehicle/VehiclePhysics.h"

namespace cy::test {
namespace {

// Wheels in the car object's frame; its box sits 0.15 m above the object origin.
std::vector<WheelSettings> ObjectWheels() {
    std::vector<WheelSettings> wheels;
    for (int i = 0; i < 4; ++i) {
        WheelSettings w;
        // Indexes 0 and 1 are the front axle, 2 and 3 the rear; even ones sit at x = -0.8, odd
        // ones at 0.8. Later checks rely on this order, as in expecting tyre marks from 2 and 3.
        w.position = {(i % 2 == 0 ? -0.8f : 0.8f), 0.1f, (i < 2 ? 1.35f : -1.35f)};
        w.steered = i < 2;
        w.driven = true;
        wheels.push_back(w);
    }
    return wheels;
}

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tol = 0.01f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class VehicleComponents : public ::testing::Test {
protected:
    void TearDown() override {
        // The input object and the marks flag are shared by the whole process and outlive the
        // fixture's engine; left set, a held key or axis would drive the next test's car.
        Input::Get().Reset();
        TyreEffects::marksEnabled = false;
    }

    /// Frames of one physics step each.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine_->RunFrame(0.02f);
    }
    void Seconds(float s) {
        // Rounded because 0.02 has no exact float form: a quotient that came out as 24.999 for
        // half a second would lose a step if cut off.
        for (int i = 0; i < static_cast<int>(std::lround(s / 0.02f)); ++i) engine_->RunFrame(0.02f);
    }

    GameObject* Floor() {
        GameObject* go = CreateGameObject("Floor");
        go->layer = Layers::Map;
        // A 1 m thick box centred at -0.5 has its top at y = 0, so heights in the tests are
        // heights above the ground.
        go->transform().SetPosition({0, -0.5f, 0});
        go->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
        return go;
    }

    VehiclePhysics* Car(const std::string& name, glm::vec3 pos, float yawDeg = 0.0f) {
        GameObject* go = CreateGameObject(name);
        go->layer = Layers::BodyPlayer;
        go->transform().SetPositionAndRotation(pos, glm::angleAxis(glm::radians(yawDeg), glm::vec3(0, 1, 0)));
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize({1.8f, 0.8f, 4.4f});
        // The box runs from 0.25 m below the object's origin to 0.55 m above it, and 2.2 m ahead.
        // A car lying on its box thus has its origin at y = 0.25, and one held up by its wheels is
        // higher.
        box->SetCenter({0, 0.15f, 0});
        go->AddComponent<Rigidbody>()->SetMass(1200.0f);
        auto* v = go->AddComponent<VehiclePhysics>();
        v->wheels = ObjectWheels();
        return v;
    }

    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
};

TEST_F(VehicleComponents, ACarOnItsWheelsDrivesWhereItPoints) {
    Floor();
    VehiclePhysics* car = Car("Car", {0, 0.6f, 0}, 90.0f);  // facing +X
    Seconds(1.0f);
    ASSERT_NE(car->dynamics(), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(car->GetWheelState(i).contact);
    float load = 0.0f;
    for (int i = 0; i < 4; ++i) load += car->GetWheelState(i).load;
    // At rest the four wheels together carry the weight, 1200 * 9.81 = 11772 N; the margin is
    // about 1 percent.
    EXPECT_NEAR(load, 1200.0f * 9.81f, 120.0f);
    EXPECT_NEAR(car->transform().up().y, 1.0f, 1e-3f);

    // Given in km/h: 36 makes the 10 m/s that the speed must settle at during the six seconds of
    // throttle.
    car->maxSpeedForward = 36.0f;
    for (int i = 0; i < 300; ++i) {
        car->throttleInput = 1.0f;
        Frames(1);
    }
    EXPECT_NEAR(car->ForwardSpeed(), 10.0f, 0.3f);
    EXPECT_GT(car->transform().position().x, 20.0f);
    EXPECT_NEAR(car->transform().position().z, 0.0f, 0.2f);
}

TEST_F(VehicleComponents, FieldsReachTheSimulationBeforeEachStep) {
    Floor();
    VehiclePhysics* car = Car("Car", {0, 0.6f, 0});
    Seconds(0.5f);
    car->tireFriction = 0.7f;
    car->tractionControl = true;
    car->tractionControlRatio = 0.6f;
    car->driveBalance = 1.0f;
    car->maxDriveForce = 3000.0f;
    car->throttleInput = 1.0f;
    Frames(1);
    const VehicleParams& p = car->dynamics()->params;
    EXPECT_EQ(p.tireFriction, 0.7f);
    EXPECT_TRUE(p.tractionControl);
    EXPECT_EQ(p.tractionControlRatio, 0.6f);
    EXPECT_EQ(car->dynamics()->inputs().throttle, 1.0f);
    EXPECT_NEAR(car->GetWheelState(0).driveForce, 1500.0f, 1.0f);  // all to the front
    EXPECT_EQ(car->GetWheelState(2).driveForce, 0.0f);
}

TEST_F(VehicleComponents, HeadOnCrashReportsContactsAndOneImpactEach) {
    Floor();
    VehiclePhysics* a = Car("A", {0, 0.5f, -8});
    VehiclePhysics* b = Car("B", {0, 0.5f, 8}, 180.0f);
    std::vector<ProcessedImpact> impacts;
    std::vector<glm::vec3> sums;
    std::string ownCollider;
    a->onImpact.Subscribe([&](const ProcessedImpact& i) { impacts.push_back(i); });
    a->onImpactCollider.Subscribe([&](const Collision& c) {
        sums.push_back(a->ImpactSum());
        ownCollider = c.thisCollider ? c.thisCollider->gameObject().name : "";
    });
    int bImpacts = 0;
    b->onImpact.Subscribe([&](const ProcessedImpact&) { ++bImpacts; });
    Seconds(0.5f);
    // The front faces start 11.6 m apart (16 m less twice 2.2 m), so at a closing speed of 20 m/s
    // they meet after about 0.58 s, inside the one second run.
    a->rigidbody()->SetVelocity({0, 0, 10});
    b->rigidbody()->SetVelocity({0, 0, -10});
    Seconds(1.0f);
    ASSERT_FALSE(sums.empty());
    EXPECT_NEAR(glm::length(sums[0]), 20.0f, 1.0f);  // the sum already holds the contact
    EXPECT_EQ(ownCollider, "A");
    // The contact event may come many times in a crash, the processed impact once; the count also
    // includes the half second of settling, which must raise none. The assert guards the indexing
    // that follows.
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_NEAR(impacts[0].speed, 20.0f, 1.0f);
    // In A's own frame, where B comes from ahead, so the closing speed of about 20 m/s points
    // along -Z; the point lies near the front face at 2.2 m.
    EXPECT_LT(impacts[0].localVelocity.z, -19.0f);
    EXPECT_GT(impacts[0].localPoint.z, 2.0f);
    EXPECT_EQ(bImpacts, 1);
}

TEST_F(VehicleComponents, SwitchedOffItLetsTheBodyDropAndIgnoresImpacts) {
    Floor();
    VehiclePhysics* car = Car("Car", {0, 0.6f, 0});
    Seconds(0.5f);
    car->SetEnabled(false);
    Seconds(1.5f);
    EXPECT_FALSE(car->GetWheelState(0).contact);
    // Without wheel forces the box rests on the floor with the origin near 0.25; switched on
    // again, the wheels lift it back above 0.4.
    EXPECT_LT(car->transform().position().y, 0.3f);
    car->SetEnabled(true);
    Seconds(1.5f);
    EXPECT_TRUE(car->GetWheelState(0).contact);
    EXPECT_GT(car->transform().position().y, 0.4f);
}

TEST_F(VehicleComponents, WheelsCanComeOffAndShrinkOnARunningCar) {
    Floor();
    VehiclePhysics* car = Car("Car", {0, 0.6f, 0});
    car->SetWheelRadius(1, 0.2f);  // before the simulation starts: kept in the fields
    Seconds(0.5f);
    EXPECT_FLOAT_EQ(car->dynamics()->WheelRadius(1), 0.2f);
    car->SetWheelEnabled(0, false);
    Seconds(1.0f);
    EXPECT_FALSE(car->IsWheelEnabled(0));
    EXPECT_FALSE(car->GetWheelState(0).contact);
    car->SetWheelEnabled(7, false);  // no such wheel: ignored
    EXPECT_EQ(car->WheelRadius(7), 0.0f);
}

TEST_F(VehicleComponents, ResetZeroesTheControlsAndRightsTheCar) {
    Floor();
    VehiclePhysics* car = Car("Car", {0, 0.6f, 0});
    Seconds(0.5f);
    // Tips the car past its side: its up vector gets y = cos 100° = -0.17. The frame that follows
    // lets a physics step apply the new rotation before Reset is called.
    car->rigidbody()->MoveRotation(glm::angleAxis(glm::radians(100.0f), glm::vec3(0, 0, 1)));
    car->throttleInput = 1.0f;
    car->steerInput = 1.0f;
    Frames(1);
    car->Reset();
    EXPECT_EQ(car->throttleInput, 0.0f);
    EXPECT_EQ(car->steerInput, 0.0f);
    // The controls are zero as soon as Reset returns, but the car's rotation is read only after
    // another frame, once a step has run.
    Frames(1);
    EXPECT_NEAR(car->transform().up().y, 1.0f, 1e-3f);
}

TEST_F(VehicleComponents, DestroyingACarOrItsBodyTakesTheSimulationAlong) {
    Floor();
    VehiclePhysics* a = Car("A", {0, 0.6f, 0});
    VehiclePhysics* b = Car("B", {5, 0.6f, 0});
    Seconds(0.5f);
    Destroy(&a->gameObject());
    // B loses only its Rigidbody, so its vehicle component lives on and may still be asked; it
    // must answer with no simulation and zero speed. A's component goes with its object, and its
    // pointer is not used again.
    Destroy(b->rigidbody());
    Seconds(0.5f);  // steps on without them
    EXPECT_EQ(b->dynamics(), nullptr);
    EXPECT_EQ(b->ForwardSpeed(), 0.0f);
}

TEST_F(VehicleComponents, ACarDestroyedOrAddedByAnotherCarsImpactLeavesThePassSafely) {
    // A's impact handler destroys B at once (B comes after A in the system's pass) and builds
    // a new car: the pass must not touch B again, and the new car drives from the next step.
    Floor();
    VehiclePhysics* a = Car("A", {0, 0.5f, -8});
    VehiclePhysics* b = Car("B", {0, 0.5f, 8}, 180.0f);
    // Created after B, so it comes later in the pass; its driving off at the end shows that
    // removing B did not make the pass lose it.
    VehiclePhysics* c = Car("C", {20, 0.6f, 0});
    VehiclePhysics* added = nullptr;
    int aImpacts = 0;
    a->onImpact.Subscribe([&](const ProcessedImpact&) {
        // Acts on the first impact only: b dangles after the destruction, and a second run would
        // use it again.
        if (++aImpacts > 1) return;
        DestroyImmediate(&b->gameObject());
        added = Car("D", {-20, 0.6f, 0});
    });
    Seconds(0.5f);
    a->rigidbody()->SetVelocity({0, 0, 10});
    b->rigidbody()->SetVelocity({0, 0, -10});
    Seconds(1.0f);
    ASSERT_EQ(aImpacts, 1);
    ASSERT_NE(added, nullptr);
    c->throttleInput = 1.0f;
    added->throttleInput = 1.0f;
    Seconds(1.0f);
    ASSERT_NE(added->dynamics(), nullptr);
    EXPECT_TRUE(added->dynamics()->active());
    EXPECT_GT(added->ForwardSpeed(), 2.0f);
    EXPECT_GT(c->ForwardSpeed(), 2.0f);
}

TEST_F(VehicleComponents, AKinematicOrSwitchedOffBodyIsNotDriven) {
    Floor();
    VehiclePhysics* car = Car("Car", {0, 0.6f, 0});
    Seconds(0.5f);
    car->rigidbody()->SetIsKinematic(true);  // the showroom car
    car->throttleInput = 1.0f;
    Seconds(1.0f);
    EXPECT_NEAR(car->transform().position().z, 0.0f, 1e-4f);
    car->rigidbody()->SetIsKinematic(false);
    car->rigidbody()->SetEnabled(false);
    Seconds(0.5f);
    // A switched-off body leaves the simulation in place but idle, unlike a destroyed one, after
    // which dynamics() is null.
    EXPECT_FALSE(car->dynamics()->active());
    car->rigidbody()->SetEnabled(true);
    Seconds(1.5f);
    EXPECT_TRUE(car->dynamics()->active());
    // The throttle has stayed at 1 since the kinematic phase, so the car drives off without new
    // input.
    EXPECT_GT(car->ForwardSpeed(), 2.0f);
}

TEST_F(VehicleComponents, CarsBuiltFromContentKeepTheirHandlingAndWheels) {
    Floor();
    const Json j = Json::parse(R"({
        "name": "Car01", "layer": "BodyPlayer", "position": [0, 0.6, 0],
        "components": [
          { "type": "BoxCollider", "size": [1.8, 0.8, 4.4], "center": [0, 0.15, 0] },
          { "type": "Rigidbody", "mass": 1200 },
          { "type": "VehiclePhysics", "maxSpeedForward": 40, "maxDriveForce": 4500, "tireFriction": 1.3,
            "steeringLimit": true, "steeringLimitRatio": 0.9,
            "wheels": [
              { "position": [-0.8, 0.1, 1.35], "radius": 0.34, "steered": true, "driven": true },
              { "position": [0.8, 0.1, 1.35], "radius": 0.34, "steered": true, "driven": true },
              { "position": [-0.8, 0.1, -1.35], "radius": 0.34 },
              { "position": [0.8, 0.1, -1.35], "radius": 0.34 } ] },
          { "type": "TyreEffects", "markWidth": 0.3, "minSlip": 1.5, "maxSlip": 5 } ] })");
    std::string error;
    GameObject* go = BuildObject(j, "test", nullptr, &error);
    ASSERT_NE(go, nullptr) << error;
    auto* v = go->GetComponent<VehiclePhysics>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->maxSpeedForward, 40.0f);
    EXPECT_EQ(v->maxDriveForce, 4500.0f);
    EXPECT_TRUE(v->steeringLimit);
    ASSERT_EQ(v->WheelCount(), 4);
    EXPECT_FLOAT_EQ(v->WheelRadius(3), 0.34f);
    EXPECT_TRUE(v->wheels[0].steered);
    // The rear wheels leave out steered and driven, and a missing flag reads as false.
    EXPECT_FALSE(v->wheels[2].driven);
    EXPECT_EQ(go->GetComponent<TyreEffects>()->markWidth, 0.3f);
    Seconds(1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(v->GetWheelState(i).contact);
}

// [SECTION] Driving input

TEST_F(VehicleComponents, DrivingInputWritesTheAxesAndBrakesWhenPulledBackAtSpeed) {
    Floor();
    VehiclePhysics* car = Car("Car", {0, 0.6f, 0});
    auto* input = car->gameObject().AddComponent<VehicleDrivingInput>();
    Input::Get().SetAxis("Horizontal", 0.5f);
    Input::Get().SetAxis("Vertical", 1.0f);
    Seconds(2.0f);
    EXPECT_EQ(car->steerInput, 0.5f);
    EXPECT_EQ(car->throttleInput, 1.0f);
    EXPECT_GT(car->ForwardSpeed(), 3.0f);

    Input::Get().SetAxis("Horizontal", 0.0f);
    // The same pulled-back axis means two things: while the car rolls forward it becomes brake 1
    // with throttle 0, and once it has stopped it becomes throttle -1.
    Input::Get().SetAxis("Vertical", -1.0f);
    Frames(1);
    EXPECT_EQ(car->brakeInput, 1.0f);  // the brake lights see it
    EXPECT_EQ(car->throttleInput, 0.0f);
    Seconds(3.0f);
    EXPECT_EQ(car->throttleInput, -1.0f);  // stopped: now reversing
    EXPECT_LT(car->ForwardSpeed(), -1.0f);

    Input::Get().SetKey("Handbrake", true);
    Frames(1);
    EXPECT_EQ(car->handbrakeInput, 1.0f);

    // Switching off must clear the controls at once, without a frame between; otherwise the car
    // would keep its last throttle with nothing left to change it.
    input->SetEnabled(false);
    EXPECT_EQ(car->throttleInput, 0.0f);
    EXPECT_EQ(car->handbrakeInput, 0.0f);
    Frames(2);
    EXPECT_EQ(car->throttleInput, 0.0f);  // off: nothing written

    input->SetEnabled(true);
    bool running = false;
    // The gate captures running by reference, so one gate answers both ways. The axes stay held
    // while it is closed, and their -1 takes effect in the first frame after it opens.
    input->gate = [&] { return running; };
    Frames(1);
    EXPECT_EQ(car->throttleInput, 0.0f);
    running = true;
    Frames(1);
    EXPECT_EQ(car->throttleInput, -1.0f);
}

// [SECTION] Tyre marks

TEST_F(VehicleComponents, TyreMarksAreLaidOnlyWhileEnabledAndSliding) {
    Floor();
    VehiclePhysics* car = Car("Car", {0, 0.6f, 0});
    auto* marks = car->gameObject().AddComponent<TyreEffects>();
    marks->minSlip = 1.0f;
    marks->maxSlip = 5.0f;
    marks->maxSegments = 20;
    car->maxSpeedForward = 60.0f;
    Seconds(0.5f);
    car->throttleInput = 1.0f;
    Seconds(4.0f);
    EXPECT_EQ(marks->segmentCount(), 0u);  // gripping: no marks

    car->throttleInput = 0.0f;
    car->handbrakeInput = 1.0f;  // rear wheels lock and slide
    Seconds(0.4f);
    EXPECT_EQ(marks->segmentCount(), 0u);  // marks are off outside a match

    // A static switch shared by all cars, which is why TearDown sets it back. The same locked
    // wheels that left nothing a moment ago now lay marks.
    TyreEffects::marksEnabled = true;
    Seconds(0.4f);
    EXPECT_TRUE(marks->IsMarking(2));
    EXPECT_FALSE(marks->IsMarking(0));
    ASSERT_GT(marks->segmentCount(), 0u);
    const TyreEffects::Segment& s = marks->segments()[0];
    EXPECT_TRUE(s.wheel == 2 || s.wheel == 3);
    EXPECT_EQ(s.width, marks->markWidth);
    EXPECT_GT(s.intensity, 0.0f);
    EXPECT_GT(s.to.z, s.from.z);  // along the travel
    EXPECT_NEAR(s.from.y, 0.01f, 0.005f);
    Seconds(1.0f);
    EXPECT_LE(marks->segments().size(), 20u);  // a ring: the oldest give way

    // Switched off mid-slide: the marks end at once and no segment is added.
    TyreEffects::marksEnabled = false;
    const std::uint64_t laid = marks->segmentCount();
    Seconds(0.1f);
    EXPECT_FALSE(marks->IsMarking(2));
    EXPECT_FALSE(marks->IsMarking(3));
    // The count is compared instead of the size of segments(), which could stay at 20 in a full
    // ring even if marks were added.
    EXPECT_EQ(marks->segmentCount(), laid);
}

// [SECTION] Audio

TEST_F(VehicleComponents, AudioRecordsOneShotsWhileOn) {
    VehiclePhysics* car = Car("Car", {0, 0.6f, 0});
    auto* audio = car->gameObject().AddComponent<VehicleAudio>();
    audio->PlayOneShot("carExplosion", {1, 2, 3}, 1.0f, 1.0f);
    ASSERT_EQ(audio->pending().size(), 1u);
    EXPECT_EQ(audio->pending()[0].clip, "carExplosion");
    EXPECT_EQ(audio->pending()[0].position, glm::vec3(1, 2, 3));
    // Switching off drops new requests but keeps those already waiting: the first one is still
    // there to be taken, and taking empties the queue.
    audio->SetEnabled(false);
    audio->PlayOneShot("ignored", {0, 0, 0});
    EXPECT_EQ(audio->TakePending().size(), 1u);
    EXPECT_TRUE(audio->pending().empty());
}

// [SECTION] Camera rig

TEST_F(VehicleComponents, SmoothFollowSitsBehindAndAboveLookingAtTheTarget) {
    GameObject* target = CreateGameObject("CamTarget");
    target->transform().SetPositionAndRotation({10, 0, 5}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    GameObject* cam = CreateGameObject("Camera");
    auto* rig = cam->AddComponent<VehicleCameraRig>();
    rig->target = &target->transform();
    rig->distance = 6.0f;
    rig->height = 2.0f;
    rig->viewHeightRatio = 0.5f;
    rig->followVelocity = false;
    // Places the camera without easing or a frame. The target faces +X, so 6 m behind and 2 m
    // above (10, 0, 5) is (4, 2, 5); the look point is 0.5 * 2 = 1 m up.
    rig->Snap();
    ExpectNear(cam->transform().position(), {4, 2, 5});
    // Looks at 1 m above the target.
    const glm::vec3 look = glm::normalize(glm::vec3(10, 1, 5) - glm::vec3(4, 2, 5));
    EXPECT_NEAR(glm::dot(cam->transform().forward(), look), 1.0f, 1e-4f);

    // The target turns: the camera eases round behind it over the next frames.
    target->transform().SetRotation(glm::quat(1, 0, 0, 0));
    Frames(1);
    const glm::vec3 afterOne = cam->transform().position();
    // Now facing +Z, the target wants the camera at z = 5 - 6 = -1. After one frame it must still
    // be on its way there; the next 120, or 2.4 s, are for it to arrive.
    EXPECT_GT(glm::distance(afterOne, glm::vec3(10, 2, -1)), 0.5f);
    Frames(120);
    ExpectNear(cam->transform().position(), {10, 2, -1});
}

TEST_F(VehicleComponents, LookAtTurnsToTheTargetAndFramesIt) {
    GameObject* target = CreateGameObject("Wreck");
    target->transform().SetPosition({0, 0, 20});
    GameObject* cam = CreateGameObject("Camera");
    auto* rig = cam->AddComponent<VehicleCameraRig>();
    rig->target = &target->transform();
    rig->mode = VehicleCameraRig::Mode::LookAt;
    rig->autoFieldOfView = true;
    rig->targetRadius = 4.0f;
    rig->minimumFieldOfView = 10.0f;
    rig->maximumFieldOfView = 80.0f;
    Frames(30);
    EXPECT_EQ(cam->transform().position(), glm::vec3(0.0f));  // stays put
    EXPECT_NEAR(cam->transform().forward().z, 1.0f, 1e-3f);
    // A 4 m radius at 20 m needs 2 * atan(0.2) = 22.6 degrees, inside the 10 to 80 range, so no
    // limit applies; with the minimum raised to 45 the limit wins over the fit.
    EXPECT_NEAR(rig->fieldOfView, 2.0f * std::atan(4.0f / 20.0f) * 57.29578f, 0.1f);
    rig->minimumFieldOfView = 45.0f;
    Frames(30);
    EXPECT_NEAR(rig->fieldOfView, 45.0f, 0.1f);
}

}  // namespace
}  // namespace cy::test
