#pragma once
// Raycast-wheel vehicle simulation on a Bullet rigid body.
//
// [SECTION] How it runs
// The vehicle is a btActionInterface: Bullet calls updateAction once per fixed step, after
// integrating the bodies. One constructor adds it to a world itself; the other leaves that
// to the owner (the engine's physics world keeps actions across world replacement). There it casts one ray
// per enabled wheel (from the wheel's top-of-travel centre straight down the chassis' up
// axis), applies spring, damper and anti-roll forces, the downforce, and the tyre forces
// as impulses on the chassis (and the opposite impulses on a dynamic body under a wheel).
// Nothing else happens inside Bullet's step: no handlers are called there.
//
// [SECTION] Tyre model
// A tyre grips with up to friction × load. Sideways it works to cancel the contact patch's
// sliding within one step; along its rolling direction it passes drive, brake and rolling
// resistance. Both share the friction circle. Brake force above the grip locks the wheel
// (it then slides with the sliding friction and stops steering); drive force above the grip
// spins it up (the surplus speeds up the wheel's surface, the tyre slides and loses most of
// its side grip). Traction control and brake assist cut the drive and brake to the grip.
//
// [SECTION] Impacts
// The physics layer calls NotifyContact for each contact that begins on the car's body,
// after the step (VehicleContactFeed does this from Bullet's manifolds). The vehicle adds
// the contact velocity to its running sum and tells onContact. ProcessImpacts, called once
// per physics step outside Bullet's step, turns the gathered contacts into at most one
// ProcessedImpact per `impactInterval` and tells onImpact.
//
// [SECTION] Budget
// A step casts one ray per enabled wheel and never allocates. A sleeping chassis with no
// drive input costs nothing; drive input wakes it. Where a wheel is drawn is no part of the
// step (a headless match never asks): GetWheelPose works it out when called.

#include <array>
#include <cstdint>
#include <span>
#include <typeinfo>
#include <vector>

#include <BulletDynamics/Dynamics/btActionInterface.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>
#include <glm/glm.hpp>

#include "platform/vehicle/EventList.h"
#include "platform/vehicle/VehicleImpact.h"
#include "platform/vehicle/VehicleInputs.h"
#include "platform/vehicle/VehicleParams.h"
#include "platform/vehicle/WheelSettings.h"
#include "platform/vehicle/WheelState.h"

class btCollisionWorld;
class btDiscreteDynamicsWorld;
class btRigidBody;

namespace cy {

class VehicleDynamics final : public btActionInterface {
public:
    /// Drives `chassis` (a dynamic body already in `world`) on `wheels`; adds itself to the
    /// world as an action at once and removes itself when destroyed. Both must outlive it.
    VehicleDynamics(btDiscreteDynamicsWorld& world, btRigidBody& chassis,
                    std::span<const WheelSettings> wheels, const VehicleParams& params = {});
    /// The same, but the owner adds the vehicle to a world as an action (and removes it).
    VehicleDynamics(btRigidBody& chassis, std::span<const WheelSettings> wheels, const VehicleParams& params = {});
    ~VehicleDynamics() override;
    VehicleDynamics(const VehicleDynamics&) = delete;
    VehicleDynamics& operator=(const VehicleDynamics&) = delete;

    /// Handling parameters; change them at any time.
    VehicleParams params;
    /// Collision filter of the wheel rays: a ray sees an object when the object's group is in
    /// `rayMask` and `rayGroup` is in the object's mask. The car's own body, objects without
    /// contact response (triggers) and bodies in `IgnoreBody` are never seen.
    int rayGroup = 1;
    int rayMask = -1;

    /// Switches the simulation on or off (off: no wheel forces, no contacts, no impacts).
    void SetActive(bool on);
    bool active() const { return active_; }

    /// Sets the driver's controls, clamped to their ranges.
    void SetInputs(const VehicleInputs& in);
    void SetSteer(float steer);
    void SetThrottle(float throttle);
    void SetBrake(float brake);
    void SetHandbrake(float handbrake);
    const VehicleInputs& inputs() const { return inputs_; }

    /// Speed along the chassis' forward axis, m/s, negative when moving backwards.
    float ForwardSpeed() const;
    /// `params.maxSpeedForward` in m/s.
    float MaxSpeedForwardMs() const { return params.maxSpeedForward / 3.6f; }
    /// The angle the steered wheels have now, degrees (positive = right).
    float SteerAngle() const { return steerAngle_; }

    int WheelCount() const { return static_cast<int>(wheels_.size()); }
    const WheelSettings& GetWheelSettings(int i) const { return wheels_[i].settings; }
    /// Replaces the build of wheel `i` (radius, suspension, flags); takes effect next step.
    void SetWheelSettings(int i, const WheelSettings& s);
    const WheelState& GetWheelState(int i) const { return wheels_[i].state; }
    /// Where wheel `i` is drawn now: the car's pose now with the wheel's suspension, steering
    /// and spin of the last step. Worked out on each call; nothing in the step needs it.
    WheelPose GetWheelPose(int i) const;
    /// Enables or disables wheel `i`; a disabled wheel loses contact at once.
    void SetWheelEnabled(int i, bool on);
    bool IsWheelEnabled(int i) const { return wheels_[i].settings.enabled; }
    /// Changes the radius of wheel `i`, m (clamped to at least 0.01).
    void SetWheelRadius(int i, float radius);
    float WheelRadius(int i) const { return wheels_[i].settings.radius; }

