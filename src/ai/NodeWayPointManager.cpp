/*
 * Collects the nodes of a waypoint graph and answers two questions about it: which node lies
 * nearest to a point, and which comes next. Awake fills the list that the nearest search scans.
 * The choice of a next node reads the node's own exits instead and needs no such list; it writes
 * its pick back to the node so that the following request can avoid it.
 */
#include "ai/NodeWayPointManager.h"

#include <limits>

#include <spdlog/spdlog.h>

#include "ai/NodeWaypoint.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<NodeWaypoint>("NodeWaypoint")
        .Field("next", &NodeWaypoint::next)
        .Field("lastChoice", &NodeWaypoint::lastChoice);
    ComponentType<NodeWayPointManager>("NodeWayPointManager")
        .Field("waypointsParent", &NodeWayPointManager::waypointsParent)
        .Field("waypoints", &NodeWayPointManager::waypoints);
    return true;
}();

// Picks uniformly among the live entries of `from` that are not `except` (none: any).
NodeWaypoint* PickExcept(const std::vector<Ref<NodeWaypoint>>& from, const NodeWaypoint* except) {
    // Counts the matches, then walks to the k-th one, so no temporary list is needed. An exit
    // listed twice counts twice and is drawn twice as often.
    int count = 0;
    for (const Ref<NodeWaypoint>& r : from)
        if (r && r.get() != except) ++count;
    if (count == 0) return nullptr;
    int k = Random::Range(0, count);
    for (const Ref<NodeWaypoint>& r : from)
        if (r && r.get() != except && k-- == 0) return r.get();
    return nullptr;
}
}  // namespace

void NodeWayPointManager::Awake() { CollectWaypoints(); }

void NodeWayPointManager::CollectWaypoints() {
    waypoints.clear();
    const Transform* parent = waypointsParent.get();
    // Comes after the clear, so a missing parent leaves an empty list and not a stale one.
    if (!parent) return;
    std::vector<NodeWaypoint*> found;
    parent->gameObject().GetComponentsInChildren<NodeWaypoint>(found);  // active objects, depth-first
    for (NodeWaypoint* n : found) waypoints.emplace_back(n);
}

NodeWaypoint* NodeWayPointManager::GetNextWaypointForNode(NodeWaypoint* nw) {
    if (!nw) return nullptr;
    NodeWaypoint* pick = nullptr;
    // With live exits A and B and A taken last, just B is left, so two exits alternate.
    if (nw->next.size() > 1) pick = PickExcept(nw->next, nw->lastChoice.get());
    // A single exit, or a fork whose every exit is the last one taken: any exit will do.
    if (!pick) pick = PickExcept(nw->next, nullptr);
    if (!pick) {
        spdlog::warn("NodeWayPointManager :: {} has no next waypoint", nw->gameObject().name);
        return nullptr;
    }
    nw->lastChoice = pick;
    return pick;
}

NodeWaypoint* NodeWayPointManager::GetNearestWaypointFrom(const Transform* t) const {
    if (!t) return nullptr;
    const glm::vec3 p = t->position();
    NodeWaypoint* best = nullptr;
    // Starts at infinity so that the first live node becomes the best one at any finite distance.
    float bestD2 = std::numeric_limits<float>::infinity();
    for (const Ref<NodeWaypoint>& r : waypoints) {
        NodeWaypoint* n = r.get();
        if (!n) continue;
        const glm::vec3 d = n->transform().position() - p;
        const float d2 = glm::dot(d, d);
        if (d2 < bestD2) {  // strictly closer: the first listed wins a tie
            bestD2 = d2;
            best = n;
        }
    }
    return best;
}

}  // namespace cy
