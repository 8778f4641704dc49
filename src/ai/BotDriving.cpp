#include "ai/BotDriving.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/vehicle/VehiclePhysics.h"

namespace cy::bot {

NavMeshAgent* CreateNavigator(GameObject& car, float speed, float acceleration, float stoppingDistance) {
    GameObject* child = CreateGameObject("Navigator", &car.transform());
    child->transform().SetLocalPosition(glm::vec3(0.f));
    auto* agent = child->AddComponent<NavMeshAgent>();
    agent->autoBraking = true;
    agent->radius = kAgentRadius;
    agent->speed = speed;
    agent->acceleration = acceleration;
    agent->stoppingDistance = stoppingDistance;
    agent->height = kAgentHeight;
    agent->avoidancePriority = kAgentPriority;
    // Re-aimed at the next corner every planning step: it must not brake for the corner
    // itself, nor for other cars (see NavMeshAgent's speed profiles).
    agent->speedProfile = NavSpeedProfile::Pursuit;
    // The car turns itself; nothing reads where the navigator faces, and turning it every
    // step (through the car's own rotation) would cost a quaternion chain per car per step.
    agent->updateRotation = false;
    return agent;
}

void EnsureNavigator(GameObject& car, const VehiclePhysics* vehicle, float acceleration, float stoppingDistance,
                     Ref<GameObject>& navigatorObject, Ref<NavMeshAgent>& navigator) {
    if (!navigatorObject) {
        const float speed = vehicle ? vehicle->MaxSpeedForwardMs() : 0.f;
        NavMeshAgent* agent = CreateNavigator(car, speed, acceleration, stoppingDistance);
        navigator = agent;
        navigatorObject = &agent->gameObject();
    } else if (!navigator) {
        navigator = navigatorObject->GetComponent<NavMeshAgent>();
    }
}

float AngleTo(const Transform& t, glm::vec3 point) {
    const glm::vec3 local = t.InverseTransformPoint(point);
    return std::atan2(local.x, local.z) * kRadToDeg;
}

float LocalRollDegrees(const Transform& t) {
    const float roll = t.localEulerAngles().z;
    return roll < 0.f ? roll + 360.f : (roll >= 360.f ? roll - 360.f : roll);
}

bool IsLying(const Transform& t) {
    // The roll is the twist left after yaw and pitch, so the car's up axis has height
    // cos(pitch) * cos(roll) with cos(pitch) >= 0. Well above cos 60 the roll is inside
    // +-53 degrees and the car is not lying; this spares the Euler angles (atan2s in double)
    // on nearly every call. Written for any length of quaternion, hence the norm.
    const glm::quat q = t.localRotation();
    const float n2 = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    const float upY = q.w * q.w - q.x * q.x + q.y * q.y - q.z * q.z;
    if (upY > 0.6f * n2) return false;
    const float roll = LocalRollDegrees(t);
    return roll > kLyingRollMin && roll < kLyingRollMax;
}

float AgentSpeed(const NavMeshAgent* agent) { return agent ? glm::length(agent->velocity()) : 0.f; }

bool StoodTooLong(float forwardSpeed, float dt, bool reversing, float& stoodFor, float limit) {
    // Slow moments add up; only the end of a reversing period clears them.
    if (std::fabs(forwardSpeed) > kStandstillSpeed || reversing) return false;
    stoodFor += dt;
    return stoodFor >= limit;
}

float WriteControls(VehiclePhysics& v, float targetAngle, float agentSpeed, bool reversing) {
    const float maxSteer = v.maxSteerAngle;
    const float steer = maxSteer > 0.f ? std::clamp(targetAngle / maxSteer, -1.f, 1.f) : 0.f;
    const float top = v.MaxSpeedForwardMs();
    const float throttle = top > 0.f ? std::clamp(agentSpeed / top, -1.f, 1.f) : 0.f;
    v.steerInput = steer;
    v.throttleInput = reversing ? -1.f : throttle;
    v.brakeInput = std::clamp(1.f - throttle, 0.f, 1.f);
    return steer;
}

void PutBackOnWheels(Transform& t) {
    t.SetPosition(t.position() + glm::vec3(0.f, kRightingLift, 0.f));
    const glm::vec3 e = t.localEulerAngles();
    t.SetLocalEulerAngles(glm::vec3(e.x, e.y, 0.f));
}

}  // namespace cy::bot
