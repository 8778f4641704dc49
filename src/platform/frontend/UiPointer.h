#pragma once
// Mouse clicks and touches on the widgets. A press finds the widget under it; letting go
// over the same widget taps it (as buttons and toggles expect), while a slider takes the tap
// at once and follows the drag. Each finger is tracked on its own. SDL's top-left origin is
// turned into the widget layer's lower-left one, and window points into drawable pixels.

#include <vector>

#include <SDL.h>
#include <glm/glm.hpp>

#include "platform/core/Object.h"

namespace cy {

class Selectable;

class UiPointer {
public:
    /// The window's size in points and its drawable size in pixels (they differ on HiDPI).
    void SetWindowSize(int pointsW, int pointsH, int pixelsW, int pixelsH);
    /// Mouse buttons and fingers; other events are ignored. Returns whether it used the event.
    bool HandleEvent(const SDL_Event& e);

    /// Taps handed to a widget so far.
    long tapCount() const { return taps_; }

private:
    struct Press {
        long long pointer;  // -1 the mouse, else the finger id
        Ref<Selectable> target;
        bool dragging;
    };
    void Down(long long pointer, glm::vec2 p);
    void Move(long long pointer, glm::vec2 p);
    void Up(long long pointer, glm::vec2 p);
    glm::vec2 FromPoints(float x, float y) const;
    glm::vec2 FromNormalised(float x, float y) const;

    std::vector<Press> presses_;
    int pointsW_ = 1, pointsH_ = 1, pixelsW_ = 1, pixelsH_ = 1;
    long taps_ = 0;
};

}  // namespace cy
