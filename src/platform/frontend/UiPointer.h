#pragma once
// Mouse buttons and touches on the widgets: turns SDL's mouse and finger events into the
// widget layer's pointer calls (UiPointerDown / Move / Up, platform/ui/UiRaycaster.h), which
// decide what is tapped, dragged or held. The mouse is pointer -1, each finger its own
// pointer, so one finger can hold the steering while another holds a pedal. SDL's top-left
// origin is turned into the widget layer's lower-left one, and window points into drawable
// pixels. Touches that SDL also reports as mouse clicks are taken only as touches.

#include <SDL.h>
#include <glm/glm.hpp>

namespace cy {

class UiPointer {
public:
    /// The window's size in points and its drawable size in pixels (they differ on HiDPI).
    void SetWindowSize(int pointsW, int pointsH, int pixelsW, int pixelsH);
    /// Mouse buttons, mouse moves and fingers; other events are ignored. Returns whether it
    /// used the event (mouse moves are left for others too).
    bool HandleEvent(const SDL_Event& e);
    /// Lets go of every press without taps (the window lost focus and will not see the ups).
    void CancelAll();

    /// Taps handed to a widget so far.
    long tapCount() const { return taps_; }

private:
    glm::vec2 FromPoints(float x, float y) const;
    glm::vec2 FromNormalised(float x, float y) const;
    static long long FingerPointer(const SDL_TouchFingerEvent& f);

    int pointsW_ = 1, pointsH_ = 1, pixelsW_ = 1, pixelsH_ = 1;
    bool mouseDown_ = false;
    long taps_ = 0;
};

}  // namespace cy
