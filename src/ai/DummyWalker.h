#pragma once
// An object that walks the waypoint graph in straight lines at constant speed, choosing
// at forks as NodeWayPointManager says.

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class NodeWaypoint;

class DummyWalker : public Component {
public:
    Ref<NodeWaypoint> currentTarget;
    /// m/s.
    float speed = 20.f;
    /// Arrival test: the squared distance (m²) is compared with this value as it is.
    float distanceTreshold = 1.f;

    void Start() override;
    void Update() override;
};

}  // namespace cy
