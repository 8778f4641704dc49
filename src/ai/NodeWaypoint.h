#pragma once
// One node of an arena's waypoint graph: the nodes one may go to from here, and the exit
// taken from here the last time anyone asked (shared by every walker, so that at a fork
// the next walker takes another exit).

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class NodeWaypoint : public Component {
public:
    /// The nodes one may go to from here (scene data).
    std::vector<Ref<NodeWaypoint>> next;
    /// The exit taken from this node the last time any walker asked.
    Ref<NodeWaypoint> lastChoice;
};

}  // namespace cy
