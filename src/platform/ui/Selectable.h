#pragma once
// Base of the widgets a player taps (Button, Slider, Toggle). A hit test picks the widget
// under a screen point and the front-end hands it the tap; the widget then checks that it is
// active, enabled, interactable and not locked or made tap-through by a canvas group.

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"

namespace cy {

class RectTransform;

class Selectable : public Component {
public:
    /// Reacts to taps; false greys the widget out for input.
    bool interactable = true;

    /// Interactable, active and enabled, and the canvas groups above allow interaction.
    bool IsInteractable() const;
    /// IsInteractable and no canvas group above lets taps fall through: what a tap needs.
    bool CanBeTapped() const;

    /// A tap from the front-end at `screenPoint` (pixels, origin lower-left).
    virtual void OnPointerTap(glm::vec2 screenPoint) = 0;
    /// A drag from the front-end; by default nothing.
    virtual void OnPointerDrag(glm::vec2 /*screenPoint*/) {}

    RectTransform* rectTransform() const;
    void Awake() override;
};

/// Adds the fields every selectable shares to a widget type's content description.
template <class T> ComponentType<T>& AddSelectableFields(ComponentType<T>& type) {
    return type.Field("interactable", &Selectable::interactable);
}

}  // namespace cy
