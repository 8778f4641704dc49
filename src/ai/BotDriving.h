#pragma once
// What the two computer drivers (VehicleBotInput, VehicleChaseInput) share: their
// navigation agent child, the angle to the steering point, the steering and throttle rule
// and the lying-on-its-side test.

#include <glm/glm.hpp>

#include "platform/core/Object.h"

namespace cy {

class GameObject;
class NavMeshAgent;
class Transform;
class VehiclePhysics;

namespace bot {

/// Radius of a driver's navigation agent, m.
inline constexpr float kAgentRadius = 2.f;
/// Height of a driver's navigation agent, m.
inline constexpr float kAgentHeight = 2.f;
/// Avoidance priority of a driver's navigation agent (least important).
inline constexpr int kAgentPriority = 99;
/// Radians to degrees as the drivers convert.
inline constexpr float kRadToDeg = 57.29578f;
/// A car lying on its side or roof has a roll strictly between these, degrees.
inline constexpr float kLyingRollMin = 60.f;
inline constexpr float kLyingRollMax = 300.f;
/// Righting only happens at or below this signed forward speed, m/s.
inline constexpr float kLyingMaxSpeed = 5.f;
/// How far a righting lifts the car, m.
inline constexpr float kRightingLift = 2.f;
/// Standstill: at or below this absolute forward speed, m/s.
inline constexpr float kStandstillSpeed = 1.f;

/// Makes the child "Navigator" of `car` at local (0, 0, 0) with its agent: auto-braking,
/// radius 2, height 2, avoidance priority 99, the given speed (m/s), acceleration (m/s²) and
/// stopping distance (m), on the pursuit speed profile.
NavMeshAgent* CreateNavigator(GameObject& car, float speed, float acceleration, float stoppingDistance);

/// A driver's first run: makes the navigator child when the car has none (a copy of a car
/// brings its own, whose agent is then picked up) at the car's top speed in m/s.
void EnsureNavigator(GameObject& car, const VehiclePhysics* vehicle, float acceleration, float stoppingDistance,
                     Ref<GameObject>& navigatorObject, Ref<NavMeshAgent>& navigator);

/// Signed horizontal angle from the nose of `t` to `point`, degrees (positive = right).
float AngleTo(const Transform& t, glm::vec3 point);

/// Roll of the local rotation of `t` (about its forward axis), 0..360 degrees.
float LocalRollDegrees(const Transform& t);
/// On its side or roof: roll strictly between 60 and 300 degrees.
bool IsLying(const Transform& t);

/// The agent's current speed, m/s (0 without an agent).
float AgentSpeed(const NavMeshAgent* agent);

/// Adds a slow moment (forward speed at or below the standstill speed, not reversing) to
/// `stoodFor`, seconds; true once it reaches `limit`: the car should back away.
bool StoodTooLong(float forwardSpeed, float dt, bool reversing, float& stoodFor, float limit);

/// Writes steer = clamp(angle / max steering angle), throttle = clamp(agent speed / top
/// speed), brake = clamp(1 - throttle); while reversing the throttle is -1 (the brake stays).
/// Returns the steering value written.
float WriteControls(VehiclePhysics& v, float targetAngle, float agentSpeed, bool reversing);

/// Lifts the car 2 m and takes the roll out of its local rotation (pitch and heading stay).
void PutBackOnWheels(Transform& t);

}  // namespace bot
}  // namespace cy
