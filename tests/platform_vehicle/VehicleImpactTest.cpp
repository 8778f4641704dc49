// Contacts and processed impacts: the running sum, the bounded rate, the car-frame velocity,
// and the contact feed that turns Bullet's manifolds into contact-begin notifications.

#include <vector>

#include <gtest/gtest.h>

#include "VehicleTestScene.h"

namespace cy::test {
namespace {

struct Recorder {
    std::vector<ContactEvent> contacts;
    std::vector<ProcessedImpact> impacts;
    explicit Recorder(VehicleDynamics& v) {
        v.onContact.Subscribe([this](const ContactEvent& e) { contacts.push_back(e); });
        v.onImpact.Subscribe([this](const ProcessedImpact& i) { impacts.push_back(i); });
    }
};

void ExpectVec(const glm::vec3& actual, const glm::vec3& expected, float tol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

TEST(VehicleImpact, CarsMeetingHeadOnAt10MsEachBothGetAbout20Ms) {
    TestWorld w;
    w.AddGround();
    TestCar& a = w.AddCar({0, 0.62f, -10}, 0.0f);
    TestCar& b = w.AddCar({0, 0.62f, 10}, 180.0f);
    Recorder ra(*a.vehicle), rb(*b.vehicle);
    w.Run(0.5f);
    a.SetVelocity({0, 0, 10});
    b.SetVelocity({0, 0, -10});
    w.Run(1.0f);
    for (const Recorder* r : {&ra, &rb}) {
        ASSERT_EQ(r->impacts.size(), 1u);
        const ProcessedImpact& i = r->impacts[0];
        EXPECT_NEAR(i.speed, 20.0f, 1.0f);
        // Each car's nose is pushed backwards, at its front.
        EXPECT_LT(i.localVelocity.z, -19.0f);
        EXPECT_NEAR(i.localVelocity.x, 0.0f, 0.5f);
        EXPECT_GT(i.localPoint.z, 2.0f);
        EXPECT_NEAR(i.worldPoint.z, 0.0f, 0.5f);
        EXPECT_NEAR(i.speed, glm::length(i.localVelocity), 1e-4f);
    }
}

// A resting car turned to face +X, fed contacts by hand.
struct Resting {
    TestWorld w;
    TestCar* car;
    Recorder* rec;
    std::unique_ptr<Recorder> recorder;
    Resting() {
        w.AddGround();
        car = &w.AddCar({0, 0.62f, 0}, 90.0f);
        car->body->setActivationState(DISABLE_DEACTIVATION);
        w.Run(1.0f);
        recorder = std::make_unique<Recorder>(*car->vehicle);
        rec = recorder.get();
    }
    VehicleDynamics& v() { return *car->vehicle; }
};

TEST(VehicleImpact, ContactsAddUpAndBecomeOneImpactOfTheirMeanInTheCarFrame) {
    Resting r;
    r.v().NotifyContact({2, 0.5f, 0}, {-1, 0, 0}, {-4, 0, 0});
    r.v().NotifyContact({2.2f, 0.4f, 0.3f}, {-1, 0, 0}, {-8, 0, 0});
    ASSERT_EQ(r.rec->contacts.size(), 2u);
    ExpectVec(r.rec->contacts[0].impactSum, {-4, 0, 0}, 1e-6f);
    ExpectVec(r.rec->contacts[1].impactSum, {-12, 0, 0}, 1e-6f);
    EXPECT_EQ(r.rec->contacts[1].impactCount, 2);
    EXPECT_EQ(r.rec->contacts[1].relativeVelocity, glm::vec3(-8, 0, 0));
    ExpectVec(r.v().ImpactSum(), {-12, 0, 0}, 1e-6f);

    r.w.Step();
    ASSERT_EQ(r.rec->impacts.size(), 1u);
    const ProcessedImpact& i = r.rec->impacts[0];
    // The car faces +X: a push towards -X world is towards its back.
    ExpectVec(i.localVelocity, {0, 0, -6}, 1e-4f);
    EXPECT_NEAR(i.speed, 6.0f, 1e-4f);
    // The point is the fastest contact's.
    ExpectVec(i.worldPoint, {2.2f, 0.4f, 0.3f}, 1e-6f);
    EXPECT_NEAR(i.localPoint.z, 2.2f, 0.01f);
    EXPECT_NEAR(i.localPoint.x, -0.3f, 0.01f);  // +Z world is to the car's left
    EXPECT_EQ(r.v().ImpactCount(), 0);
}

TEST(VehicleImpact, AtMostOneImpactPerIntervalWhileContactsKeepGathering) {
    Resting r;
    r.v().params.impactInterval = 0.2f;
    r.v().NotifyContact({2, 0.5f, 0}, {-1, 0, 0}, {-5, 0, 0});
    r.w.Step();
    ASSERT_EQ(r.rec->impacts.size(), 1u);
    // Within the next 0.2 s contacts gather into one later impact.
    r.v().NotifyContact({2, 0.5f, 0}, {-1, 0, 0}, {-10, 0, 0});
    r.w.Step();
    r.v().NotifyContact({2, 0.5f, 0}, {-1, 0, 0}, {-20, 0, 0});
    EXPECT_EQ(r.rec->contacts.back().impactCount, 2);
    ExpectVec(r.rec->contacts.back().impactSum, {-30, 0, 0}, 1e-5f);
    int steps = 1;
    while (r.rec->impacts.size() == 1 && steps < 50) {
        r.w.Step();
        ++steps;
    }
    ASSERT_EQ(r.rec->impacts.size(), 2u);
    EXPECT_EQ(steps, 10);  // 0.2 s after the first impact
    EXPECT_NEAR(r.rec->impacts[1].speed, 15.0f, 1e-4f);
}

TEST(VehicleImpact, SlowContactsMakeNoImpactAndAreForgotten) {
    Resting r;
    r.v().params.impactThreshold = 0.5f;
    r.v().NotifyContact({2, 0.5f, 0}, {-1, 0, 0}, {0.3f, 0, 0});
    r.w.Step();
    EXPECT_TRUE(r.rec->impacts.empty());
    EXPECT_EQ(r.v().ImpactCount(), 0);
    // A later hard contact is not diluted by the slow one.
    r.v().NotifyContact({2, 0.5f, 0}, {-1, 0, 0}, {-6, 0, 0});
    r.w.Step();
    ASSERT_EQ(r.rec->impacts.size(), 1u);
    EXPECT_NEAR(r.rec->impacts[0].speed, 6.0f, 1e-4f);
}

TEST(VehicleImpact, AnInactiveVehicleIgnoresContacts) {
    Resting r;
    r.v().SetActive(false);
    r.v().NotifyContact({2, 0.5f, 0}, {-1, 0, 0}, {-6, 0, 0});
    r.v().ProcessImpacts();
    EXPECT_TRUE(r.rec->contacts.empty());
    EXPECT_TRUE(r.rec->impacts.empty());
    EXPECT_EQ(r.v().ImpactCount(), 0);
}

TEST(VehicleImpact, TheFeedReportsAContactOnceWhenItBeginsWithTheTouchedChild) {
    TestWorld w;
    w.AddGround();
    btRigidBody* wall = w.AddStaticBox({0, 1, 8}, {5, 1, 0.5f});
    CarBuild build;
    build.frontBumper = true;
    TestCar& car = w.AddCar({0, 0.62f, 0}, 0.0f, {}, build);
    Recorder rec(*car.vehicle);
    w.Run(0.5f);
    car.SetVelocity({0, 0, 6});
    float speedBefore = 0.0f;
    for (int i = 0; i < 200 && rec.contacts.empty(); ++i) {
        speedBefore = car.body->getLinearVelocity().z();
        w.Step();
    }
    ASSERT_EQ(rec.contacts.size(), 1u);
    const ContactEvent e = rec.contacts[0];
    EXPECT_EQ(e.source.other, wall);
    EXPECT_EQ(e.source.ownChildIndex, 1);  // the bumper
    EXPECT_EQ(e.source.otherChildIndex, -1);
    EXPECT_NEAR(e.relativeVelocity.z, -speedBefore, 0.01f);  // the speed before the hit, not after
    EXPECT_NEAR(e.worldNormal.z, -1.0f, 0.05f);               // into the car
    EXPECT_NEAR(e.worldPoint.z, 7.5f, 0.15f);
    w.Step();
    ASSERT_EQ(rec.impacts.size(), 1u);

    // Pushing against the wall: no new contact for as long as it stays.
    w.Run(0.5f, [&] { car.vehicle->SetThrottle(0.3f); });
    const std::size_t settled = rec.contacts.size();
    w.Run(1.5f, [&] { car.vehicle->SetThrottle(0.3f); });
    EXPECT_EQ(rec.contacts.size(), settled);

    // Back off and hit again: a new contact.
    w.Run(1.5f, [&] { car.vehicle->SetThrottle(-1.0f); });
    car.vehicle->SetThrottle(0.0f);
    car.SetVelocity({0, 0, 4});
    w.Run(2.0f);
    EXPECT_EQ(rec.contacts.size(), settled + 1);
}

TEST(VehicleImpact, HandlersMayRemoveVehiclesFromTheFeed) {
    TestWorld w;
    w.AddGround();
    TestCar& a = w.AddCar({0, 0.62f, -5}, 0.0f);
    TestCar& b = w.AddCar({0, 0.62f, 5}, 180.0f);
    Recorder ra(*a.vehicle), rb(*b.vehicle);
    a.vehicle->onContact.Subscribe([&](const ContactEvent&) { w.feed().Remove(*b.vehicle); });
    w.Run(0.5f);
    a.SetVelocity({0, 0, 8});
    b.SetVelocity({0, 0, -8});
    w.Run(1.0f);
    // Whether b heard the contact first depends on the order of the pair; once removed it
    // processes nothing.
    EXPECT_LE(rb.contacts.size(), 1u);
    EXPECT_TRUE(rb.impacts.empty());
    EXPECT_EQ(ra.impacts.size(), 1u);
}

}  // namespace
}  // namespace cy::test
