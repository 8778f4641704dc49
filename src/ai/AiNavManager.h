#pragma once
// Chooses where computer-driven vehicles go next (one per arena): for a car the player's
// vehicle or any listed opponent, one half each; for a war machine the player's vehicle or
// one of the fixed war-machine waypoints, one half each.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Instance.h"
#include "platform/core/Object.h"

namespace cy {

class PlayerCarManager;
class PlayerWarMachineManager;
class Transform;

class AiNavManager : public Component {
public:
    static AiNavManager* Instance() { return FindInstance<AiNavManager>(); }

    /// Parents whose direct children are the war-machine waypoints (scene data).
    std::vector<Ref<Transform>> wpParents;
    /// The waypoints, rebuilt when the manager is created.
    std::vector<Ref<Transform>> waypoints;

    void Awake() override;

    /// Rebuilds `waypoints`: each parent's direct children, parents and children in order.
    void GetAllWaypoints();
    /// The next target of a car: the player (r > 0.5, or no opponents listed), else an
    /// opponent drawn uniformly (the asking car and dead cars included). `pcm` is not used.
    Transform* GetNextCarWaypoint(PlayerCarManager* pcm);
    /// The next target of a war machine: the player (r > 0.5, or no waypoints), else a
    /// waypoint drawn uniformly. `pwm` is not used.
    Transform* GetNextWarMachineWaypoint(PlayerWarMachineManager* pwm);
    /// The match controller's player vehicle, or null.
    Transform* GetPlayer() const;
    /// The active mode manager's opponents in its order (dead ones awaiting removal
    /// included; objects already gone are left out).
    std::vector<Transform*> GetOpponentsFromActiveManager() const;
    /// The same list written into `out` (cleared first), so a caller that keeps the vector
    /// allocates nothing once it has room.
    void GetOpponentsFromActiveManager(std::vector<Transform*>& out) const;
};

}  // namespace cy
