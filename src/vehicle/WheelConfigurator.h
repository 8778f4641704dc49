#pragma once
// One wheel's rim alternatives (its child objects, in order) and which one is shown. The
// tyre logic copies the shown rim when the tyre flies off, so `currentWheelIndex` is also the
// child number of the rim model on show.

#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class GameObject;

class WheelConfigurator : public Component {
public:
    /// The rim alternatives (template data: the wheel's children, in order).
    std::vector<Ref<GameObject>> wheelsList;
    /// The rim shown.
    int currentWheelIndex = 0;
    /// Not used.
    glm::vec3 newScale{1.f};

    /// Shows rim `index` (rim 0, with a warning, when the wheel has no such rim) and puts every
    /// rim and its direct children on the car's body layer ("BodyAi" for an opponent,
    /// "BodyPlayer" for the player's and the showroom car).
    void EnableWheelByIndex(int index);
    int GetWheelsCount() const { return static_cast<int>(wheelsList.size()); }
    /// The rim on show, or null.
    GameObject* ShownWheel() const;
};

}  // namespace cy
