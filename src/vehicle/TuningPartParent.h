#pragma once
// One cosmetic slot of a car (front bumper, rear bumper, hood, spoiler, roof): its direct
// children are the alternative part models, of which one is shown, optionally tinted.

#include <string_view>
#include <vector>

#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class GameObject;

class TuningPartParent : public Component {
public:
    /// The slot (template data).
    TuningPart tuningPartType = TuningPart::bumperFrontPart;
    /// The alternatives: the direct children, in order.
    std::vector<Ref<GameObject>> allPartObjects;

    /// Takes the direct children as the alternatives.
    void Init();
    void GetAllChildParts();
    /// Shows alternative `index` (alternative 0, with a warning, when the slot has no such
    /// alternative) and hides the others; then paints it with `color` ("r,g,b,a") unless the
    /// colour is empty or "Default" or the alternative has no renderer. A colour that does not
    /// parse is logged and the part keeps its template paint; returns false then.
    bool EnablePartByIndex(int index, std::string_view color = {});
    int GetPartsCount() const { return static_cast<int>(allPartObjects.size()); }
    /// The first alternative that is active in the scene, or null.
    GameObject* GetEnabledPart() const;
};

}  // namespace cy
