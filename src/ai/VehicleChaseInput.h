#pragma once
// The chaser driver: a pursuer placed in a scene that hunts the player's vehicle. It drives
// like the opponent driver (the same agent child, steering and throttle rule) but plans in
// every physics step and marks each path corner with an empty object under the waypoint
// parent; its only target is the player (or, on request, the nearest waypoint) and it does
// not re-target on arrival. Its anti-roll rises with speed, it backs off for 2 s after
// hitting an object whose root is tagged "Player", it rights itself after 5 s on its side
// or roof (3 s later), and once told to retire it removes itself when off-screen.
//
// Markers are reused from step to step (same names, positions, parent and scale as fresh
// ones would have); markers a step does not need are switched off.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class GameObject;
class MeshRenderer;
class NavMeshAgent;
class NodeWaypoint;
class Transform;
class VehiclePhysics;

class VehicleChaseInput : public Component {
public:
    /// Acceleration of the navigation agent, m/s².
    static constexpr float kAgentAcceleration = 35.f;
    /// Seconds of reversing.
    static constexpr float kReverseSeconds = 2.f;
    /// Seconds on the side or roof (more than) before a righting is scheduled.
    static constexpr float kLyingSeconds = 5.f;
    /// Seconds from scheduling to the righting.
    static constexpr float kRightingDelay = 3.f;
    /// Seconds from SetRedundant to retiring.
    static constexpr float kRetireDelay = 5.f;
    /// Local scale of a path marker.
    static constexpr float kMarkerScale = 4.f;

    std::string botName;                 ///< the object's name at start; names the markers
    bool isTank = false;                 ///< no effect
    Ref<MeshRenderer> body;              ///< the body renderer, for the off-screen test
    bool isRedundant = false;            ///< retired: removed once off-screen
    bool isTest = false;                 ///< chase the player from the first run
    std::vector<glm::vec3> pathPoints;   ///< corners of this step's path, world m
    std::vector<Ref<Transform>> pathTransforms;  ///< this step's markers
    bool useNavigator = false;           ///< planning and driving on; set by the first run
    Ref<NavMeshAgent> navigator;
    Ref<GameObject> navigatorObject;
    Ref<Transform> currentTarget;        ///< the player's vehicle, a waypoint, or none
    Ref<NodeWaypoint> nodeTarget;        ///< the waypoint GetStartingTarget chose
    Ref<Transform> currentSubTarget;     ///< the marker (or the target) steered at
    float antiRollFactor = 200.f;        ///< speed divisor of the anti-roll raise, m/s
    float distanceTreshold = 10.f;       ///< the agent's stopping distance, m
    float m_targetSteer = 0.f;
    float m_nextSteerTime = 0.f;
    float m_targetThrottle = 0.f;
    float m_targetBrake = 0.f;
    float m_nextThrottleTime = 0.f;
    float targetAngle = 0.f;             ///< nose to steering point, degrees, positive = right
    bool lockedToTarget = false;
    Ref<VehiclePhysics> m_vehicle;
    bool throttleBack = false;
    float throttleBackTresholdTime = 3.f;
    float currentThrottleBackTime = 0.f;
    float waitTimeToReset = 0.f;
    float antiRollCacheVal = 0.f;        ///< the car's anti-roll at start
    bool resetting = false;
    float navSpeed = 0.f;

    /// Chase the match controller's player vehicle.
    void GetTarget();
    /// Head for the waypoint nearest to the chaser.
    void GetStartingTarget();
    /// Clears the target; 5 s later the chaser retires.
    void SetRedundant();
    void BecomeRedundant() { isRedundant = true; }
    /// Reverses for 2 s from now.
    void DriveBackForAWhile();
    /// Planning and driving of one physics step of `dt` seconds (when useNavigator), then the
    /// anti-roll raise and the righting check.
    void Step(float dt);

    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;
    void OnDestroy() override;

private:
    void Plan();
    void PlaceMarkers();
    void Drive(float dt);
    void RightingCheck(float dt);
    Routine EndReversing();
    Routine Righting();

    std::vector<Ref<GameObject>> markers_;  // pool; the first pathTransforms.size() are in use
};

}  // namespace cy
