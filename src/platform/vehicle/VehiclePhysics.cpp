/*
 * Connects a scene component to the Bullet wheel simulation: the component's public fields are
 * copied into a VehicleDynamics before a physics step, and contacts and impacts are passed on to
 * the component's own events. The dynamics object is built late, by the first SyncBeforeStep that
 * finds a Rigidbody with a Bullet body and a world; until then queries answer with fallbacks.
 * SyncBeforeStep must run before the step and ProcessAfterStep after it. The per-step copy leaves
 * out the wheels, so once the dynamics exists a wheel change reaches it only through the setters
 * here.
 */
#include "platform/vehicle/VehiclePhysics.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/vehicle/BulletGlm.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "platform/vehicle/VehicleSystem.h"

namespace cy {

namespace {
// GetWheelState returns a reference, so its fallback has to outlive the call.
const WheelState kNoWheelState{};
}  // namespace

VehiclePhysics::VehiclePhysics() { VehicleRegistry::Register(); }

VehiclePhysics::~VehiclePhysics() { Shutdown(); }

void VehiclePhysics::Awake() { body_ = GetComponent<Rigidbody>(); }

// Only the first enable registers with the system; later ones unpark, because disabling leaves the
// registration in place. If no system was found, the next enable tries again.
void VehiclePhysics::OnEnable() {
    if (!system_) {
        system_ = VehicleSystem::Get();
        if (system_) system_->Add(*this);
    } else {
        system_->Unpark(*this);
    }
}

void VehiclePhysics::OnDisable() {
    if (dynamics_) dynamics_->SetActive(false);
}

void VehiclePhysics::OnDestroy() { Shutdown(); }

// Runs from both OnDestroy and the destructor; the cleared pointers leave the second call nothing
// to do.
void VehiclePhysics::Shutdown() {
    if (system_) system_->Remove(*this);
    system_ = nullptr;
    DropDynamics();
}

void VehiclePhysics::DropDynamics() {
    // The listener captures `this`, so it must go before the component does. Zero stands for no
    // listener.
    if (Rigidbody* rb = body_.get(); rb && listener_) rb->RemoveContactListener(listener_);
    listener_ = 0;
    // The world holds a plain pointer to the action, so it is removed before the object is freed.
    if (dynamics_ && world_) world_->RemoveAction(dynamics_.get());
    dynamics_.reset();
    world_ = nullptr;
    bulletBody_ = nullptr;
}

bool VehiclePhysics::EnsureDynamics() {
    if (dynamics_) return true;
    if (!body_) body_ = GetComponent<Rigidbody>();
    Rigidbody* rb = body_.get();
    if (!rb || !rb->bulletBody() || !rb->world()) return false;  // the body is not in a world yet
    world_ = rb->world();
    bulletBody_ = rb->bulletBody();
    dynamics_ = std::make_unique<VehicleDynamics>(*bulletBody_, wheels);
    world_->AddAction(dynamics_.get());
    listener_ = rb->AddContactListener([this](const Collision& c, bool began) { OnBodyContact(c, began); });
    // This subscription lives in the dynamics' own list and ends with it, so no handle is kept.
    dynamics_->onImpact.Subscribe([this](const ProcessedImpact& i) { onImpact.Dispatch(i); });
    return true;
}

void VehiclePhysics::SyncBeforeStep() {
    if (dynamics_ && !body_) DropDynamics();  // the Rigidbody (and its Bullet body) is gone
    if (!dynamics_ && !EnsureDynamics()) return;
    Rigidbody& rb = *body_;
    VehicleDynamics& d = *dynamics_;
    // Only a body that is in the world can be driven. Switched-off cars stay registered:
    // they are told apart first, without reaching into their Bullet bodies.
    d.SetActive(isActiveAndEnabled() && rb.isActiveAndEnabled() && bulletBody_->getBroadphaseHandle() != nullptr);
    // An inactive car skips the copying; fields changed meanwhile arrive with its next active
    // step.
    if (!d.active()) return;
    // Values written straight to the dynamics' params are overwritten here each active step,
    // except slidingFrictionRatio and lateralRelaxation, which are not copied and keep their
    // defaults.
    VehicleParams& p = d.params;
    p.maxSpeedForward = maxSpeedForward;
    p.maxSpeedReverse = maxSpeedReverse;
    p.maxDriveForce = maxDriveForce;
    p.maxBrakeForce = maxBrakeForce;
    p.maxHandbrakeForce = maxHandbrakeForce;
    p.tireFriction = tireFriction;
    p.maxSteerAngle = maxSteerAngle;
    p.steerSpeed = steerSpeed;
    p.aerodynamicDownforce = aerodynamicDownforce;
    p.antiRoll = antiRoll;
    p.rollingResistance = rollingResistance;
    p.rollInfluence = rollInfluence;
    p.tractionControl = tractionControl;
    p.tractionControlRatio = tractionControlRatio;
    p.brakeAssist = brakeAssist;
    p.brakeAssistRatio = brakeAssistRatio;
    p.steeringLimit = steeringLimit;
    p.steeringLimitRatio = steeringLimitRatio;
    p.steeringAssist = steeringAssist;
    p.steeringAssistRatio = steeringAssistRatio;
    p.driveBalance = driveBalance;
    p.impactInterval = impactInterval;
    p.impactThreshold = impactThreshold;
    d.SetInputs({steerInput, throttleInput, brakeInput, handbrakeInput});

    // The body's frame (centre of mass, principal axes) moves when colliders change.
    const btTransform object = rb.pose();
    // Body pose relative to the car: with an unrotated car at (10, 0, 0) and its centre of mass at
    // (10, 0.5, 0), the offset is (0, 0.5, 0).
    d.SetChassisFrame(object.inverse() * bulletBody_->getCenterOfMassTransform());
    // Wheels stand on what the body collides with.
    if (const btBroadphaseProxy* proxy = bulletBody_->getBroadphaseHandle()) {
        d.rayGroup = proxy->m_collisionFilterGroup;
        // The layer mask can only narrow what the body collides with: 0111 and 0101 give 0101.
        d.rayMask = proxy->m_collisionFilterMask & static_cast<int>(wheelLayerMask);
    }
}

void VehiclePhysics::ProcessAfterStep() {
    if (dynamics_) dynamics_->ProcessImpacts();
}

void VehiclePhysics::OnBodyContact(const Collision& c, bool began) {
    if (!began || !dynamics_ || !dynamics_->active()) return;
    // Without contact points, the centre of mass and a zero normal are reported.
    glm::vec3 point = rigidbody() ? rigidbody()->worldCenterOfMass() : transform().position();
    glm::vec3 normal(0.0f);
    if (c.contactCount() > 0) {
        // Only the first point is used, so a touch with several points counts as one contact.
        point = c.GetContact(0).point;
        normal = c.GetContact(0).normal;
    }
    ContactSource source;
    if (c.rigidbody) source.other = c.rigidbody->bulletBody();
    dynamics_->NotifyContact(point, normal, c.relativeVelocity, source);
    // Dispatched after NotifyContact, so a handler reading ImpactSum finds this contact included.
    onImpactCollider.Dispatch(c);
}

float VehiclePhysics::ForwardSpeed() const {
    if (dynamics_) return dynamics_->ForwardSpeed();
    const Rigidbody* rb = body_.get();
    return rb ? glm::dot(rb->velocity(), transform().forward()) : 0.0f;
}

float VehiclePhysics::SteerAngle() const { return dynamics_ ? dynamics_->SteerAngle() : 0.0f; }

const WheelState& VehiclePhysics::GetWheelState(int i) const {
    if (!dynamics_ || i < 0 || i >= dynamics_->WheelCount()) return kNoWheelState;
    return dynamics_->GetWheelState(i);
}

void VehiclePhysics::SetWheelEnabled(int i, bool on) {
    if (i < 0 || i >= WheelCount()) return;
    // Stored here too, so a dynamics object built later starts with the same setting.
    wheels[static_cast<std::size_t>(i)].enabled = on;
    if (dynamics_) dynamics_->SetWheelEnabled(i, on);
}

bool VehiclePhysics::IsWheelEnabled(int i) const {
    return i >= 0 && i < WheelCount() && wheels[static_cast<std::size_t>(i)].enabled;
}

void VehiclePhysics::SetWheelRadius(int i, float radius) {
    if (i < 0 || i >= WheelCount()) return;
    wheels[static_cast<std::size_t>(i)].radius = std::max(0.01f, radius);
    if (dynamics_) dynamics_->SetWheelRadius(i, radius);
}

float VehiclePhysics::WheelRadius(int i) const {
    return i >= 0 && i < WheelCount() ? wheels[static_cast<std::size_t>(i)].radius : 0.0f;
}

void VehiclePhysics::Reset() {
    // The fields are cleared as well, or the next SyncBeforeStep would copy the old inputs back.
    steerInput = throttleInput = brakeInput = handbrakeInput = 0.0f;
    if (dynamics_) dynamics_->Reset();
}

glm::vec3 VehiclePhysics::ImpactSum() const { return dynamics_ ? dynamics_->ImpactSum() : glm::vec3(0.0f); }

}  // namespace cy
