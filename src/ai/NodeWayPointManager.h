#pragma once
// The waypoint graph of an arena (one manager per arena that needs it): every active node
// under `waypointsParent`, the choice of the next node at a fork, and the nearest node to a
// point. The chaser driver also parents its path markers under `waypointsParent`.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Instance.h"
#include "platform/core/Object.h"

namespace cy {

class NodeWaypoint;
class Transform;

class NodeWayPointManager : public Component {
public:
    static NodeWayPointManager* Instance() { return FindInstance<NodeWayPointManager>(); }

    /// The object under which all nodes lie (scene data).
    Ref<Transform> waypointsParent;
    /// All active nodes under `waypointsParent`, depth-first; rebuilt when the manager is created.
    std::vector<Ref<NodeWaypoint>> waypoints;

    void Awake() override;

    /// Rebuilds `waypoints` from `waypointsParent` and its descendants.
    void CollectWaypoints();
    /// The next node from `nw`: at a fork any exit but the one taken last time, uniformly;
    /// else its only exit. Remembers the pick in `nw.lastChoice`. Null (logged) when `nw`
    /// has no exit. Uses no manager state, so walkers need no manager for it.
    static NodeWaypoint* GetNextWaypointForNode(NodeWaypoint* nw);
    /// The node closest to `t` (squared distance; the first listed on a tie); null when
    /// there are none.
    NodeWaypoint* GetNearestWaypointFrom(const Transform* t) const;
};

}  // namespace cy
