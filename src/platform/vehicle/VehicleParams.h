#pragma once
// Handling of one vehicle as plain data. Every field may change at run time (upgrades, the
// tuning sliders, a wreck losing its grip); the next physics step uses the new value.

namespace cy {

struct VehicleParams {
    /// Speed up to which the drive pushes forward, km/h. Above it the drive cuts out; a boost
    /// or a slope may still carry the car faster.
    float maxSpeedForward = 50.0f;
    /// Speed up to which the drive pushes in reverse, km/h.
    float maxSpeedReverse = 20.0f;
    /// Drive force at full throttle, N, shared by the driven wheels.
    float maxDriveForce = 4000.0f;
    /// Brake force at full brake, N, shared by the enabled wheels.
    float maxBrakeForce = 16000.0f;
    /// Handbrake force at full handbrake, N, shared by the enabled wheels that do not steer.
    float maxHandbrakeForce = 12000.0f;

    /// Tyre friction coefficient: a tyre grips with up to this × its load.
    float tireFriction = 1.8f;
    /// Grip of a locked or spinning tyre as a fraction of its full grip.
    float slidingFrictionRatio = 0.8f;

    /// Steering angle of the steered wheels at full steer, degrees.
    float maxSteerAngle = 30.0f;
    /// How fast the steered wheels turn towards the wanted angle, degrees per second.
    float steerSpeed = 200.0f;

    /// Aerodynamic downforce: extra load, as a fraction of the car's weight, at 10 m/s;
    /// it grows with the square of the forward speed.
    float aerodynamicDownforce = 0.0f;
    /// Anti-roll bar stiffness as a fraction of the suspension stiffness: load moves from the
    /// less compressed wheel of an axle to the more compressed one.
    float antiRoll = 0.3f;
    /// Rolling resistance of each tyre, percent of its load (1 = a road tyre on tarmac).
    float rollingResistance = 1.5f;
    /// Where tyre forces act, 0..1: 1 at the contact patch (full body roll and pitch), 0 at
    /// the height of the centre of mass (none). Low values keep a car on its wheels.
    float rollInfluence = 0.4f;
    /// Tyre forces on a wheel are limited to cancelling this share of its sliding per step.
    float lateralRelaxation = 0.9f;

    /// Traction control: cuts the drive so the driven wheels do not spin. The ratio (0..1)
    /// says how much of the excess drive is cut.
    bool tractionControl = false;
    float tractionControlRatio = 1.0f;
    /// Brake assist: an anti-lock brake that keeps each wheel's brake force within its grip,
    /// so braking wheels keep rolling and steering. The ratio (0..1) says how much of the
    /// excess is cut.
    bool brakeAssist = false;
    float brakeAssistRatio = 1.0f;
    /// Steering limit: less steering at speed, down to the angle at which the front tyres
    /// reach their grip. The ratio (0..1) blends from the full angle to that angle.
    bool steeringLimit = false;
    float steeringLimitRatio = 1.0f;
    /// Steering assist: counter-steers when the rear of the car slides out. The ratio (0..1)
    /// is the share of the rear axle's slide angle added to the steering.
    bool steeringAssist = false;
    float steeringAssistRatio = 1.0f;
    /// Share of the drive force that goes to the driven front wheels, 0..1 (0 = rear-wheel
    /// drive, 1 = front-wheel drive). When only one axle has driven wheels it gets all.
    float driveBalance = 0.5f;

    /// Shortest time between two processed impacts, s.
    float impactInterval = 0.2f;
    /// Mean contact speed below which gathered contacts make no processed impact, m/s.
    float impactThreshold = 0.5f;
};

}  // namespace cy
