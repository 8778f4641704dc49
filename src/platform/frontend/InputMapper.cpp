/*
 * Turns keyboard and controller state into the named axes and keys of Input. SetBindings resolves
 * the configured names into SDL codes for each action, HandleEvent tracks held keys, queues raw
 * key changes and opens or closes controllers, and Apply sends the result. Apply first forwards
 * the queued raw keys, then works out a strength from 0 to 1 for each action and emits the outputs
 * that changed. Controller buttons and axes are polled at that point, so a pass should handle its
 * events before it calls Apply.
 */
#include "platform/frontend/InputMapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <spdlog/spdlog.h>

#include "platform/services/Input.h"
#include "platform/storage/DataDirectory.h"

namespace cy {

namespace {

// These values index outputs_, so their order has to match the constructor's list: kHandbrakeKey
// is 5 and picks the sixth entry, {"Handbrake", false}. A name may appear once as an axis and once
// as a key, each with its own last value.
enum OutputSlot { kHorizontal, kVertical, kHandbrakeAxis, kNitro, kShootAxis, kHandbrakeKey, kBoostKey, kShootKey, kPauseKey, kCameraKey, kResetKey };

float Strength(bool on) { return on ? 1.f : 0.f; }
int A(InputAction a) { return static_cast<int>(a); }

}  // namespace

InputMapper::InputMapper()
    : outputs_{{{"Horizontal", true, 0.f},
                {"Vertical", true, 0.f},
                {"Handbrake", true, 0.f},
                {"Nitro", true, 0.f},
                {"Shoot", true, 0.f},
                {"Handbrake", false, 0.f},
                {"Boost", false, 0.f},
                {"Shoot", false, 0.f},
                {"Pause", false, 0.f},
                {"Camera", false, 0.f},
                {"Reset", false, 0.f}}} {}

InputMapper::~InputMapper() { CloseControllers(); }

void InputMapper::CloseControllers() {
    for (Controller& c : controllers_)
        if (c.pad) SDL_GameControllerClose(c.pad);
    controllers_.clear();
}

// Strips the spaces from SDL's key name, so "Left Shift" reaches Input as "LeftShift".
std::string InputMapper::KeyInputName(SDL_Keycode key) {
    std::string name = SDL_GetKeyName(key);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

void InputMapper::SetBindings(const BindingTable& keyboard, const BindingTable& gamepad, float deadZone) {
    // The upper limit keeps 1 - deadZone_ at 0.1 or more, so the divisions in PadValue never come
    // near zero.
    deadZone_ = std::clamp(deadZone, 0.f, 0.9f);
    for (auto& k : keys_) k.clear();
    for (auto& p : pad_) p.clear();
    struct Claim {
        long long code;
        int action;
    };
    std::vector<Claim> claims;
    // The first action to claim a code keeps it, and actions are walked in enum order, so the
    // lower one wins. A repeat within the same action is dropped without a warning. False tells
    // the caller not to add the binding.
    auto claim = [&claims](long long code, int action, const std::string& name, const char* what) {
        for (const Claim& c : claims) {
            if (c.code != code) continue;
            if (c.action != action)
                spdlog::warn("Controls :: {} '{}' is bound to both {} and {}; it stays with {}", what, name,
                             InputActionName(static_cast<InputAction>(c.action)), InputActionName(static_cast<InputAction>(action)),
                             InputActionName(static_cast<InputAction>(c.action)));
            return false;
        }
        claims.push_back({code, action});
        return true;
    };
    for (int a = 0; a < kInputActionCount; ++a)
        for (const std::string& name : keyboard[static_cast<std::size_t>(a)]) {
            const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
            if (key == SDLK_UNKNOWN) {
                spdlog::warn("Controls :: keyboard key '{}' for {} is not a key name; ignored", name,
                             InputActionName(static_cast<InputAction>(a)));
                continue;
            }
            if (claim(key, a, name, "key")) keys_[static_cast<std::size_t>(a)].push_back(key);
        }
    // Key codes and the gamepad codes built below are unrelated numbers that may coincide, so the
    // gamepad starts with no claims.
    claims.clear();
    for (int a = 0; a < kInputActionCount; ++a)
        for (const std::string& name : gamepad[static_cast<std::size_t>(a)]) {
            PadControl c;
            bool ok = false;
            const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
            if (button != SDL_CONTROLLER_BUTTON_INVALID) {
                c = {PadControl::Kind::Button, button};
                ok = true;
            } else {
                std::string base = name;
                char sign = 0;
                if (!base.empty() && (base.back() == '+' || base.back() == '-')) {
                    sign = base.back();
                    base.pop_back();
                }
                const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(base.c_str());
                const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
                // A trigger travels one way and needs no sign, but a stick axis has to say which
                // half is meant. "leftx-" loses its sign, resolves to the left x axis and becomes
                // AxisNegative; "leftx" alone is refused.
                if (axis != SDL_CONTROLLER_AXIS_INVALID && (sign || trigger)) {
                    c = {sign == '-' ? PadControl::Kind::AxisNegative : PadControl::Kind::AxisPositive, axis};
                    ok = true;
                }
            }
            if (!ok) {
                spdlog::warn("Controls :: gamepad control '{}' for {} is not a button or stick direction "
                             "(e.g. \"a\", \"start\", \"leftx-\", \"righttrigger\"); ignored",
                             name, InputActionName(static_cast<InputAction>(a)));
                continue;
            }
            // The kind sits above the low 16 bits, so "leftx-" and "leftx+" get different codes
            // and can serve different actions.
            const long long code = (static_cast<long long>(c.kind) << 16) | c.index;
            if (claim(code, a, name, "gamepad control")) pad_[static_cast<std::size_t>(a)].push_back(c);
        }
}

void InputMapper::LoadMappings(const std::string& file) {
    if (!FileExists(file)) return;
    const int n = SDL_GameControllerAddMappingsFromFile(file.c_str());
    if (n < 0)
        spdlog::warn("Controls :: cannot read controller mappings from {}: {}", file, SDL_GetError());
    else
        spdlog::info("Controls :: {} controller mappings from {}", n, file);
}

void InputMapper::OpenController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        spdlog::warn("Controls :: cannot open controller {}: {}", deviceIndex, SDL_GetError());
        return;
    }
    // A device index can shift as pads come and go. The instance id stays with the connection, and
    // it is what the removal event carries.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // SDL counts opens of the same device, so the close in this loop undoes only the second open
    // and leaves the stored handle valid.
    for (const Controller& c : controllers_)
        if (c.id == id) {
            SDL_GameControllerClose(pad);  // already open (SDL reports present pads at start too)
            return;
        }
    controllers_.push_back({pad, id});
    const char* name = SDL_GameControllerName(pad);
    spdlog::info("Controls :: controller connected: {}", name ? name : "unnamed");
}

