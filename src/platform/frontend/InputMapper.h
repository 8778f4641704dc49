#pragma once
// Turns the keyboard and game controllers into the game's named input (cy::Input):
//
//   axis "Horizontal"  SteerRight − SteerLeft        -1..1
//   axis "Vertical"    Throttle − Brake              -1..1
//   axis "Handbrake" and key "Handbrake"             0..1
//   key "Boost" and axis "Nitro"                     the boost control
//   key "Shoot" and axis "Shoot"                     the fire control
//   keys "Pause", "Camera", "Reset"
//
// and every keyboard key also under its own name without spaces ("M", "Q", "LeftShift",
// "Escape"), for the game's developer shortcuts. A value is written only when it changes,
// so a value something else set (the autopilot, a test) stays until a key or pad moves.
// On-screen controls (mouse and touch, UiPointer) do not go through here: they hold their
// own share of the same axes (Input::SetAxisSource), and whichever is pushed further wins.
//
// Bindings come from the settings (key names as SDL spells them: "Left", "A", "Left Shift";
// pad names: SDL's button names, "leftx-"/"leftx+"/"lefty-"... for stick directions and
// "lefttrigger"/"righttrigger"). Controllers can come and go at any time; SDL's controller
// mappings are used, plus "gamecontrollerdb.txt" in the data directory when present.
// Sticks and triggers have a radial dead zone, rescaled so the response starts at zero.

#include <array>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/frontend/FrontendSettings.h"

namespace cy {

class Input;

class InputMapper {
public:
    InputMapper();
    ~InputMapper();
    InputMapper(const InputMapper&) = delete;
    InputMapper& operator=(const InputMapper&) = delete;

    /// Resolves the bindings; each unknown name and each key bound to two actions gets one
    /// log line (the first action in the settings order keeps a contested key).
    void SetBindings(const BindingTable& keyboard, const BindingTable& gamepad, float deadZone);
    /// Loads extra controller mappings from a file when it exists.
    void LoadMappings(const std::string& file);

    /// Keys and controllers; other events are ignored. Returns whether it used the event.
    bool HandleEvent(const SDL_Event& e);
    /// Lets go of every key (the window lost focus and will not see the key-ups).
    void ReleaseAll();
    /// Writes what changed since the last call into `input`.
    void Apply(Input& input);

    /// Closes the open controllers (before SDL shuts down).
    void CloseControllers();
    int controllerCount() const { return static_cast<int>(controllers_.size()); }

    /// The name a key goes by in the game's input ("Left Shift" → "LeftShift").
    static std::string KeyInputName(SDL_Keycode key);

private:
    struct PadControl {
        enum class Kind { Button, AxisPositive, AxisNegative } kind = Kind::Button;
        int index = 0;  // SDL_GameControllerButton or SDL_GameControllerAxis
    };
    struct Controller {
        SDL_GameController* pad = nullptr;
        SDL_JoystickID id = -1;
    };
    struct Output {
        const char* name;
        bool isAxis;
        float last;
    };

    float ActionStrength(int action) const;
    float PadValue(const Controller& c, const PadControl& control) const;
    void Emit(Input& input, Output& out, float value);
    void OpenController(int deviceIndex);

    std::array<std::vector<SDL_Keycode>, kInputActionCount> keys_;
    std::array<std::vector<PadControl>, kInputActionCount> pad_;
    float deadZone_ = 0.2f;
    std::vector<SDL_Keycode> held_;
    std::vector<Controller> controllers_;
    // Raw key names to report: pressed (true) or released (false), in order.
    std::vector<std::pair<std::string, bool>> rawEvents_;
    std::array<Output, 11> outputs_;
};

}  // namespace cy
