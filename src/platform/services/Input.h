#pragma once
// Named input axes ("Horizontal", "Vertical") and keys ("Shoot", "Boost") that the window
// front-end, the headless autopilot and tests drive, and the game reads. State lives in a
// small flat table looked up by string_view: once a name has been seen, setting and reading
// it never allocates. Main thread only.

#include <string>
#include <string_view>
#include <vector>

namespace cy {

class Input {
public:
    static Input& Get();

    /// Sets axis `name` (usually -1..1); it holds until set again.
    void SetAxis(std::string_view name, float value);
    /// The axis value; 0 for an axis never set.
    float GetAxis(std::string_view name) const;

    /// Presses (down = true) or releases key `name`.
    void SetKey(std::string_view name, bool down);
    /// Whether the key is held.
    bool GetKey(std::string_view name) const;
    /// Whether the key went down during this frame (also if it was released again).
    bool GetKeyDown(std::string_view name) const;
    /// Whether the key went up during this frame.
    bool GetKeyUp(std::string_view name) const;

    /// Ends the frame: clears the went-down / went-up flags. Called by the engine each frame.
    void EndFrame();
    /// Releases every key and zeroes every axis, without reporting releases.
    void Reset();

private:
    struct Axis {
        std::string name;
        float value = 0.0f;
    };
    struct Key {
        std::string name;
        bool held = false;
        bool wentDown = false;
        bool wentUp = false;
    };

    template <class T>
    static const T* Find(const std::vector<T>& table, std::string_view name);
    template <class T>
    static T& FindOrAdd(std::vector<T>& table, std::string_view name);

    std::vector<Axis> axes_;
    std::vector<Key> keys_;
};

}  // namespace cy
