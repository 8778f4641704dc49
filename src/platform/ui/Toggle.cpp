/*
 * Keeps an on/off state, its checkmark and its membership of a group in agreement. Taps and
 * setters go through Set, which first brings the group up to date, may refuse to switch off, then
 * stores the state before telling the group and the listeners.
 */
#include "platform/ui/Toggle.h"

#include <functional>

#include "platform/ui/Graphic.h"
#include "platform/ui/ToggleGroup.h"

namespace cy {

// Only an active, enabled toggle belongs to its group. registeredWith_ remembers the actual
// membership, so a changed group field leads to leaving the old group first.
void Toggle::SyncGroup() {
    ToggleGroup* wanted = isActiveAndEnabled() ? group.get() : nullptr;
    ToggleGroup* current = registeredWith_.get();
    if (wanted == current) return;
    if (current) current->Unregister(this);
    registeredWith_ = Ref<ToggleGroup>(wanted);
    if (wanted) {
        wanted->Register(this);
        // A toggle that joins while on is announced like one just switched on.
        if (isOn_) wanted->NotifyToggleOn(this, true);
    }
}

void Toggle::SetGroup(ToggleGroup* g) {
    group = Ref<ToggleGroup>(g);
    SyncGroup();
}

void Toggle::Set(bool on, bool notify) {
    SyncGroup();
    UpdateGraphic();  // also catches a checkmark assigned since the last change
    if (on == isOn_) return;
    ToggleGroup* g = registeredWith_.get();
    const bool groupActive = g && g->isActiveAndEnabled();
    // The last one on stays on unless the group allows none.
    if (!on && groupActive && !g->allowSwitchOff && !g->clearing_) {
        bool otherOn = false;
        for (const Toggle* t : g->toggles()) otherOn = otherOn || (t != this && t->isOn_);
        if (!otherOn) return;
    }
    isOn_ = on;
    UpdateGraphic();
    if (on && groupActive) g->NotifyToggleOn(this, notify);
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

bool Toggle::Tap() {
    if (!CanBeTapped()) return false;
    const bool before = isOn_;
    SetIsOn(!isOn_);
    // False when the group kept the last toggle on.
    return isOn_ != before;
}

void Toggle::OnPointerTap(glm::vec2) { Tap(); }

void Toggle::UpdateGraphic() {
    if (Graphic* g = graphic.get()) g->SetOwnerAlpha(isOn_ ? 1.f : 0.f);
}

void Toggle::OnEnable() {
    UpdateGraphic();
    SyncGroup();
}

void Toggle::OnDisable() {
    // Leaves directly, without depending on what isActiveAndEnabled reports during disabling.
    if (ToggleGroup* g = registeredWith_.get()) g->Unregister(this);
    registeredWith_.reset();
}

namespace {
const bool registered = [] {
    ComponentType<Toggle> type("Toggle");
    AddSelectableFields(type)
        .Field("graphic", &Toggle::graphic)
        .Field("group", &Toggle::group)
        .Property<bool>("isOn", [](const Toggle& t) { return t.isOn(); },
                        [](Toggle& t, const bool& v) { t.SetIsOnWithoutNotify(v); });
    return true;
}();
}  // namespace

}  // namespace cy
