#pragma once
// Base of the widgets a player taps, drags or holds (Button, Slider, Toggle, HoldButton,
// SteeringWheel). The widget layer's pointer functions (UiRaycaster.h) pick the widget under
// a pointer and hand it the press, the drags, the release and the tap; the widget then checks
// that it is active, enabled, interactable and not locked or made tap-through by a canvas
// group.

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"

namespace cy {

class RectTransform;
class UiSystem;

/// Which pointer it is: -1 the mouse, else a finger's id.
using PointerId = long long;

/// How a press on a widget plays out.
enum class PointerStyle {
    TapOnRelease,  ///< letting go over the widget taps it (buttons, toggles)
    Drag,          ///< the press taps at once, moves drag it, letting go taps nothing (sliders, wheels)
    Hold,          ///< held while down; a pointer sliding onto another hold widget moves over to it
};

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
    /// A pointer went down on the widget (pressCount() already counts it); by default nothing.
    virtual void OnPointerDown(glm::vec2 /*screenPoint*/) {}
    /// A pointer that went down on the widget was lifted or cancelled (pressCount() no longer
    /// counts it); by default nothing.
    virtual void OnPointerUp(glm::vec2 /*screenPoint*/) {}
    virtual PointerStyle pointerStyle() const { return PointerStyle::TapOnRelease; }

    /// Pointers holding the widget down now. Only presses made while the widget could be
    /// tapped count.
    int pressCount() const { return pressCount_; }
    bool isPressed() const { return pressCount_ > 0; }

    RectTransform* rectTransform() const;
    void Awake() override;

private:
    friend class UiSystem;  // keeps the press count
    int pressCount_ = 0;
};

/// Adds the fields every selectable shares to a widget type's content description.
template <class T> ComponentType<T>& AddSelectableFields(ComponentType<T>& type) {
    return type.Field("interactable", &Selectable::interactable);
}

}  // namespace cy