bool InputMapper::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat is consumed without a change, so a held key queues a single press.
            if (e.key.repeat) return true;
            const SDL_Keycode key = e.key.keysym.sym;
            const bool down = e.type == SDL_KEYDOWN;
            auto it = std::find(held_.begin(), held_.end(), key);
            if (down && it == held_.end()) held_.push_back(key);
            if (!down && it != held_.end()) held_.erase(it);
            if (key != SDLK_UNKNOWN) rawEvents_.emplace_back(KeyInputName(key), down);
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED: OpenController(e.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
                if (it->id == e.cdevice.which) {
                    spdlog::info("Controls :: controller disconnected");
                    SDL_GameControllerClose(it->pad);
                    controllers_.erase(it);
                    // The erase invalidated the iterator, so the loop must not go on to advance
                    // it.
                    break;
                }
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION: return true;  // read as state in Apply
        default: return false;
    }
}

// Queues a release for each held key and forgets it, so the next Apply both releases the raw names
// and finds no key behind an action. Controllers need nothing here, since their state is read
// afresh.
void InputMapper::ReleaseAll() {
    for (SDL_Keycode key : held_) rawEvents_.emplace_back(KeyInputName(key), false);
    held_.clear();
}

float InputMapper::PadValue(const Controller& c, const PadControl& control) const {
    if (control.kind == PadControl::Kind::Button)
        return Strength(SDL_GameControllerGetButton(c.pad, static_cast<SDL_GameControllerButton>(control.index)) != 0);
    const auto axis = static_cast<SDL_GameControllerAxis>(control.index);
    auto read = [&c](SDL_GameControllerAxis a) {
        // SDL's axis range is -32768 to 32767, so full negative travel would come out just under
        // -1 without the clamp.
        return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(c.pad, a)) / 32767.f, -1.f, 1.f);
    };
    float v = read(axis);
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        // Triggers get half the dead zone, and the rest is stretched back to 0..1: with deadZone_
        // 0.2, dz is 0.1 and a reading of 0.55 gives 0.45 / 0.9 = 0.5.
        const float dz = deadZone_ * 0.5f;
        v = v <= dz ? 0.f : (v - dz) / (1.f - dz);
    } else {
        // Radial: the stick's whole travel decides, so a diagonal push is not cut short.
        const bool left = axis == SDL_CONTROLLER_AXIS_LEFTX || axis == SDL_CONTROLLER_AXIS_LEFTY;
        const float x = read(left ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_RIGHTX);
        const float y = read(left ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_RIGHTY);
        // With deadZone_ 0.2, x 0.3 and y 0.4 give m = 0.5; both are scaled by (0.3 / 0.8) / 0.5 =
        // 0.75, so x becomes 0.225 and the direction is kept. A centred stick has m = 0 and takes
        // the zero branch, which avoids dividing by zero.
        const float m = std::min(1.f, std::sqrt(x * x + y * y));
        v = m <= deadZone_ ? 0.f : v * ((m - deadZone_) / (1.f - deadZone_)) / m;
    }
    // Each control reports only its own half of the axis, as a value of zero or more; the opposite
    // direction reads as 0.
    return control.kind == PadControl::Kind::AxisNegative ? std::max(0.f, -v) : std::max(0.f, v);
}

