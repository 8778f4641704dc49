/*
 * Keeps one input axis source, keyed by this widget, in step with whether it is pressed and
 * tappable; pointer events and Update both go through Refresh.
 */
#include "platform/ui/HoldButton.h"

#include "platform/services/Input.h"

namespace cy {

void HoldButton::Update() {
    if (held_ || isPressed()) Refresh();
}

void HoldButton::Refresh() {
    const bool hold = isPressed() && CanBeTapped() && !axis.empty();
    if (!hold) {
        Release();
        return;
    }
    if (held_ && heldAxis_ == axis && heldValue_ == value) return;
    // Clears the source under heldAxis_ first, otherwise a changed `axis` would leave the old one
    // held.
    Release();
    Input::Get().SetAxisSource(axis, this, value);
    held_ = true;
    heldAxis_ = axis;
    heldValue_ = value;
}

void HoldButton::Release() {
    if (!held_) return;
    Input::Get().ClearAxisSource(heldAxis_, this);
    held_ = false;
}

namespace {
const bool registered = [] {
    ComponentType<HoldButton> type("HoldButton");
    AddSelectableFields(type).Field("axis", &HoldButton::axis).Field("value", &HoldButton::value);
    return true;
}();
}  // namespace

}  // namespace cy
