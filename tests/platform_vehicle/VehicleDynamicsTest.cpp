// Handling of the raycast-wheel vehicle on flat ground: every parameter changes what the car
// measurably does, in the expected direction.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "VehicleTestScene.h"

namespace cy::test {
namespace {

// Builds small physics worlds, drives a car through them and checks what it then does against
// simple mechanics. A typical test sets parameters, lets the car settle for a second through
// Driving, gives inputs from the callback that runs at every step, and reads speed, heading or
// wheel state afterwards. Tests that need special ground build a TestWorld themselves and place
// the car a little higher. Sweeps over a parameter take a new world for each value and compare
// with the value before, so the order of the values is part of the check. The weight used for
// wheel loads is 1200 × 9.81 = 11772 N.
constexpr float kWeight = 1200.0f * 9.81f;
constexpr float kRestHeight = 0.7f;  // spawn height of a test car's centre of mass

// A car on the ground that has settled on its springs.
struct Driving {
    // The world comes first because the car is created in it and the pointer below refers to an
    // object handed out by AddCar, so it is valid only as long as this world lives.
    TestWorld w;
    TestCar* car = nullptr;
    // The order matters: ground before car, then one second of stepping, so that a test starts
    // from springs at rest and not from the small drop at spawn.
    explicit Driving(const VehicleParams& p = {}, const CarBuild& b = {}) {
        w.AddGround();
        car = &w.AddCar({0, kRestHeight, 0}, 0.0f, p, b);
        w.Run(1.0f);
    }
    VehicleDynamics& v() { return *car->vehicle; }
    /// Full throttle, straight on, for `seconds`; then off the throttle.
    void Accelerate(float seconds, float throttle = 1.0f) {
        // The throttle is set again before its effect is measured at each step. Steering and brake
        // are left as they are, so a caller that steered earlier has to straighten the wheels
        // itself.
        w.Run(seconds, [&] { v().SetThrottle(throttle); });
        v().SetThrottle(0.0f);
    }
};

// Signed turn from a to b in degrees, wrapped into -180 to 180, so crossing the wrap point does
// not look like a near full turn. From 170 to -170 the raw difference is -340, and adding 360
// gives +20. A real turn beyond 180 degrees comes out with the opposite sign, so callers keep
// their turns shorter than that.
float AngleDelta(float a, float b) {
    float d = b - a;
    while (d > 180.0f) d -= 360.0f;
    while (d < -180.0f) d += 360.0f;
    return d;
}

TEST(VehicleDynamics, RestsLevelOnItsSpringsCarryingItsWeight) {
    Driving d;
    // At rest the springs must hold up exactly the weight, so the sum is allowed to miss 11772 N
    // by about 118 N.
    EXPECT_NEAR(d.car->TotalLoad(), kWeight, 0.01f * kWeight);
    EXPECT_NEAR(d.car->Up().y, 1.0f, 1e-4f);
    for (int i = 0; i < 4; ++i) {
        const WheelState& s = d.v().GetWheelState(i);
        EXPECT_TRUE(s.contact);
        // These bounds keep the spring away from both ends of its travel. A car hanging on its
        // body or on fully pressed springs could otherwise still pass as level.
        EXPECT_GT(s.compression, 0.05f);
        EXPECT_LT(s.compression, 0.95f);
        // The drawn wheel touches the ground it stands on.
        EXPECT_NEAR(d.v().GetWheelPose(i).position.y, d.v().WheelRadius(i), 0.01f);
        EXPECT_NEAR(s.contactPoint.y, 0.0f, 1e-3f);
    }
}

TEST(VehicleDynamics, DrivesOnGroundThatIsNoRigidBody) {
    TestWorld w;
    // The ground here is a collision object without a rigid body behind it. The wheels must accept
    // such a hit, carry the full weight on it and push against it, though there is no body to take
    // the reaction.
    w.AddGroundObject();
    TestCar& car = w.AddCar({0, kRestHeight, 0});
    w.Run(1.0f);
    EXPECT_NEAR(car.TotalLoad(), kWeight, 0.01f * kWeight);
    w.Run(2.0f, [&] { car.vehicle->SetThrottle(1.0f); });
    EXPECT_GT(car.vehicle->ForwardSpeed(), 5.0f);
}

TEST(VehicleDynamics, AcceleratesToItsMaximumForwardSpeedAndNoFurther) {
    for (float kmh : {30.0f, 60.0f}) {
        SCOPED_TRACE(kmh);
        VehicleParams p;
        p.maxSpeedForward = kmh;
        Driving d(p);
        float fastest = 0.0f;
        d.w.Run(15.0f, [&] {
            d.v().SetThrottle(1.0f);
            // The peak is tracked at every step because the final speed alone would hide an
            // overshoot that settles back under the limit.
            fastest = std::max(fastest, d.v().ForwardSpeed());
        });
        // The parameter is in km/h and the simulation in m/s: 30 km/h is 8.33 m/s and 60 km/h is
        // 16.67 m/s.
        const float vMax = kmh / 3.6f;
        EXPECT_FLOAT_EQ(d.v().MaxSpeedForwardMs(), vMax);
        EXPECT_GT(d.v().ForwardSpeed(), 0.97f * vMax);
        EXPECT_LE(fastest, vMax + 0.01f);
    }
}

TEST(VehicleDynamics, ThrottleAgainstTheTravelBrakesThenReversesUpToTheReverseSpeed) {
    VehicleParams p;
    // 18 km/h is 5 m/s, the figure that the checks at the end use.
    p.maxSpeedReverse = 18.0f;
    Driving d(p);
    d.Accelerate(3.0f);
    ASSERT_GT(d.v().ForwardSpeed(), 5.0f);
    // It stops at the brake's 13 m/s², well before the reverse drive's 3 m/s² could stop it.
    int steps = 0;
    // The cap of 500 steps, 10 s at 0.02 s a step, ends the loop when the car never slows, so a
    // broken brake gives a failed check and not a hang.
    while (d.v().ForwardSpeed() > 1.0f && steps < 500) {
        d.v().SetThrottle(-1.0f);
        d.w.Step();
        ++steps;
    }
    EXPECT_LT(steps * kDt, 1.0f);
    // Reverse speed is negative, so the minimum over the run is the fastest the car ever went
    // backwards.
    float slowest = 0.0f;
    d.w.Run(10.0f, [&] {
        d.v().SetThrottle(-1.0f);
        slowest = std::min(slowest, d.v().ForwardSpeed());
    });
    EXPECT_LT(d.v().ForwardSpeed(), -0.97f * 5.0f);
    EXPECT_GE(slowest, -5.0f - 0.01f);
}

TEST(VehicleDynamics, BrakesToAStopAndHolds) {
    VehicleParams p;
    p.maxSpeedForward = 50.0f;
    Driving d(p);
    d.Accelerate(8.0f);
    // Speed and place are taken right before braking. The car faces +Z and runs straight, so the
    // difference in z is the whole stopping distance.
    const float v0 = d.v().ForwardSpeed();
    const float z0 = d.car->Position().z;
    d.w.Run(3.0f, [&] { d.v().SetBrake(1.0f); });
    EXPECT_NEAR(d.v().ForwardSpeed(), 0.0f, 0.05f);
    // 16 kN on 1.2 t: v² / (2 × 13.3 m/s²).
    EXPECT_NEAR(d.car->Position().z - z0, v0 * v0 / (2.0f * 16000.0f / 1200.0f), 1.0f);
    const float zStopped = d.car->Position().z;
    // With the brake still held, the car may not creep: over two more seconds it has to stay
    // within a centimetre.
    d.w.Run(2.0f, [&] { d.v().SetBrake(1.0f); });
    EXPECT_NEAR(d.car->Position().z, zStopped, 0.01f);
}

TEST(VehicleDynamics, SteeringTurnsTheHeadingThatWay) {
    struct Case {
        float steer;
        float sign;
    };
    // The sign is the expected direction of the heading change: positive steer must raise the
    // heading. The zero case shows that the car does not pull to one side by itself.
    for (const Case c : {Case{1.0f, 1.0f}, Case{-1.0f, -1.0f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE(c.steer);
        Driving d;
        d.Accelerate(2.0f);
        const float h0 = d.car->HeadingDeg();
        d.w.Run(1.5f, [&] {
            d.v().SetThrottle(0.5f);
            d.v().SetSteer(c.steer);
        });
        const float turned = AngleDelta(h0, d.car->HeadingDeg());
        if (c.sign == 0.0f) {
            EXPECT_NEAR(turned, 0.0f, 0.5f);
        } else {
            // Multiplying by the sign folds left and right into one check: a turn of -40 degrees
            // with sign -1 counts as +40, while a turn the wrong way is negative and fails.
            EXPECT_GT(turned * c.sign, 20.0f);
            EXPECT_NEAR(d.v().SteerAngle(), c.steer * d.v().params.maxSteerAngle, 1e-3f);
        }
    }
}

TEST(VehicleDynamics, LargerMaximumSteeringAngleTurnsTighter) {
    float previous = 0.0f;
    for (float angle : {10.0f, 20.0f, 35.0f}) {
        SCOPED_TRACE(angle);
        VehicleParams p;
        p.maxSteerAngle = angle;
        p.maxSpeedForward = 15.0f;  // slow enough for the tyres to follow the wheels
        Driving d(p);
        d.Accelerate(3.0f);
        const float h0 = d.car->HeadingDeg();
        d.w.Run(1.0f, [&] {
            d.v().SetThrottle(1.0f);
            d.v().SetSteer(1.0f);
        });
        // Wheels 0 and 1 are the front pair and 2 and 3 the rear pair, an order that many tests
        // here rely on.
        EXPECT_NEAR(d.v().GetWheelState(0).steerAngle, angle, 1e-3f);
        EXPECT_FLOAT_EQ(d.v().GetWheelState(2).steerAngle, 0.0f);  // rear wheels do not steer
        const float turned = AngleDelta(h0, d.car->HeadingDeg());
        // Starting from zero, the smallest angle must already turn the car by more than 5 degrees,
        // and each larger angle must add more than 5 on top.
        EXPECT_GT(turned, previous + 5.0f);
        previous = turned;
    }
}

TEST(VehicleDynamics, MoreDriveForceAcceleratesHarder) {
    float previous = 0.0f;
    for (float force : {2000.0f, 4000.0f, 8000.0f}) {
        SCOPED_TRACE(force);
        VehicleParams p;
        p.maxDriveForce = force;
        // A limit of 200 km/h, 55.6 m/s, keeps the speed cap out of the way: even 8000 N reaches
        // only about 13.3 m/s in two seconds.
        p.maxSpeedForward = 200.0f;
        Driving d(p);
        d.Accelerate(2.0f);
        // The car starts from rest, so speed over time is its mean acceleration. The ideal values
        // are 1.67, 3.33 and 6.67 m/s², and the tolerance leaves room for losses such as rolling
        // resistance.
        const float a = d.v().ForwardSpeed() / 2.0f;
        EXPECT_NEAR(a, force / 1200.0f, 0.05f * force / 1200.0f + 0.2f);
        EXPECT_GT(a, previous);
        previous = a;
    }
}

TEST(VehicleDynamics, LessTyreFrictionTurnsWiderAndSlidesMore) {
    // The start values let the first friction pass both comparisons. After that, each lower
    // friction must turn less and slide more than the one before.
    float previousTurn = 1e9f, previousSlip = -1.0f;
    for (float mu : {1.8f, 1.0f, 0.5f}) {
        SCOPED_TRACE(mu);
        VehicleParams p;
        p.tireFriction = mu;
        Driving d(p);
        d.Accelerate(5.0f);
        const float h0 = d.car->HeadingDeg();
        float slip = 0.0f;
        d.w.Run(1.0f, [&] {
            d.v().SetThrottle(1.0f);
            d.v().SetSteer(1.0f);
            // Slip is added up over the steps, so it measures sliding during the whole second. The
            // sums can be compared because every case runs for the same number of steps.
            slip += d.v().GetWheelState(0).sideSlip;
        });
        const float turned = AngleDelta(h0, d.car->HeadingDeg());
        EXPECT_LT(turned, previousTurn);
        EXPECT_GT(slip, previousSlip);
        previousTurn = turned;
        previousSlip = slip;
    }
}

TEST(VehicleDynamics, TractionControlCutsWheelSpinUnderFullThrottle) {
    struct Case {
        bool on;
        float ratio;
    };
    float previousSlip = 1e9f, previousSpeed = 0.0f;
    // The cases go from no control through half to full. The checks after the loop read the values
    // left by the last one, so full control has to stay at the end.
    for (const Case c : {Case{false, 1.0f}, Case{true, 0.5f}, Case{true, 1.0f}}) {
        SCOPED_TRACE(c.ratio * c.on);
        VehicleParams p;
        p.tireFriction = 0.2f;  // ice: 6 kN of drive is far more than the tyres can take
        p.maxDriveForce = 6000.0f;
        p.tractionControl = c.on;
        p.tractionControlRatio = c.ratio;
        Driving d(p);
        float slip = 0.0f;
        d.w.Run(3.0f, [&] {
            d.v().SetThrottle(1.0f);
            for (int i = 0; i < 4; ++i) slip += d.v().GetWheelState(i).forwardSlip;
        });
        EXPECT_LT(slip, previousSlip);
        // A gripping tyre pushes harder; one that still slides pushes as hard as before.
        EXPECT_GE(d.v().ForwardSpeed(), previousSpeed - 1e-4f);
        previousSlip = slip;
        previousSpeed = d.v().ForwardSpeed();
    }
    EXPECT_NEAR(previousSlip, 0.0f, 1e-3f);
    // With full grip the car could reach 0.2 × 9.81 × 3 = 5.9 m/s in three seconds. The 4.7 m/s of
    // sliding is about 0.8 of that.
    EXPECT_GT(previousSpeed, 5.0f);  // full control grips: well above the 4.7 m/s of sliding
}

TEST(VehicleDynamics, BrakeAssistKeepsTheWheelsRollingSoTheCarStopsShorterAndSteers) {
    struct Result {
        float distance, turned;
        int lockedSteps;
    };
    // Runs one stop from the same approach, so two results differ only through the assist and the
    // steering. The check inside is an EXPECT because an ASSERT returns without a value and would
    // not compile in a lambda that returns a Result.
    auto brake = [](bool assist, float steer) {
        VehicleParams p;
        // The tyres can pass on about 0.8 × 11772 = 9400 N, well under the 16000 N of the brake.
        p.tireFriction = 0.8f;  // 16 kN of brake locks these tyres
        p.maxSpeedForward = 60.0f;
        p.brakeAssist = assist;
        Driving d(p);
        d.Accelerate(6.0f);
        const glm::vec3 start = d.car->Position();
        const float h0 = d.car->HeadingDeg();
        Result r{0, 0, 0};
        d.w.Run(4.0f, [&] {
            d.v().SetBrake(1.0f);
            d.v().SetSteer(steer);
            // Counts wheels times steps, not steps: four locked wheels add four at each step. Zero
            // therefore means that no wheel was seen locked at any step.
            for (int i = 0; i < 4; ++i) r.lockedSteps += d.v().GetWheelState(i).locked;
        });
        EXPECT_NEAR(d.v().ForwardSpeed(), 0.0f, 0.05f);
        // This is the straight line from start to stop. For a stop that curves it is shorter than
        // the path driven, so distances are compared only for the runs without steering.
        r.distance = glm::length(d.car->Position() - start);
        r.turned = AngleDelta(h0, d.car->HeadingDeg());
        return r;
    };
    const Result locked = brake(false, 0.0f);
    const Result assisted = brake(true, 0.0f);
    EXPECT_GT(locked.lockedSteps, 0);
    EXPECT_EQ(assisted.lockedSteps, 0);
    EXPECT_LT(assisted.distance, 0.9f * locked.distance);  // rolling grip beats sliding grip

    const Result lockedTurn = brake(false, 0.5f);
    const Result assistedTurn = brake(true, 0.5f);
    EXPECT_NEAR(lockedTurn.turned, 0.0f, 2.0f);  // locked front wheels do not steer
    EXPECT_GT(assistedTurn.turned, 15.0f);
}

TEST(VehicleDynamics, SteeringLimitGivesLessSteeringAtSpeed) {
    float previous = 1e9f;
    for (float ratio : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(ratio);
        VehicleParams p;
        p.steeringLimit = true;
        p.steeringLimitRatio = ratio;
        p.maxSpeedForward = 60.0f;
        Driving d(p);
        // Steering at a standstill comes first, to show that the limit takes nothing away there
        // whatever the ratio. The wheels are then straightened for the run-up, so the later
        // reading starts from the centre again.
        d.w.Run(0.5f, [&] { d.v().SetSteer(1.0f); });
        EXPECT_NEAR(d.v().SteerAngle(), 30.0f, 1e-3f);  // standing still: full lock
        d.w.Run(6.0f, [&] {
            d.v().SetThrottle(1.0f);
            d.v().SetSteer(0.0f);
        });
        // The throttle stays on and the steering lasts only 0.3 s, so the angle is read before the
        // turn has had much time to slow the car.
        d.w.Run(0.3f, [&] {
            d.v().SetThrottle(1.0f);
            d.v().SetSteer(1.0f);
        });
        const float angle = d.v().SteerAngle();
        EXPECT_LT(angle, previous);
        previous = angle;
    }
    // After the loop this is the angle at ratio 1, which must be under half of the 30 degrees
    // available at rest.
    EXPECT_LT(previous, 15.0f);
}

TEST(VehicleDynamics, SteeringAssistCatchesASpin) {
    // Returns the largest angle in degrees between the direction of travel and the nose after the
    // kick. No steering input is given, so any countersteering comes from the assist.
    auto drift = [](bool assist) {
        VehicleParams p;
        p.tireFriction = 0.8f;
        p.maxSpeedForward = 60.0f;
        p.steeringAssist = assist;
        Driving d(p);
        d.Accelerate(6.0f);
        // 2 rad/s is about 115 degrees per second. It is set after the run-up so that the car is
        // already fast when it starts to turn.
        d.car->body->setAngularVelocity(btVector3(0, 2.0f, 0));  // a kick into a spin
        float worst = 0.0f;
        d.w.Run(3.0f, [&] {
            d.v().SetThrottle(0.3f);
            const glm::vec3 v = ToGlm(d.car->body->getLinearVelocity());
            // Near standstill the direction of travel means little, and normalizing a zero vector
            // gives no usable direction, so such steps are left out.
            if (glm::length(v) < 1.0f) return;
            // Rounding can push the dot product of two unit vectors just past 1, where acos has no
            // result, hence the clamp.
            const float c = std::clamp(glm::dot(glm::normalize(v), d.car->Forward()), -1.0f, 1.0f);
            worst = std::max(worst, std::acos(c) * 57.29578f);
        });
        return worst;
    };
    const float without = drift(false);
    const float with = drift(true);
    EXPECT_GT(without, 90.0f);  // spun round
    EXPECT_LT(with, 45.0f);
}

TEST(VehicleDynamics, DriveBalanceSplitsTheDriveBetweenTheAxles) {
    struct Case {
        float balance;
        bool frontDriven, rearDriven;
        float frontShare;
    };
    // The balance is the front axle's share when both axles are driven: 0.25 sends a quarter to
    // the front. With a single driven axle that axle takes the whole force, whatever the balance
    // says.
    const Case cases[] = {
        {0.0f, true, true, 0.0f},  {1.0f, true, true, 1.0f},  {0.25f, true, true, 0.25f},
        {0.5f, false, true, 0.0f}, {0.5f, true, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.balance << " " << c.frontDriven << c.rearDriven);
        VehicleParams p;
        p.driveBalance = c.balance;
        CarBuild b;
        b.frontDriven = c.frontDriven;
        b.rearDriven = c.rearDriven;
        Driving d(p, b);
        // A short burst keeps the car far from its top speed, where the drive would fade. The
        // throttle is released afterwards, but no step follows, so the wheel states still hold the
        // forces of the last driven step.
        d.Accelerate(0.2f);
        float front = 0.0f, rear = 0.0f;
        // The conditional picks the variable to add to: wheels 0 and 1 go into front, wheels 2 and
        // 3 into rear.
        for (int i = 0; i < 4; ++i) (i < 2 ? front : rear) += d.v().GetWheelState(i).driveForce;
        EXPECT_NEAR(front + rear, p.maxDriveForce, 1.0f);
        EXPECT_NEAR(front / (front + rear), c.frontShare, 1e-4f);
        EXPECT_FLOAT_EQ(d.v().GetWheelState(0).driveForce, d.v().GetWheelState(1).driveForce);
    }
}

TEST(VehicleDynamics, DownforceAddsWheelLoadWithSpeed) {
    auto loadAt15 = [](float downforce) {
        VehicleParams p;
        p.aerodynamicDownforce = downforce;
        p.maxSpeedForward = 54.0f;  // 15 m/s
        Driving d(p);
        d.Accelerate(10.0f);
        float sum = 0.0f;
        d.w.Run(1.0f, [&] {
            d.v().SetThrottle(1.0f);
            sum += d.car->TotalLoad();
        });
        // One second is 50 steps of 0.02 s, so this is the mean load. The divisor has to change
        // together with the run time or the step length.
        return sum / 50.0f;
    };
    EXPECT_NEAR(loadAt15(0.0f), kWeight, 0.01f * kWeight);
    // 0.5 × weight × (15 / 10)² on top.
    EXPECT_NEAR(loadAt15(0.5f), kWeight * (1.0f + 0.5f * 2.25f), 0.03f * kWeight);
}

TEST(VehicleDynamics, AntiRollKeepsTheBodyFlatterInATurn) {
    auto roll = [](float antiRoll) {
        VehicleParams p;
        p.antiRoll = antiRoll;
        p.rollInfluence = 1.0f;
        p.maxSpeedForward = 36.0f;
        Driving d(p);
        d.Accelerate(5.0f);
        float worst = 0.0f;
        d.w.Run(3.0f, [&] {
            d.v().SetThrottle(1.0f);
            d.v().SetSteer(0.4f);
            // The height part of the car's sideways axis is the sine of its lean: 0 when level,
            // whichever side dips after taking the absolute value.
            worst = std::max(worst, std::abs(d.car->vehicle->CarTransform().getBasis().getColumn(0).y()));
        });
        return worst;
    };
    const float soft = roll(0.0f);
    const float stiff = roll(1.0f);
    // The soft car must lean visibly, by more than about 0.6 degrees. Without this floor the
    // comparison below could rest on mere noise.
    EXPECT_GT(soft, 0.01f);
    EXPECT_LT(stiff, 0.7f * soft);
}

TEST(VehicleDynamics, RollingResistanceSlowsACoastingCar) {
    float previous = 1e9f;
    for (float rr : {0.5f, 2.0f, 8.0f}) {
        SCOPED_TRACE(rr);
        VehicleParams p;
        p.rollingResistance = rr;
        p.maxSpeedForward = 36.0f;
        Driving d(p);
        d.Accelerate(6.0f);
        const float v0 = d.v().ForwardSpeed();
        d.w.Run(3.0f);
        const float v = d.v().ForwardSpeed();
        // The coefficient is a percentage of the weight, so the mass cancels out. Over 3 s the
        // loss is about 0.15, 0.59 and 2.35 m/s for the three values.
        EXPECT_NEAR(v0 - v, rr * 0.01f * 9.81f * 3.0f, 0.1f);
        EXPECT_LT(v, previous);
        previous = v;
    }
}

TEST(VehicleDynamics, HandbrakeLocksOnlyTheWheelsThatDoNotSteer) {
    Driving d;
    d.Accelerate(4.0f);
    d.w.Run(0.2f, [&] { d.v().SetHandbrake(1.0f); });
    EXPECT_FALSE(d.v().GetWheelState(0).locked);
    EXPECT_FALSE(d.v().GetWheelState(1).locked);
    EXPECT_TRUE(d.v().GetWheelState(2).locked);
    EXPECT_TRUE(d.v().GetWheelState(3).locked);
    // A locked wheel does not turn, so its slip is about the speed of the car over the ground,
    // which is still high after 0.2 s.
    EXPECT_GT(d.v().GetWheelState(2).forwardSlip, 5.0f);
}

TEST(VehicleDynamics, ADisabledWheelStopsTouchingAndComesBack) {
    Driving d;
    d.v().SetWheelEnabled(0, false);
    d.w.Run(2.0f);
    EXPECT_FALSE(d.v().IsWheelEnabled(0));
    EXPECT_FALSE(d.v().GetWheelState(0).contact);
    // The load must drop to zero with the contact. A value left over from the last touch would
    // still count in the total.
    EXPECT_FLOAT_EQ(d.v().GetWheelState(0).load, 0.0f);
    // The front-left corner drops onto its body.
    const glm::vec3 frontLeft = ToGlm(d.car->vehicle->CarTransform() * btVector3(-0.9f, -0.25f, 2.2f));
    EXPECT_LT(frontLeft.y, 0.05f);
    d.v().SetWheelEnabled(0, true);
    d.w.Run(2.0f);
    EXPECT_TRUE(d.v().GetWheelState(0).contact);
    EXPECT_NEAR(d.car->Up().y, 1.0f, 1e-3f);
}

TEST(VehicleDynamics, SmallerWheelsLowerTheCar) {
    Driving d;
    const float before = d.car->Position().y;
    for (int i = 0; i < 4; ++i) d.v().SetWheelRadius(i, 0.35f * 0.75f);
    d.w.Run(2.0f);
    // The weight on the springs is unchanged, so they press in as far as before and the car sinks
    // by the lost radius alone: 0.35 × 0.25 = 0.0875 m.
    EXPECT_NEAR(before - d.car->Position().y, 0.35f * 0.25f, 0.01f);
    EXPECT_NEAR(d.v().WheelRadius(2), 0.2625f, 1e-6f);
}

TEST(VehicleDynamics, WheelRaysSeeOnlyWhatTheirFilterAllows) {
    // A plate 0.2 m above the ground in group 8, which the car's body does not collide with.
    constexpr int kPlateGroup = 8;
    struct Case {
        int rayMask;
        float groundY;
    };
    // A mask of -1 has every bit set, so the rays meet the plate at 0.2 m. Clearing the plate's
    // bit lets them pass through to the ground at 0.
    for (const Case c : {Case{-1, 0.2f}, Case{~kPlateGroup, 0.0f}}) {
        SCOPED_TRACE(c.rayMask);
        TestWorld w;
        w.AddGround();
        w.AddStaticBox({0, 0.1f, 0}, {10, 0.1f, 10}, kPlateGroup, ~2);
        TestCar& car = w.AddCar({0, kRestHeight + 0.2f, 0});
        // The mask is set before the world runs, so the car never settles on a surface it should
        // not see.
        car.vehicle->rayMask = c.rayMask;
        w.Run(2.0f);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(car.vehicle->GetWheelState(i).contactPoint.y, c.groundY, 1e-3f);
    }
}

TEST(VehicleDynamics, WheelRaysSkipIgnoredBodies) {
    TestWorld w;
    w.AddGround();
    TestCar& car = w.AddCar({0, kRestHeight + 0.3f, 0});
    // A loose panel wedged under the car that the wheels must not stand on.
    btRigidBody* panel = w.AddStaticBox({0, 0.15f, 0}, {1.5f, 0.15f, 2.0f}, 4, ~2);
    // An ignored body must not end the ray: the wheel has to find the ground behind the panel,
    // whose top is at 0.3 m, and not report that nothing was hit.
    car.vehicle->IgnoreBody(panel);
    w.Run(2.0f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(car.vehicle->GetWheelState(i).contactPoint.y, 0.0f, 1e-3f);
}

TEST(VehicleDynamics, WheelRaysFindTheNearestGroundAmongManyNearbyObjects) {
    // Tiles under and around the car: a few, and more than one query gathers at once (the
    // rays then walk the tree themselves). Either way every wheel stands on the raised tiles.
    for (const int perSide : {2, 16}) {
        SCOPED_TRACE(perSide);
        TestWorld w;
        w.AddGround();
        // The tiles always cover the same 6 m square. Two per side make 4 tiles of 3 m, sixteen
        // make 256 tiles of 0.375 m.
        const float tile = 6.0f / static_cast<float>(perSide);
        for (int x = 0; x < perSide; ++x)
            for (int z = 0; z < perSide; ++z)
                w.AddStaticBox({-3.0f + tile * (static_cast<float>(x) + 0.5f), 0.05f, -3.0f + tile * (static_cast<float>(z) + 0.5f)},
                               {0.5f * tile, 0.05f, 0.5f * tile});
        TestCar& car = w.AddCar({0, kRestHeight + 0.1f, 0});
        w.Run(2.0f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(car.vehicle->GetWheelState(i).contact);
            // The ground lies under the tiles at 0, so both are on the ray's way and the nearer
            // top at 0.1 m has to win.
            EXPECT_NEAR(car.vehicle->GetWheelState(i).contactPoint.y, 0.1f, 1e-3f);
        }
        EXPECT_NEAR(car.TotalLoad(), kWeight, 0.02f * kWeight);
    }
}

TEST(VehicleDynamics, EachWheelStandsOnTheShapeUnderItWhenTheShapesAreNoPlainBoxes) {
    // A step of a different height under each wheel, each made of two boxes (so the wheel ray
    // meets it through Bullet's ray cast, not the slab test), turned about the vertical, plus a
    // ball under the middle of the car that no wheel ray passes through. All of them lie
    // within the box around the four rays; each wheel must find its own step.
    const float heights[4] = {0.04f, 0.08f, 0.12f, 0.16f};
    TestWorld w;
    w.AddGround();
    // A compound shape keeps plain pointers to its children and does not own them, so the boxes
    // are held here while the world steps. Growing the vector moves the owning pointers but not
    // the boxes, and the addresses stay valid.
    std::vector<std::unique_ptr<btBoxShape>> halves;
    const std::vector<WheelSettings> wheels = MakeWheels({});
    for (int i = 0; i < 4; ++i) {
        auto step = std::make_unique<btCompoundShape>();
        const float h = heights[i];
        // Each half is 0.3 m wide and shifted by 0.15 m, so the two meet at the middle and form
        // one 0.6 m square step with its seam at the wheel's position.
        for (const float dx : {-0.15f, 0.15f}) {
            halves.push_back(std::make_unique<btBoxShape>(btVector3(0.15f, 0.5f * h, 0.3f)));
            btTransform child = btTransform::getIdentity();
            child.setOrigin(btVector3(dx, 0, 0));
            step->addChildShape(child, halves.back().get());
        }
        // The centre sits at half the step's height, which puts its underside on the ground and
        // its top at h. Each step is turned by another 0.3 rad, so no two share an orientation.
        btTransform pose(btQuaternion(btVector3(0, 1, 0), 0.3f * static_cast<float>(i + 1)),
                         btVector3(wheels[i].position.x, 0.5f * h, wheels[i].position.z));
        w.AddStaticShape(std::move(step), pose);
    }
    btTransform ball = btTransform::getIdentity();
    ball.setOrigin(btVector3(0, 0.05f, 0));
    // The ball's top is at 0.05 + 0.1 = 0.15 m, above three of the four steps, so a wheel that
    // took it for its ground would show a wrong height.
    w.AddStaticShape(std::make_unique<btSphereShape>(0.1f), ball);
    TestCar& car = w.AddCar({0, kRestHeight + 0.2f, 0});
    w.Run(2.0f);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(car.vehicle->GetWheelState(i).contact);
        EXPECT_NEAR(car.vehicle->GetWheelState(i).contactPoint.y, heights[i], 2e-3f);
    }
    EXPECT_NEAR(car.TotalLoad(), kWeight, 0.05f * kWeight);
}

TEST(VehicleDynamics, WheelsStandOnTheTopFaceOfATurnedOrTiltedBox) {
    // A single box (met by the slab test, not Bullet's ray cast) turned about each axis: every
    // wheel must touch its top face, with the face's normal, wherever the box's frame points.
    struct Case {
        const char* name;
        btQuaternion rotation;
    };
    const Case cases[] = {
        {"turned", btQuaternion(btVector3(0, 1, 0), 0.6f)},
        {"pitched", btQuaternion(btVector3(1, 0, 0), 0.1f)},
        {"rolled", btQuaternion(btVector3(0, 0, 1), -0.1f)},
        {"turned and pitched", btQuaternion(btVector3(0, 1, 0), 0.4f) * btQuaternion(btVector3(1, 0, 0), 0.08f)},
    };
    constexpr float kHalfHeight = 0.1f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w;
        w.AddGround();
        const btTransform pose(c.rotation, btVector3(0.3f, 0.3f, -0.2f));
        const btCollisionObject* slab =
            w.AddStaticShape(std::make_unique<btBoxShape>(btVector3(6, kHalfHeight, 6)), pose);
        // The box's own Y axis in world space, which is the normal of its top face however the box
        // is turned.
        const btVector3 faceUp = pose.getBasis().getColumn(1);
        TestCar& car = w.AddCar({0, kRestHeight + 0.5f, 0});
        // The brake holds the car on the tilted cases, where it would otherwise roll down the
        // slope during the two seconds.
        w.Run(2.0f, [&] { car.vehicle->SetBrake(1.0f); });
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const WheelState& s = car.vehicle->GetWheelState(i);
            ASSERT_TRUE(s.contact);
            EXPECT_EQ(s.ground, slab);
            // Measured along the face normal from the box's centre, every point of the top face
            // lies at the half height, so this holds wherever the wheel stands on it.
            EXPECT_NEAR((ToBt(s.contactPoint) - pose.getOrigin()).dot(faceUp), kHalfHeight, 1e-4f);
            EXPECT_GT(ToBt(s.contactNormal).dot(faceUp), 0.99999f);
        }
        // On a slope the wheels carry only the part of the weight that presses on the face. For
        // 0.1 rad that is cos 0.1 = 0.995 of it.
        EXPECT_NEAR(car.TotalLoad(), kWeight * faceUp.y(), 0.03f * kWeight);
    }
}

TEST(VehicleDynamics, WheelsOnAMovingBodyCarryTheCarAlongAndPushTheBodyBack) {
    // A car at rest on a loose slab that slides sideways over ice: every wheel stands on the
    // slab, so their grip works against the slab's motion (each wheel after the first one
    // meets a slab the earlier wheels have already pushed), and what speeds the car up slows
    // the slab down by the same momentum.
    TestWorld w;
    // Bullet multiplies the two frictions by default, so zero on the ground lets the slab glide.
    // The car's tyres are then the only thing that slows it, which the momentum check needs.
    w.AddGround()->setFriction(0.0f);
    btBoxShape slabShape(btVector3(3.0f, 0.1f, 4.0f));
    constexpr float kSlabMass = 3000.0f;
    btVector3 inertia;
    slabShape.calculateLocalInertia(kSlabMass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(kSlabMass, nullptr, &slabShape, inertia);
    info.m_startWorldTransform.setOrigin(btVector3(0, 0.1f, 0));
    info.m_friction = 0.0f;
    btRigidBody slab(info);
    // A slab at rest would fall asleep during the settling second, and a sleeping body does not
    // take part in the motion.
    slab.setActivationState(DISABLE_DEACTIVATION);
    w.world().addRigidBody(&slab, 1, -1);
    // Takes the slab out of the world before the slab and its shape are destroyed. Being declared
    // after them it is destroyed first, and it also runs when a failed ASSERT leaves the test
    // early.
    struct Leave {
        btDiscreteDynamicsWorld& world;
        btRigidBody& body;
        ~Leave() { world.removeRigidBody(&body); }
    } leave{w.world(), slab};

    TestCar& car = w.AddCar({0, kRestHeight + 0.2f, 0});
    w.Run(1.0f);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(car.vehicle->GetWheelState(i).ground, &slab);
    // Any drift from settling is cleared so that the total momentum starts as the slab's alone,
    // 3000 × 2 = 6000 kg·m/s.
    car.SetVelocity({0, 0, 0});
    const float slabSpeed = 2.0f;
    slab.setLinearVelocity(btVector3(slabSpeed, 0, 0));
    w.Run(1.5f);
    const float carX = car.body->getLinearVelocity().x();
    const float slabX = slab.getLinearVelocity().x();
    // The slab moves along X while the car faces Z, so side grip has to carry the car. With the
    // momentum shared, both should end near 6000 / 4200 = 1.43 m/s.
    EXPECT_NEAR(carX, slabX, 0.05f);  // riding along
    EXPECT_GT(carX, 0.5f);
    EXPECT_NEAR(1200.0f * carX + kSlabMass * slabX, kSlabMass * slabSpeed, 0.02f * kSlabMass * slabSpeed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car.vehicle->GetWheelState(i).ground, &slab);
}

TEST(VehicleDynamics, ResetPutsTheCarUprightAndStillWhereItIs) {
    Driving d;
    d.Accelerate(2.0f);
    btTransform t = d.car->vehicle->CarTransform();
    // A heading of 0.5 rad combined with a roll of 1.7 rad puts the car on its side. Reset has to
    // keep the heading, about 28.6 degrees, and drop only the roll.
    t.setRotation(btQuaternion(btVector3(0, 1, 0), 0.5f) * btQuaternion(btVector3(0, 0, 1), 1.7f));
    t.setOrigin(btVector3(3, 1.5f, 4));
    d.car->body->setCenterOfMassTransform(t);
    d.car->body->setAngularVelocity(btVector3(1, 2, 3));
    // The values are steer, throttle, brake and handbrake, in that order.
    d.v().SetInputs({0.5f, 1.0f, 0.2f, 1.0f});
    d.v().Reset();
    EXPECT_NEAR(d.car->Up().y, 1.0f, 1e-5f);
    EXPECT_NEAR(d.car->HeadingDeg(), 0.5f * 57.29578f, 0.01f);
    // Exact comparison is possible because no step runs between Reset and these checks. Position
    // and speeds must be as Reset left them, before gravity acts.
    EXPECT_EQ(d.car->Position(), glm::vec3(3, 1.5f, 4));
    EXPECT_EQ(ToGlm(d.car->body->getLinearVelocity()), glm::vec3(0.0f));
    EXPECT_EQ(ToGlm(d.car->body->getAngularVelocity()), glm::vec3(0.0f));
    EXPECT_EQ(d.v().inputs().throttle, 0.0f);
    EXPECT_EQ(d.v().inputs().steer, 0.0f);
    EXPECT_EQ(d.v().inputs().handbrake, 0.0f);
    d.w.Run(2.0f);
    EXPECT_NEAR(d.car->Up().y, 1.0f, 1e-3f);  // lands on its wheels
}

TEST(VehicleDynamics, WorksInTheCarFrameWhateverTheBodyFrame) {
    // The body's axes turned a quarter about X and its centre of mass lowered and moved back.
    CarBuild b;
    // After this turn the body's own Y axis points along the car's Z. Code that read up, forward
    // or speed straight from the body would fail here, while it passes when both frames agree.
    b.bodyInCar.setRotation(btQuaternion(btVector3(1, 0, 0), 1.5707963f));
    b.bodyInCar.setOrigin(btVector3(0, -0.1f, -0.2f));
    Driving d({}, b);
    EXPECT_NEAR(d.car->Up().y, 1.0f, 1e-4f);
    EXPECT_NEAR(d.car->TotalLoad(), kWeight, 0.01f * kWeight);
    d.Accelerate(2.0f);
    EXPECT_GT(d.v().ForwardSpeed(), 5.0f);
    EXPECT_GT(d.car->Position().z, 5.0f);
    EXPECT_NEAR(d.car->Position().x, 0.0f, 0.05f);
    d.v().Reset();
    EXPECT_NEAR(d.car->Up().y, 1.0f, 1e-5f);
    EXPECT_NEAR(d.car->HeadingDeg(), 0.0f, 0.1f);
    // The point is 2 m ahead of a car with heading 0, so the world values and the expected
    // car-frame values are the same. Subscribing afterwards is early enough, since the impact is
    // sent only during the next step.
    d.v().NotifyContact(d.car->Position() + glm::vec3(0, 0, 2), {0, 0, -1}, {0, 0, -5});
    ProcessedImpact got;
    d.v().onImpact.Subscribe([&](const ProcessedImpact& i) { got = i; });
    d.w.Step();
    EXPECT_NEAR(got.localVelocity.z, -5.0f, 1e-3f);
    EXPECT_NEAR(got.localPoint.z, 2.0f, 0.05f);
}

TEST(VehicleDynamics, InputsAreClampedToTheirRanges) {
    Driving d;
    d.v().SetInputs({-3.0f, 2.0f, -1.0f, NAN});
    EXPECT_EQ(d.v().inputs().steer, -1.0f);
    EXPECT_EQ(d.v().inputs().throttle, 1.0f);
    EXPECT_EQ(d.v().inputs().brake, 0.0f);
    // NaN needs its own handling, because its comparisons are all false and a plain clamp would
    // let it through into the forces.
    EXPECT_EQ(d.v().inputs().handbrake, 0.0f);
}

TEST(VehicleDynamics, ASleepingCarWakesWhenDriven) {
    Driving d;
    d.w.Run(4.0f);
    // The idle seconds let Bullet put the body to sleep, and this confirms it. From here on only
    // the throttle is touched, so the vehicle itself has to wake the body.
    ASSERT_FALSE(d.car->body->isActive());
    d.Accelerate(1.0f);
    EXPECT_GT(d.v().ForwardSpeed(), 2.0f);
}

TEST(VehicleDynamics, AnInactiveVehicleAppliesNoWheelForces) {
    Driving d;
    d.v().SetActive(false);
    // The body is woken by hand, since a sleeping one would stay hanging at its old height with no
    // wheels to hold it.
    d.car->body->activate(true);
    d.Accelerate(2.0f);
    EXPECT_FALSE(d.v().GetWheelState(0).contact);
    EXPECT_LT(d.car->Position().y, 0.3f);  // resting on its body
    EXPECT_NEAR(d.v().ForwardSpeed(), 0.0f, 0.05f);
    d.v().SetActive(true);
    // Switching back on must lift the car from its body onto its springs again, with no Reset in
    // between.
    d.w.Run(2.0f);
    EXPECT_TRUE(d.v().GetWheelState(0).contact);
}

TEST(VehicleDynamics, TheDrawnWheelTurnsWithTheSteeringAndRollsTheWayTheCarGoes) {
    // Turned a quarter to the right, so a pose put together in the wrong order points elsewhere.
    TestWorld w;
    w.AddGround();
    TestCar& car = w.AddCar({0, kRestHeight, 0}, 90.0f);
    VehicleDynamics& v = *car.vehicle;
    w.Run(1.0f, [&] { v.SetSteer(1.0f); });
    ASSERT_NEAR(v.SteerAngle(), 30.0f, 1e-3f);
    const glm::vec3 right = ToGlm(v.CarTransform().getBasis().getColumn(0));
    const glm::vec3 forward = car.Forward();
    const float a = glm::radians(v.SteerAngle());
    // Steering right swings the right end of the axle backwards. At 30 degrees the axle is 0.87 of
    // the car's right minus 0.5 of its forward.
    const glm::vec3 steeredAxle = std::cos(a) * right - std::sin(a) * forward;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const WheelPose pose = v.GetWheelPose(i);
        const glm::vec3 axle = pose.rotation * glm::vec3(1, 0, 0);
        const glm::vec3 expected = i < 2 ? steeredAxle : right;
        EXPECT_NEAR(glm::distance(axle, expected), 0.0f, 1e-3f);
        EXPECT_NEAR(pose.position.y, v.WheelRadius(i), 0.01f);
    }
    // Rolling forward, the front of a rear wheel dips as its spin angle grows.
    v.SetSteer(0.0f);
    w.Run(0.4f, [&] { v.SetThrottle(0.3f); });
    const float spin = v.GetWheelState(2).spinAngle;
    ASSERT_GT(spin, 0.05f);
    // Between these limits the wheel has turned enough to see and less than a quarter turn, about
    // 1.57 rad, so its front point is still ahead of the axle and clearly lower.
    ASSERT_LT(spin, 1.5f);
    const glm::vec3 front = v.GetWheelPose(2).rotation * glm::vec3(0, 0, 1);
    // For a spin of 0.5 rad the front point lies at 0.88 forward and 0.48 down. The car's axes are
    // read again here because it has moved since the first part.
    EXPECT_NEAR(glm::distance(front, std::cos(spin) * car.Forward() - std::sin(spin) * car.Up()), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace cy::test
