#pragma once
// Named input axes ("Horizontal", "Vertical") and keys ("Shoot", "Boost") that the window
// front-end, the headless autopilot and tests drive, and the game reads. State lives in a
// small flat table looked up by string_view: once a name has been seen, setting and reading
// it never allocates. Main thread only.
//
// An axis has two kinds of writer. Keyboard, pads and the autopilot set its value
// (SetAxis). On-screen controls each hold a share of it while pressed (SetAxisSource): the
// shares add up, so left and right arrows held together cancel, and the axis reads as
// whichever of the set value and the shares' sum is further from zero. A player may steer
// with a finger while a pad rests at centre, and neither writer has to know of the other.

#include <string>
#include <string_view>
#include <vector>

namespace cy {

class Input {
public:
    static Input& Get();

    /// Sets axis `name` (usually -1..1); it holds until set again.
    void SetAxis(std::string_view name, float value);
    /// The axis value: the set value or the on-screen shares' sum (clamped to -1..1),
    /// whichever is further from zero; 0 for an axis never set.
    float GetAxis(std::string_view name) const;

    /// On-screen control `source` holds `value` (-1..1) of axis `name` until cleared; a
    /// second call replaces its share. Non-finite values count as 0.
    void SetAxisSource(std::string_view name, const void* source, float value);
    /// Takes `source`'s share off axis `name` (nothing when it holds none). A control calls
    /// this before it goes away.
    void ClearAxisSource(std::string_view name, const void* source);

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
    /// Releases every key, zeroes every axis and drops every on-screen share, without
    /// reporting releases.
    void Reset();

private:
    struct Share {
        const void* source;
        float value;
    };
    struct Axis {
        std::string name;
        float value = 0.0f;
        std::vector<Share> shares;  // on-screen controls holding part of the axis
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
