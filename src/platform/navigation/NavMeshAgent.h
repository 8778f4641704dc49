#pragma once
// A navigation agent on a scene object: it moves over the active surface's mesh towards its
// destination, within its speed and acceleration, steering around other agents by avoidance
// priority, and puts its own transform where it is after every physics step (the navigation
// module steps it; see NavigationSystem.h).
//
// [SECTION] Speed profiles
// Every change of velocity (speeding up, braking, turning) is limited by `acceleration`, so
// turning costs speed: the sharper the turn, the more the agent slows (a U-turn stops it).
// `velocity` is what the agent does now, `speed` only its limit.
//
// Standard: the agent heads for its destination at `speed`, steering around other agents
// by avoidance priority. With `autoBraking` it brakes ahead so as to come to rest at
// `stoppingDistance` short of the destination; without it, it keeps full speed and brakes
// only once within that distance.
//
// Pursuit: for a driver that drags the agent along and re-aims it at the next corner of its
// own path several times a second (a car's computer driver). The destination is an aiming
// point, not a place to stop: the agent never brakes for it, and vehicles collide for real,
// so it ignores other agents (and they see it with no footprint). It slows down only where
// its way turns. `stoppingDistance` still tells when it has arrived (hasPath turns false);
// `autoBraking` is kept for the record. A driver taking its throttle from this agent's
// speed then brakes for sharp turns only, and never stalls short of a corner it is parked
// next to (a standard agent would stand still there, holding the car on the brake).
//
// [SECTION] Moving the transform
// Setting the object's position or local position from game code warps the agent there at
// once, keeping its velocity and its destination (a parent moving the object does not
// count: the agent moves on its own and puts its transform back where it is).

#include <cstdint>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/navigation/NavAgentParams.h"
#include "platform/navigation/NavCrowd.h"

namespace cy {

class NavMeshSurface;

/// How an agent sets its speed (see the speed profiles above).
enum class NavSpeedProfile : std::uint8_t { Standard, Pursuit };

class NavMeshAgent final : public Component {
public:
    NavMeshAgent();
    ~NavMeshAgent() override;

    /// Footprint radius for avoidance, m.
    float radius = 0.5f;
    /// m; agents further apart vertically ignore each other.
    float height = 2.0f;
    /// Top speed, m/s.
    float speed = 3.5f;
    /// Largest change of velocity, m/s² (also its braking).
    float acceleration = 8.0f;
    /// How fast the transform turns to face the direction of travel, degrees/s.
    float angularSpeed = 120.0f;
    /// Arrival distance along the path, m (see the speed profiles above).
    float stoppingDistance = 0.0f;
    /// Brake ahead of the destination to come to rest at the stopping distance (Standard).
    bool autoBraking = true;
    /// 0 = most important .. 99 = least (see NavAgentParams).
    int avoidancePriority = 50;
    /// Write the agent's position into the transform after each step.
    bool updatePosition = true;
    /// Turn the transform towards the direction of travel.
    bool updateRotation = true;
    NavSpeedProfile speedProfile = NavSpeedProfile::Standard;

    /// Plans a path to `point` (snapped to the mesh) and follows it. False, keeping the old
    /// destination, when the agent is off the mesh or the point is not near the mesh.
    bool SetDestination(glm::vec3 point);
    /// Drops the destination; the agent brakes to rest.
    void ResetPath();
    /// Moves the agent (and its transform) to `point` at once, snapped to the mesh. False
    /// when `point` is off the mesh: the agent then stands still until moved back onto it.
    bool Warp(glm::vec3 point);

    /// Whether the agent stands on the active mesh (after picking up a move of its transform).
    bool isOnNavMesh();
    /// Current velocity, m/s (horizontal); zero off the mesh.
    glm::vec3 velocity() const;
    /// The destination as last set.
    glm::vec3 destination() const { return destination_; }
    /// Following a path: a destination is set and the path left is longer than the stopping distance.
    bool hasPath() const;
    /// Path length still to go, m; 0 without a destination (a lower bound for long paths).
    float remainingDistance() const;
    /// The agent's own position, m (the transform's, unless updatePosition is off).
    glm::vec3 nextPosition() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class NavigationSystem;
    NavCrowd* Crowd() const;
    /// Joins the active surface's crowd when not in one (or in one that was replaced).
    bool Attach();
    void Detach();
    NavAgentParams Params() const;
    /// Picks up joining, parameter changes and moves of the transform.
    void SyncIn();
    void BeforeCrowdStep();
    void AfterCrowdStep(float dt);
    void WriteTransform(float dt);

    Ref<NavMeshSurface> surface_;
    std::uint64_t surfaceBuild_ = 0;
    NavAgentId id_ = kNoNavAgent;
    NavAgentParams pushed_;
    glm::vec3 lastLocal_{0.0f};
    bool wrote_ = false;
    bool hasDestination_ = false;
    glm::vec3 destination_{0.0f};
    float remaining_ = 0.0f;
    bool registered_ = false;
};

}  // namespace cy
