/*
 * Runs the click listeners when a tap passes CanBeTapped(), and registers the type with the shared
 * Selectable fields.
 */
#include "platform/ui/Button.h"

namespace cy {

bool Button::Tap() {
    if (!CanBeTapped()) return false;
    onClick.Invoke();
    return true;
}

void Button::OnPointerTap(glm::vec2) { Tap(); }

namespace {
const bool registered = [] {
    ComponentType<Button> type("Button");
    AddSelectableFields(type);
    return true;
}();
}  // namespace

}  // namespace cy
