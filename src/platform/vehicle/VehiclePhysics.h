#pragma once
// The vehicle physics component: drives the Rigidbody on the same object on raycast wheels
// (VehicleDynamics, which explains the model). Its public fields are the handling the game
// sets and tunes, and the driver's controls that the driving input or an AI driver writes
// every physics step; both reach the simulation right before each step.
//
// Impacts: every contact that begins on the car's body goes into the running impact sum and
// then to onImpactCollider (with the engine's Collision); after the step's contacts the
// gathered ones become at most one ProcessedImpact per `impactInterval`, told to onImpact.
//
// Frames: wheels, speeds and impacts are in the car object's own frame (Y up, +Z forward),
// whatever frame the physics world gives the body.

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/EventList.h"
#include "platform/vehicle/VehicleDynamics.h"

namespace cy {

class PhysicsWorld;

class VehiclePhysics final : public Component {
public:
    VehiclePhysics();
    ~VehiclePhysics() override;

    // [SECTION] Handling (units as in VehicleParams.h)
    /// Top speed of the drive, km/h.
    float maxSpeedForward = 50.0f;
    /// Top speed in reverse, km/h.
    float maxSpeedReverse = 20.0f;
    /// Drive force at full throttle, N.
    float maxDriveForce = 4000.0f;
    /// Brake force at full brake, N.
    float maxBrakeForce = 16000.0f;
    /// Handbrake force, N (on the wheels that do not steer).
    float maxHandbrakeForce = 12000.0f;
    /// Tyre friction coefficient.
    float tireFriction = 1.8f;
    /// Steering angle at full steer, degrees.
    float maxSteerAngle = 30.0f;
    /// Steering speed, degrees/s.
    float steerSpeed = 200.0f;
    /// Downforce: extra load as a fraction of the weight at 10 m/s (∝ speed²).
    float aerodynamicDownforce = 0.0f;
    /// Anti-roll stiffness as a fraction of the suspension stiffness.
    float antiRoll = 0.3f;
    /// Rolling resistance, percent of each tyre's load.
    float rollingResistance = 1.5f;
    /// Height of the tyre forces, 0 (centre of mass) .. 1 (contact patch).
    float rollInfluence = 0.4f;
    bool tractionControl = false;
    float tractionControlRatio = 1.0f;
    bool brakeAssist = false;
    float brakeAssistRatio = 1.0f;
    bool steeringLimit = false;
    float steeringLimitRatio = 1.0f;
    bool steeringAssist = false;
    float steeringAssistRatio = 1.0f;
    /// Front share of the drive, 0..1.
    float driveBalance = 0.5f;
    /// Shortest time between processed impacts, s.
    float impactInterval = 0.2f;
    /// Mean contact speed below which no impact is processed, m/s.
    float impactThreshold = 0.5f;
    /// The wheels, in the car's frame. Read when the simulation starts; change a running
    /// car's wheels through the wheel operations below.
    std::vector<WheelSettings> wheels;
    /// Layers the wheels may stand on, on top of what the car's body collides with.
    std::uint32_t wheelLayerMask = 0xFFFFFFFFu;

    // [SECTION] Driver's controls (clamped when they reach the simulation)
    float steerInput = 0.0f;      ///< -1 (left) .. 1 (right)
    float throttleInput = 0.0f;   ///< -1 (reverse) .. 1 (forward)
    float brakeInput = 0.0f;      ///< 0..1
    float handbrakeInput = 0.0f;  ///< 0..1

    // [SECTION] Read-outs and operations
    /// Speed along the car's forward axis, m/s, negative backwards.
    float ForwardSpeed() const;
    /// `maxSpeedForward` in m/s.
    float MaxSpeedForwardMs() const { return maxSpeedForward / 3.6f; }
    /// The steered wheels' angle now, degrees.
    float SteerAngle() const;
    int WheelCount() const { return static_cast<int>(wheels.size()); }
    /// Last step's state of wheel `i` (a default state before the simulation runs).
    const WheelState& GetWheelState(int i) const;
    void SetWheelEnabled(int i, bool on);
    bool IsWheelEnabled(int i) const;
    void SetWheelRadius(int i, float radius);
    float WheelRadius(int i) const;
    /// Puts the car upright and still where it is, and zeroes the controls.
    void Reset();
    /// Running sum of the contact velocities since the previous processed impact, m/s.
    glm::vec3 ImpactSum() const;

    /// Each contact that began on the car's body, after its velocity joined the sum.
    EventList<const Collision&> onImpactCollider;
    /// Each processed impact.
    EventList<const ProcessedImpact&> onImpact;

    /// The simulation, once the body is in a physics world (null before). Switching it on and
    /// off is this component's job (it follows isActiveAndEnabled()).
    VehicleDynamics* dynamics() const { return dynamics_.get(); }
    Rigidbody* rigidbody() const { return body_.get(); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class VehicleSystem;
    void SyncBeforeStep();
    void ProcessAfterStep();
    bool EnsureDynamics();
    void DropDynamics();
    void Shutdown();
    void OnBodyContact(const Collision& c, bool began);

    Ref<Rigidbody> body_;
    PhysicsWorld* world_ = nullptr;
    btRigidBody* bulletBody_ = nullptr;
    std::unique_ptr<VehicleDynamics> dynamics_;
    Rigidbody::ListenerId listener_ = 0;
    class VehicleSystem* system_ = nullptr;  // the system this vehicle joined
    std::uint64_t systemSeq_ = 0;            // its place in the system's joining order
    bool parked_ = false;                    // left out of the system's passes while switched off
};

}  // namespace cy
