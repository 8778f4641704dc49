/*
 * Keeps a plain list of the toggles that have joined and switches the others off when one comes
 * on. Changes go through Toggle::Set, which may run listeners that edit the list, so the loops
 * calling it use an index and reread the size on each pass; iterators could be invalidated.
 */
#include "platform/ui/ToggleGroup.h"

#include <algorithm>

#include "platform/core/Reflect.h"
#include "platform/ui/Toggle.h"

namespace cy {

bool ToggleGroup::AnyTogglesOn() const { return ActiveToggle() != nullptr; }

Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* t : toggles_)
        if (t->isOn()) return t;
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    clearing_ = true;
    // Index walk: a listener may switch toggles off (leaving the group) while we go.
    for (std::size_t i = 0; i < toggles_.size(); ++i) toggles_[i]->Set(false, notify);
    clearing_ = false;
}

void ToggleGroup::Register(Toggle* t) {
    // The search keeps a toggle that registers again from being listed twice.
    if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}

void ToggleGroup::Unregister(Toggle* t) { std::erase(toggles_, t); }

void ToggleGroup::NotifyToggleOn(Toggle* on, bool notify) {
    for (std::size_t i = 0; i < toggles_.size(); ++i)
        if (Toggle* t = toggles_[i]; t != on && t->isOn()) t->Set(false, notify);
}

void ToggleGroup::OnDestroy() { toggles_.clear(); }

namespace {
const bool registered = [] {
    ComponentType<ToggleGroup>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    return true;
}();
}  // namespace

}  // namespace cy
