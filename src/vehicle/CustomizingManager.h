#pragma once
// The main menu's handle on the vehicle being customized: which car is on show, which slot and
// piece the part views have selected, and the paint being chosen. The part and paint views of
// the menu read and write these fields; the car's own customization hands it the showroom car.

#include <memory>
#include <vector>

#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Instance.h"
#include "platform/core/Object.h"
#include "platform/math/Color.h"

namespace cy {

class GameObject;
struct GenericPlayerProfile;
class PlayerCarManager;
class TuningPartParent;
class VehicleBodyPart;
class WheelConfigurator;

class CustomizingManager : public Component {
public:
    static CustomizingManager* Instance() { return FindInstance<CustomizingManager>(); }

    Ref<PlayerCarManager> currentPlayerManager;
    TuningPart currentlySelectedTuningPart = TuningPart::bumperFrontPart;
    Ref<TuningPartParent> currentTuningPartParent;
    int currentPartIndex = 0;
    int partsCount = 0;
    std::vector<Ref<WheelConfigurator>> wheelConfigs;
    int currentWheelsIndex = 0;
    std::shared_ptr<GenericPlayerProfile> playerProfile;
    Ref<TuningPartParent> currentTuningPartParentToColor;
    Color currentColorSelected = Color::White();
    Ref<GameObject> carBody;

    /// Takes over the showroom car on show: its set-up component, a copy of its wheel groups
    /// and the vehicle's profile at the showroom's index. (Spawning that car and the part and
    /// paint buttons are the menu views'.)
    void Init();
    /// The body paint component of the car on show, or null.
    VehicleBodyPart* FindBodyComponent() const;
};

}  // namespace cy
