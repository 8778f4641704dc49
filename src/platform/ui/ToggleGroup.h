#pragma once
// Keeps at most one of its toggles on. Toggles join it through their `group` field.

#include <vector>

#include "platform/core/Component.h"

namespace cy {

class Toggle;

class ToggleGroup final : public Component {
public:
    /// Tapping the on toggle may switch it off, leaving none on.
    bool allowSwitchOff = false;

    bool AnyTogglesOn() const;
    /// The first toggle that is on, or null.
    Toggle* ActiveToggle() const;
    /// Switches every toggle off (also when allowSwitchOff is false: code may reset a group).
    void SetAllTogglesOff(bool notify = true);
    /// The enabled toggles of the group, in the order they joined.
    const std::vector<Toggle*>& toggles() const { return toggles_; }

    void OnDestroy() override;

private:
    friend class Toggle;
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void NotifyToggleOn(Toggle* on, bool notify);

    std::vector<Toggle*> toggles_;  // toggles leave when switched off or destroyed
    bool clearing_ = false;
};

}  // namespace cy
