#include "platform/services/Input.h"

namespace cy {

Input& Input::Get() {
    static Input instance;
    return instance;
}

// A linear scan: there are a dozen names at most, and comparing views makes no temporaries.
template <class T>
const T* Input::Find(const std::vector<T>& table, std::string_view name) {
    for (const T& entry : table) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

template <class T>
T& Input::FindOrAdd(std::vector<T>& table, std::string_view name) {
    for (T& entry : table) {
        if (entry.name == name) return entry;
    }
    T& added = table.emplace_back();
    added.name.assign(name);
    return added;
}

void Input::SetAxis(std::string_view name, float value) { FindOrAdd(axes_, name).value = value; }

float Input::GetAxis(std::string_view name) const {
    const Axis* axis = Find(axes_, name);
    return axis ? axis->value : 0.0f;
}

void Input::SetKey(std::string_view name, bool down) {
    Key& key = FindOrAdd(keys_, name);
    if (key.held == down) return;
    key.held = down;
    if (down) key.wentDown = true;
    else key.wentUp = true;
}

bool Input::GetKey(std::string_view name) const {
    const Key* key = Find(keys_, name);
    return key && key->held;
}

bool Input::GetKeyDown(std::string_view name) const {
    const Key* key = Find(keys_, name);
    return key && key->wentDown;
}

bool Input::GetKeyUp(std::string_view name) const {
    const Key* key = Find(keys_, name);
    return key && key->wentUp;
}

void Input::EndFrame() {
    for (Key& key : keys_) key.wentDown = key.wentUp = false;
}

void Input::Reset() {
    for (Axis& axis : axes_) axis.value = 0.0f;
    for (Key& key : keys_) key.held = key.wentDown = key.wentUp = false;
}

}  // namespace cy
