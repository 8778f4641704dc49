#pragma once
// A push button: a tap runs the `onClick` listeners once.

#include "platform/ui/Event.h"
#include "platform/ui/Selectable.h"

namespace cy {

class Button final : public Selectable {
public:
    /// Listeners are bound by code and not copied with the object.
    Event<> onClick;

    /// A player's tap: runs onClick only when CanBeTapped(). Returns whether it ran.
    bool Tap();
    void OnPointerTap(glm::vec2 screenPoint) override;
};

}  // namespace cy
