/*
 * Keeps axis and key state between its writers and the game that reads it. Setters add a name on
 * first use, while getters and ClearAxisSource only search, so asking for an unknown name stores
 * nothing. Key presses and releases leave flags that last until EndFrame, which therefore has to
 * run after the game has read them.
 */
#include "platform/services/Input.h"

#include <algorithm>
#include <cmath>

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
    // Growing the table may move its entries, so a returned reference is good only until the next
    // name is added.
    T& added = table.emplace_back();
    added.name.assign(name);
    return added;
}

void Input::SetAxis(std::string_view name, float value) { FindOrAdd(axes_, name).value = value; }

float Input::GetAxis(std::string_view name) const {
    const Axis* axis = Find(axes_, name);
    if (!axis) return 0.0f;
    if (axis->shares.empty()) return axis->value;
    float sum = 0.0f;
    for (const Share& s : axis->shares) sum += s.value;
    sum = std::clamp(sum, -1.0f, 1.0f);
    // Shares of 1 and 0.5 sum to 1.5, clamp to 1 and beat a set value of -0.4. On a tie in size
    // the set value wins.
    return std::abs(sum) > std::abs(axis->value) ? sum : axis->value;
}

void Input::SetAxisSource(std::string_view name, const void* source, float value) {
    // Finiteness is tested first because clamp would let NaN through, and one NaN share would
    // spoil the whole sum.
    const float v = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    Axis& axis = FindOrAdd(axes_, name);
    for (Share& s : axis.shares)
        if (s.source == source) {
            s.value = v;
            return;
        }
    axis.shares.push_back({source, v});
}

void Input::ClearAxisSource(std::string_view name, const void* source) {
    for (Axis& axis : axes_)
        if (axis.name == name) {
            std::erase_if(axis.shares, [source](const Share& s) { return s.source == source; });
            return;
        }
}

void Input::SetKey(std::string_view name, bool down) {
    Key& key = FindOrAdd(keys_, name);
    // Repeated reports of the same state are ignored, so a held key raises wentDown once. A press
    // and release within one frame leave both flags set.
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

// Names stay in the tables, so using them again after a reset adds no entries.
void Input::Reset() {
    for (Axis& axis : axes_) {
        axis.value = 0.0f;
        axis.shares.clear();
    }
    for (Key& key : keys_) key.held = key.wentDown = key.wentUp = false;
}

}  // namespace cy