// The strongest source wins and sources do not add up: a held key with a half-pushed stick gives
// 1, not 1.5. All open controllers feed the same actions.
float InputMapper::ActionStrength(int action) const {
    float s = 0.f;
    for (SDL_Keycode k : keys_[static_cast<std::size_t>(action)])
        if (std::find(held_.begin(), held_.end(), k) != held_.end()) s = 1.f;
    for (const Controller& c : controllers_)
        for (const PadControl& control : pad_[static_cast<std::size_t>(action)]) s = std::max(s, PadValue(c, control));
    return std::min(s, 1.f);
}

void InputMapper::Emit(Input& input, Output& out, float value) {
    // The comparison is with the value last sent, not last seen, so a slow drift still goes out
    // once it adds up to 1e-4. As `last` starts at 0, an output at rest sends nothing.
    if (std::abs(value - out.last) < 1e-4f) return;
    out.last = value;
    if (out.isAxis)
        input.SetAxis(out.name, value);
    else
        input.SetKey(out.name, value > 0.5f);
}

void InputMapper::Apply(Input& input) {
    for (const auto& [name, down] : rawEvents_) {
        bool reserved = false;
        // Raw keys whose name is also an output are held back. SDL names the Pause key "Pause",
        // and forwarding it would set that input whatever the bindings say, behind the back of
        // Emit's last value.
        for (const Output& o : outputs_) reserved = reserved || name == o.name;
        if (!reserved) input.SetKey(name, down);
    }
    rawEvents_.clear();
    float s[kInputActionCount];
    for (int a = 0; a < kInputActionCount; ++a) s[a] = ActionStrength(a);
    // Opposite directions cancel: full right with a quarter left gives 0.75, and both at full give
    // 0.
    Emit(input, outputs_[kHorizontal], s[A(InputAction::SteerRight)] - s[A(InputAction::SteerLeft)]);
    Emit(input, outputs_[kVertical], s[A(InputAction::Throttle)] - s[A(InputAction::Brake)]);
    Emit(input, outputs_[kHandbrakeAxis], s[A(InputAction::Handbrake)]);
    Emit(input, outputs_[kNitro], s[A(InputAction::Boost)]);
    Emit(input, outputs_[kShootAxis], s[A(InputAction::Shoot)]);
    // Keys count as pressed past half-way, so a trigger bound to one works as a button.
    Emit(input, outputs_[kHandbrakeKey], Strength(s[A(InputAction::Handbrake)] > 0.5f));
    Emit(input, outputs_[kBoostKey], Strength(s[A(InputAction::Boost)] > 0.5f));
    Emit(input, outputs_[kShootKey], Strength(s[A(InputAction::Shoot)] > 0.5f));
    Emit(input, outputs_[kPauseKey], Strength(s[A(InputAction::Pause)] > 0.5f));
    Emit(input, outputs_[kCameraKey], Strength(s[A(InputAction::Camera)] > 0.5f));
    Emit(input, outputs_[kResetKey], Strength(s[A(InputAction::Reset)] > 0.5f));
}

}  // namespace cy