    /// Pose of the chassis body's frame (its centre of mass and principal axes, as Bullet
    /// holds it) in the car's frame. Wheels, speeds and impacts are in the car's frame
    /// (Y up, +Z forward); by default the two frames are the same.
    void SetChassisFrame(const btTransform& bodyInCar);
    /// World pose of the car's frame, m.
    btTransform CarTransform() const;

    /// Wheel rays never hit `body` (e.g. parts hanging on the car). Set up once; not per step.
    void IgnoreBody(const btCollisionObject* body);

    /// Zeroes velocities, forces and inputs, and puts the car upright (same heading) where it is.
    void Reset();

    /// Reports one contact that began on the car's body (see VehicleImpact.h for the units).
    /// Ignored while inactive.
    void NotifyContact(const glm::vec3& worldPoint, const glm::vec3& worldNormal,
                       const glm::vec3& relativeVelocity, const ContactSource& source = {});
    /// Makes a processed impact from the gathered contacts when `impactInterval` has passed
    /// since the previous one. Call once per physics step, outside Bullet's step.
    void ProcessImpacts();
    /// Running sum of the contact velocities gathered since the previous processed impact, m/s.
    glm::vec3 ImpactSum() const { return impactSum_; }
    int ImpactCount() const { return impactCount_; }

    /// Each contact that began on the body, after it was added to the running sum.
    EventList<const ContactEvent&> onContact;
    /// Each processed impact.
    EventList<const ProcessedImpact&> onImpact;

    btRigidBody& body() const { return *body_; }
    /// Simulated time of this vehicle, s (advances with every step while active).
    double simulationTime() const { return time_; }

    // btActionInterface
    void updateAction(btCollisionWorld* world, btScalar dt) override;
    void debugDraw(btIDebugDraw* drawer) override;

private:
    struct Wheel {
        WheelSettings settings;
        WheelState state;
        float suspensionLength = 0.0f;  // current spring length from the top of travel, m
        float spinSpeed = 0.0f;         // surplus surface speed of a spinning wheel, m/s, signed
        float rollSpeed = 0.0f;         // surface speed for the spin angle, m/s
        int antiRollPartner = -1;
        bool front = false;
        btVector3 rayFrom{0, 0, 0};  // top of the wheel's ray this step, world, m
        btVector3 rayTo{0, 0, 0};    // its bottom, world, m
        btVector3 rayLo{0, 0, 0}, rayHi{0, 0, 0};  // the box around the ray, world, m
        btVector3 hitPoint{0, 0, 0};
        btVector3 hitNormal{0, 1, 0};
        const btCollisionObject* hitObject = nullptr;
        // Velocity of the car's point at the contact against the ground there, this step, m/s.
        btVector3 contactVelocity{0, 0, 0};
    };

    void RebuildLayout();
    void UpdateSteering(float dt, const btVector3& linVel, const btVector3& angVel,
                        const btTransform& car, const btVector3& com);
    void GatherRayCandidates(btCollisionWorld* world, const btTransform& t, const btVector3& up);
    void CastWheel(btCollisionWorld* world, Wheel& w, const btVector3& up);
    bool HasDriveInput() const;

    btDiscreteDynamicsWorld* world_ = nullptr;  // set when the vehicle added itself
    btRigidBody* body_;
    btTransform bodyInCar_;
    btTransform carInBody_;
    std::vector<Wheel> wheels_;
    std::vector<const btCollisionObject*> ignored_;
    // What the wheel rays of this step may meet: one broadphase query for all wheels instead
    // of one tree walk per ray. More than fit here, and each ray walks the tree itself. Each
    // candidate keeps the box its shape fills this step (world, m), so a ray passing beside
    // it skips the exact test; a shape that is no box is also passed by when the ray misses
    // the box it fills in its own frame (Bullet's ray cast against a car costs a lot).
    struct RayCandidate {
        const btCollisionObject* object = nullptr;
        btVector3 lo, hi;  // the box its shape fills, widened a little, world, m
        bool posed = false;  // `box` and the box's pose are worked out (when a ray first reaches it)
        bool box = false;    // a single box: met by the slab test
        btVector3 half;                    // a box's half extents, m
        btVector3 localLo, localHi;        // any other shape's box in its own frame, widened, m
        btTransform boxWorld, boxInverse;  // the box's (or the shape's) frame, world
    };
    std::array<RayCandidate, 32> rayCandidates_{};
    // The last broadphase type seen to derive from Bullet's tree broadphase (null: none yet).
    const std::type_info* treeBroadphaseType_ = nullptr;
    int rayCandidateCount_ = 0;
    bool rayCandidatesOverflow_ = true;
    VehicleInputs inputs_;
    bool active_ = false;
    float steerAngle_ = 0.0f;
    float wheelbase_ = 2.5f;
    float rearAxleZ_ = -1.25f;  // rear axle position along the chassis, m
    double time_ = 0.0;

    glm::vec3 impactSum_{0.0f};
    int impactCount_ = 0;
    float strongestContact_ = -1.0f;
    glm::vec3 strongestWorldPoint_{0.0f};
    glm::vec3 strongestLocalPoint_{0.0f};
    double lastImpactTime_ = -1e9;
};

}  // namespace cy
