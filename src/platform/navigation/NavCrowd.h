#pragma once
// Navigation agents moving over one mesh: each follows a path corridor towards its
// destination, brakes to stop at its stopping distance, and steers around nearby agents
// by avoidance priority. Built on DetourCrowd's corridor, local boundary and velocity
// sampling, stepped by our own loop so that stopping distance, braking, priorities and
// warping behave as agents in game engines do. Main thread only.
//
// Budget: after construction, Update, SetDestination and Warp do not allocate.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/navigation/NavAgentParams.h"

class dtNavMeshQuery;
class dtQueryFilter;
class dtObstacleAvoidanceQuery;

namespace cy {

class NavMesh;
class NavPortalCache;

/// Handle of an agent; 0 is never a valid id, and ids of removed agents stay invalid.
using NavAgentId = std::uint32_t;
inline constexpr NavAgentId kNoNavAgent = 0;

struct NavCrowdSettings {
    int maxAgents = 64;  ///< fixed capacity, 1..4096
};

class NavCrowd {
public:
    explicit NavCrowd(std::shared_ptr<NavMesh> mesh, NavCrowdSettings settings = {});
    ~NavCrowd();
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;

    /// Adds an agent at `position` (snapped to the mesh). An agent placed off the mesh is
    /// still created but stands still until warped onto it. kNoNavAgent when full.
    NavAgentId AddAgent(glm::vec3 position, const NavAgentParams& params);
    bool Remove(NavAgentId id);
    bool Contains(NavAgentId id) const;
    int agentCount() const { return active_; }

    /// Plans a path to `point` (snapped to the mesh). False, keeping the old destination,
    /// when the agent is off the mesh or the point is not near it. An unreachable point
    /// on the mesh gives a path to the nearest reachable place.
    bool SetDestination(NavAgentId id, glm::vec3 point);
    /// Drops the destination; the agent brakes to a stop.
    void ResetPath(NavAgentId id);
    /// Moves the agent to `point` at once (snapped to the mesh), keeping its velocity and
    /// replanning to its destination. Off the mesh it stops and reports !IsOnMesh. Returns IsOnMesh.
    bool Warp(NavAgentId id, glm::vec3 point);

    /// World position, m (on the mesh surface while on the mesh).
    glm::vec3 Position(NavAgentId id) const;
    /// Current velocity, m/s (horizontal).
    glm::vec3 Velocity(NavAgentId id) const;
    bool IsOnMesh(NavAgentId id) const;
    bool HasDestination(NavAgentId id) const;
    /// Length of the path still to go, m, as of the last Update or SetDestination; 0 without
    /// a destination; a lower bound when the path has more turns than the agent looks ahead.
    float RemainingDistance(NavAgentId id) const;

    /// Null for an invalid id.
    const NavAgentParams* Params(NavAgentId id) const;
    void SetParams(NavAgentId id, const NavAgentParams& params);
    /// Top speed, m/s (the parameter, not the current speed: see Velocity).
    float Speed(NavAgentId id) const;
    void SetSpeed(NavAgentId id, float metresPerSecond);

    /// Advances every agent by `dt` seconds.
    void Update(float dt);

    static constexpr int kMaxNeighbours = 6;
    static constexpr int kMaxCorners = 4;
    static constexpr int kMaxCorridorPolys = 256;

private:
    struct Agent;

    Agent* Find(NavAgentId id);
    const Agent* Find(NavAgentId id) const;
    bool Snap(glm::vec3 point, std::uint32_t& ref, glm::vec3& snapped) const;
    void Plan(Agent& a);
    /// `startInside`: the corridor's position is known to lie inside its first polygon.
    void RefreshCorners(Agent& a, bool startInside = false);
    /// `self`: the agent's place in candidates_.
    void FindNeighbours(int index, int self);
    void Steer(Agent& a, float dt);
    void Avoid(Agent& a);

    /// What the neighbour search reads of an agent on the mesh, packed.
    struct Candidate {
        glm::vec3 pos;
        int priority;
        int slot;
    };

    std::shared_ptr<NavMesh> mesh_;
    std::unique_ptr<Agent[]> agents_;
    int capacity_ = 0;
    int active_ = 0;
    dtNavMeshQuery* query_ = nullptr;
    int searchNodes_ = 0;
    std::unique_ptr<dtQueryFilter> filter_;
    std::unique_ptr<NavPortalCache> portals_;  // of mesh_, for the corner searches
    dtObstacleAvoidanceQuery* avoidance_ = nullptr;
    std::vector<std::uint32_t> pathBuffer_;  // kMaxCorridorPolys long: plans and corridor moves
    std::vector<int> live_;               // slots of the active agents, ascending
    std::vector<Candidate> candidates_;   // this update's agents on the mesh, by slot
    std::vector<float> candX_, candZ_;    // their x and z, packed for the distance pass (capacity_ long)
};

}  // namespace cy
