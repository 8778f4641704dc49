#include "platform/frontend/UiPointer.h"

#include <algorithm>

#include "platform/ui/Selectable.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UiRaycaster.h"

namespace cy {

void UiPointer::SetWindowSize(int pointsW, int pointsH, int pixelsW, int pixelsH) {
    pointsW_ = std::max(1, pointsW);
    pointsH_ = std::max(1, pointsH);
    pixelsW_ = std::max(1, pixelsW);
    pixelsH_ = std::max(1, pixelsH);
}

glm::vec2 UiPointer::FromPoints(float x, float y) const {
    const float sx = static_cast<float>(pixelsW_) / static_cast<float>(pointsW_);
    const float sy = static_cast<float>(pixelsH_) / static_cast<float>(pointsH_);
    return {x * sx, static_cast<float>(pixelsH_) - y * sy};
}

glm::vec2 UiPointer::FromNormalised(float x, float y) const {
    return {x * static_cast<float>(pixelsW_), (1.f - y) * static_cast<float>(pixelsH_)};
}

bool UiPointer::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches also arrive as mouse clicks; the finger events below handle them.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            if (e.type == SDL_MOUSEBUTTONDOWN)
                Down(-1, FromPoints(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            else
                Up(-1, FromPoints(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            Move(-1, FromPoints(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return false;
        case SDL_FINGERDOWN: Down(static_cast<long long>(e.tfinger.fingerId), FromNormalised(e.tfinger.x, e.tfinger.y)); return true;
        case SDL_FINGERMOTION: Move(static_cast<long long>(e.tfinger.fingerId), FromNormalised(e.tfinger.x, e.tfinger.y)); return true;
        case SDL_FINGERUP: Up(static_cast<long long>(e.tfinger.fingerId), FromNormalised(e.tfinger.x, e.tfinger.y)); return true;
        default: return false;
    }
}

void UiPointer::Down(long long pointer, glm::vec2 p) {
    presses_.erase(std::remove_if(presses_.begin(), presses_.end(), [pointer](const Press& x) { return x.pointer == pointer; }),
                   presses_.end());
    Selectable* hit = UiHitTest(p);
    const bool slider = dynamic_cast<Slider*>(hit) != nullptr;
    if (slider && UiTap(p)) ++taps_;
    presses_.push_back({pointer, Ref<Selectable>(hit), slider});
}

void UiPointer::Move(long long pointer, glm::vec2 p) {
    for (Press& press : presses_)
        if (press.pointer == pointer && press.dragging)
            if (Selectable* s = press.target.get()) s->OnPointerDrag(p);
}

void UiPointer::Up(long long pointer, glm::vec2 p) {
    auto it = std::find_if(presses_.begin(), presses_.end(), [pointer](const Press& x) { return x.pointer == pointer; });
    if (it == presses_.end()) return;
    Selectable* pressed = it->target.get();
    const bool dragging = it->dragging;
    presses_.erase(it);
    if (!pressed || dragging) return;
    if (UiHitTest(p) == pressed && UiTap(p)) ++taps_;
}

}  // namespace cy
