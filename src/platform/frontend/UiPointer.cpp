/*
 * Feeds SDL mouse and finger events to the widget layer as pointer presses, moves and releases,
 * and counts taps. HandleEvent converts each position to drawable pixels with y growing upwards,
 * using the sizes last given to SetWindowSize, so that has to be called again whenever the window
 * changes size. mouseDown_ limits the mouse moves passed on to those made while the left button is
 * held.
 */
#include "platform/frontend/UiPointer.h"

#include <algorithm>

#include "platform/ui/Selectable.h"
#include "platform/ui/UiRaycaster.h"

namespace cy {

namespace {
constexpr PointerId kMouse = -1;
}  // namespace

void UiPointer::SetWindowSize(int pointsW, int pointsH, int pixelsW, int pixelsH) {
    // At least 1, since FromPoints divides by the point sizes.
    pointsW_ = std::max(1, pointsW);
    pointsH_ = std::max(1, pointsH);
    pixelsW_ = std::max(1, pixelsW);
    pixelsH_ = std::max(1, pixelsH);
}

glm::vec2 UiPointer::FromPoints(float x, float y) const {
    // With 800 x 600 points on 1600 x 1200 pixels, point (50, 100) becomes (100, 1200 - 200) =
    // (100, 1000).
    const float sx = static_cast<float>(pixelsW_) / static_cast<float>(pointsW_);
    const float sy = static_cast<float>(pixelsH_) / static_cast<float>(pointsH_);
    return {x * sx, static_cast<float>(pixelsH_) - y * sy};
}

glm::vec2 UiPointer::FromNormalised(float x, float y) const {
    return {x * static_cast<float>(pixelsW_), (1.f - y) * static_cast<float>(pixelsH_)};
}

long long UiPointer::FingerPointer(const SDL_TouchFingerEvent& f) {
    // Finger ids are only unique on one touch device; never -1 (the mouse).
    const unsigned long long id = (static_cast<unsigned long long>(f.touchId) << 20) ^ static_cast<unsigned long long>(f.fingerId);
    // Clearing the top two bits keeps the result non-negative, so it cannot equal kMouse.
    return static_cast<long long>(id & 0x3fffffffffffffffULL);
}

bool UiPointer::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touches also arrive as mouse clicks; the finger events below handle them.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            const glm::vec2 p = FromPoints(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                mouseDown_ = true;
                // A Drag widget counts as tapped at the press; at the release a tap counts when
                // UiPointerUp returns true.
                if (Selectable* s = UiPointerDown(kMouse, p); s && s->pointerStyle() == PointerStyle::Drag) ++taps_;
            } else {
                mouseDown_ = false;
                if (UiPointerUp(kMouse, p)) ++taps_;
            }
            return true;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return false;
            UiPointerMove(kMouse, FromPoints(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return false;
        case SDL_FINGERDOWN:
            if (Selectable* s = UiPointerDown(FingerPointer(e.tfinger), FromNormalised(e.tfinger.x, e.tfinger.y));
                s && s->pointerStyle() == PointerStyle::Drag)
                ++taps_;
            return true;
        case SDL_FINGERMOTION: UiPointerMove(FingerPointer(e.tfinger), FromNormalised(e.tfinger.x, e.tfinger.y)); return true;
        case SDL_FINGERUP:
            if (UiPointerUp(FingerPointer(e.tfinger), FromNormalised(e.tfinger.x, e.tfinger.y))) ++taps_;
            return true;
        default: return false;
    }
}

void UiPointer::CancelAll() {
    // Without this, moves after the cancel would still be forwarded as if the button were held.
    mouseDown_ = false;
    UiPointerCancelAll();
}

}  // namespace cy
