#pragma once
// A car's cosmetic parts, rims and paint, applied for the car's variant (on the car's root):
//
//   Showroom  the record's parts, rims (with a collider on the shown rim) and paint
//   Player    the record's parts and rims; the body paints itself (VehicleBodyPart)
//   Ai        the stock part of every slot, template paint; one random rim set for all wheels
//
// Slot groups (TuningPartParent) and wheel groups (WheelConfigurator) are found among the
// car's active objects by Init.

#include <vector>

#include <glm/glm.hpp>

#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

struct CarUpgrade;
class PlayerCarManager;
class TuningPartParent;
class VehiclePhysics;
class WheelConfigurator;

class CustomizationManager : public Component {
public:
    Ref<PlayerCarManager> playerManager;
    Ref<VehiclePhysics> vehicleController;
    std::vector<Ref<TuningPartParent>> tuningParts;
    std::vector<Ref<WheelConfigurator>> wheelsConfigs;
    /// Not used.
    glm::vec3 customWheelScale{1.f};
    /// The rim SetWheelsByIndex shows.
    int wheelsIndex = 0;
    /// Not used.
    float addToDistance = 0.f;
    float addToHeight = 0.f;
    bool calculatedNewValues = false;

    /// Finds the set-up component, the vehicle physics, the slot groups (each Init-ed) and the
    /// wheel groups of the car.
    void Init();
    void GetPlayerManagerReference();
    /// Shows the parts, rims and paint of the car's variant. A slot whose paint does not parse
    /// keeps its template paint (logged); the other slots are still set up.
    void SetUpTuningParts();
    /// One random rim, the same on every wheel: a random number below the number of wheels.
    void EnableFirstDefaultWheels();
    /// Every wheel shows rim `wheelsIndex`.
    void SetWheelsByIndex();
    /// The first slot group of type `t`, or null.
    TuningPartParent* GetTuningPartByType(TuningPart t) const;

private:
    /// The record slot that a part slot type reads, or null for the wheel and body slots.
    const CarUpgrade* ProfileSlot(TuningPart t) const;
    void ShowRecordWheels(bool withColliders);
    void ShowRecordParts(bool paintHeldBody);
    void PaintShowroomBody();
};

}  // namespace cy
