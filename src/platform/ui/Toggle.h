#pragma once
// An on/off switch. `graphic` (the checkmark) is shown only while on. In a ToggleGroup at
// most one toggle is on; a group that does not allow switching off keeps its on toggle on
// when it is tapped again.

#include "platform/core/Object.h"
#include "platform/ui/Event.h"
#include "platform/ui/Selectable.h"

namespace cy {

class Graphic;
class ToggleGroup;

class Toggle final : public Selectable {
public:
    /// Gets the new state. Bound by code; not copied with the object.
    Event<bool> onValueChanged;
    /// The checkmark; its opacity follows isOn.
    Ref<Graphic> graphic;
    /// The group this toggle belongs to, or empty. Changing it takes effect at the next
    /// state change or enable; SetGroup applies it at once.
    Ref<ToggleGroup> group;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    void SetGroup(ToggleGroup* g);

    /// A player's tap: flips the state when CanBeTapped(). Returns whether the state changed.
    bool Tap();
    void OnPointerTap(glm::vec2 screenPoint) override;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void SyncGroup();
    void UpdateGraphic();

    bool isOn_ = false;
    Ref<ToggleGroup> registeredWith_;
};

}  // namespace cy
