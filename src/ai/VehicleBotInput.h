#pragma once
// The opponent driver: writes steering, throttle and brake into the car's VehiclePhysics as
// a human would. It picks a target (AiNavManager: the player or another opponent), plans a
// path to it every 0.1 s of game time, steers at the path's second corner, takes its
// throttle from how fast the navigation agent it drags along actually moves (so it brakes
// ahead of turns), backs off for 3 s after 3 s of standstill (accumulated), and puts itself
// back on its wheels after 3 s on its side or roof. Within 10 m of its target it picks a
// new one: ramming the target is the whole attack.
//
// Added at run time by the vehicle set-up (opponent cars, computer war machines), which
// calls GetTarget() at once.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class GameObject;
class NavMeshAgent;
class NodeWaypoint;
class Transform;
class VehiclePhysics;

class VehicleBotInput : public Component {
public:
    /// Seconds of game time between planning steps while a match runs.
    static constexpr float kPlanInterval = 0.1f;
    /// Acceleration of the navigation agent, m/s².
    static constexpr float kAgentAcceleration = 20.f;
    /// Seconds of reversing.
    static constexpr float kReverseSeconds = 3.f;
    /// Seconds on the side or roof before a righting is scheduled.
    static constexpr float kLyingSeconds = 3.f;
    /// Seconds from scheduling to the righting.
    static constexpr float kRightingDelay = 1.f;

    std::string botName;                 ///< the object's name at the first run
    bool isTank = false;                 ///< not used by this driver
    bool isTest = false;                 ///< not used by this driver
    std::vector<glm::vec3> pathPoints;   ///< corners of the last path, world m
    std::vector<Ref<Transform>> pathTransforms;  ///< not used by this driver
    std::vector<glm::vec3> pathVectors;  ///< copy of pathPoints the steering point comes from
    bool useNavigator = false;           ///< planning on; set by the first run and the set-up
    Ref<NavMeshAgent> navigator;         ///< the agent on the child "Navigator"
    Ref<GameObject> navigatorObject;     ///< the child "Navigator"
    Ref<Transform> currentTarget;        ///< what the car drives at
    Ref<NodeWaypoint> nodeTarget;        ///< not used by this driver
    Ref<Transform> currentSubTarget;     ///< not used by this driver
    float antiRollFactor = 200.f;        ///< set by the set-up; not used by this driver
    float distanceTreshold = 10.f;       ///< arrival distance and the agent's stopping distance, m
    float m_targetSteer = 0.f;           ///< last steering value written, -1..1
    float m_nextSteerTime = 0.f;         ///< not used
    float m_targetThrottle = 0.f;        ///< -1 while reversing
    float m_targetBrake = 0.f;           ///< 0 while reversing; not written to the car
    float m_nextThrottleTime = 0.f;      ///< not used
    float targetAngle = 0.f;             ///< nose to steering point, degrees, positive = right
    bool lockedToTarget = false;         ///< not used
    Ref<VehiclePhysics> m_vehicle;       ///< on the same object
    bool throttleBack = false;           ///< reversing
    float throttleBackTresholdTime = 3.f;  ///< accumulated standstill before reversing, s
    float currentThrottleBackTime = 0.f;   ///< accumulated standstill, s
    float waitTimeToReset = 0.f;         ///< seconds on the side or roof
    float antiRollCacheVal = 0.f;        ///< the car's anti-roll at the first run; not used here
    bool resetting = false;              ///< a righting is scheduled
    float navSpeed = 0.f;                ///< the agent's speed at the last planning step, m/s

    /// The next target from the arena's AiNavManager (unchanged when there is none).
    void GetTarget();
    /// Reverses for 3 s from now (a second call while reversing starts a second timer; the
    /// first to run out ends the reversing).
    void DriveBackForAWhile();
    /// One planning step: path to the target, steering point, re-target within 10 m, the
    /// agent pulled back onto the car and sent on. The planning routine calls it every 0.1 s.
    void PlanStep();
    /// Stuck detection, driving and the righting check for one physics step of `dt` seconds.
    void DriveStep(float dt);

    void Start() override;
    void FixedUpdate() override;
    void OnDisable() override;

private:
    /// One pending end of reversing: game time and frame as a 3 s wait would take them.
    struct ReverseEnd {
        float wakeAt = 0.f;
        long setFrame = 0;
    };
    /// Clears the watch's running flag when the engine drops the watch's frame.
    struct WatchGuard {
        Ref<VehicleBotInput> self;
        ~WatchGuard();
    };
    static constexpr int kMaxReverseEnds = 4;

    Routine Planning();
    Routine EndReversing();
    Routine ReverseWatch();
    Routine Righting();
    void RightingCheck(float dt);

    // Reversing periods end through one long-lived routine rather than a routine each, so
    // backing off allocates nothing; it ends them exactly when their own waits would have.
    ReverseEnd reverseEnds_[kMaxReverseEnds];
    int reverseEndCount_ = 0;
    bool reverseWatchRunning_ = false;
};

}  // namespace cy
