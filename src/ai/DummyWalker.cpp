/*
 * Moves an object from node to node of the waypoint graph. Start takes the nearest node as the
 * first goal; each Update steps towards the goal and, on arrival, asks for its successor, so a
 * node with no exit ends the walk.
 */
#include "ai/DummyWalker.h"

#include "ai/NodeWayPointManager.h"
#include "ai/NodeWaypoint.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/math/MathUtil.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<DummyWalker>("DummyWalker")
        .Field("currentTarget", &DummyWalker::currentTarget)
        .Field("speed", &DummyWalker::speed)
        .Field("distanceTreshold", &DummyWalker::distanceTreshold);
    return true;
}();
}  // namespace

void DummyWalker::Start() {
    if (const NodeWayPointManager* nodes = NodeWayPointManager::Instance())
        currentTarget = nodes->GetNearestWaypointFrom(&transform());
}

void DummyWalker::Update() {
    NodeWaypoint* target = currentTarget.get();
    if (!target) return;  // no target: stay
    const glm::vec3 goal = target->transform().position();
    const glm::vec3 p = MoveTowards(transform().position(), goal, speed * Time::deltaTime());
    transform().SetPosition(p);
    // Measured from the new position, so arrival counts in the same frame as the step. A threshold
    // of 4 means 2 m.
    const glm::vec3 d = goal - p;
    // The squared distance against the threshold itself: 1 means 1 m.
    if (glm::dot(d, d) < distanceTreshold) currentTarget = NodeWayPointManager::GetNextWaypointForNode(target);
}

}  // namespace cy
