/*
 * Keeps a number within a range and shows it through the anchors of a fill and a handle. Pointer
 * input goes through MoveTo, which turns a screen point into a fraction and then a value. Changes
 * of value or range all end in Set, which clamps, stores, updates the visuals and then, if asked,
 * runs onValueChanged.
 */
#include "platform/ui/Slider.h"

#include <cmath>
#include <functional>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/RectTransform.h"

namespace cy {

namespace {
bool Reversed(SliderDirection d) { return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom; }
int AxisOf(SliderDirection d) { return d == SliderDirection::BottomToTop || d == SliderDirection::TopToBottom ? 1 : 0; }
}  // namespace

float Slider::ClampValue(float v) const {
    if (std::isnan(v)) v = min_;
    // Written out instead of std::clamp, which has no answer for min > max.
    if (v < min_) v = min_;
    else if (v > max_) v = max_;
    // Rounding comes after clamping; with the default rounding mode 2.5 becomes 2 and 3.5 becomes
    // 4.
    if (whole_) v = std::nearbyint(v);  // halves to even, as all rounding in the game
    return v;
}

// Compares after clamping and rounding, so dragging a whole-number slider from 3.1 to 3.4 raises
// no event. The value is stored before the event runs, so a listener reading value() sees the new
// one.
void Slider::Set(float v, bool notify) {
    const float next = ClampValue(v);
    if (next == value_) {
        // The picture can change while the value does not: raising the maximum from 2 to 4 moves a
        // value of 1 from halfway to a quarter.
        UpdateVisuals();
        return;
    }
    value_ = next;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

// Passes the current value through Set again, so a range that no longer holds it moves it and
// notifies.
void Slider::SetMinValue(float v) {
    min_ = v;
    Set(value_, true);
}
void Slider::SetMaxValue(float v) {
    max_ = v;
    Set(value_, true);
}
void Slider::SetWholeNumbers(bool on) {
    whole_ = on;
    Set(value_, true);
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero below.
    if (max_ == min_) return 0.f;
    const float t = (value_ - min_) / (max_ - min_);
    return t < 0.f ? 0.f : (t > 1.f ? 1.f : t);
}

void Slider::SetNormalizedValue(float t) { SetValue(min_ + (max_ - min_) * t); }

// Sets anchors only; the rectangles move at their next layout. At t = 0.25 a reversed fill spans
// 0.75 to 1 along the axis, a normal one 0 to 0.25.
void Slider::UpdateVisuals() {
    const float t = normalizedValue();
    const int axis = AxisOf(direction);
    const bool reversed = Reversed(direction);
    if (RectTransform* fill = fillRect.get()) {
        fill->anchorMin = {0.f, 0.f};
        fill->anchorMax = {1.f, 1.f};
        if (reversed) fill->anchorMin[axis] = 1.f - t;
        else fill->anchorMax[axis] = t;
    }
    if (RectTransform* handle = handleRect.get()) {
        handle->anchorMin = {0.f, 0.f};
        handle->anchorMax = {1.f, 1.f};
        // Both anchors meet along the axis, so the handle's length there is its sizeDelta alone,
        // while it still stretches across the other axis.
        handle->anchorMin[axis] = handle->anchorMax[axis] = reversed ? 1.f - t : t;
    }
}

void Slider::MoveTo(glm::vec2 screenPoint) {
    if (!CanBeTapped()) return;
    // The handle travels inside its parent; without a handle the slider's own rectangle counts.
    RectTransform* area = nullptr;
    if (RectTransform* handle = handleRect.get()) area = ParentRectTransform(*handle);
    if (!area) area = rectTransform();
    if (!area) return;
    // Asking for the screen rectangle also lays it out, so the point is measured against the
    // current place.
    const UiRect r = area->ScreenRect();
    const int axis = AxisOf(direction);
    const float extent = axis == 0 ? r.width : r.height;
    if (extent <= 0.f) return;
    // For a vertical area starting at y = 100 and 200 high, a point at y = 150 gives 0.25, which
    // TopToBottom turns into 0.75.
    float t = ((axis == 0 ? screenPoint.x - r.x : screenPoint.y - r.y)) / extent;
    t = t < 0.f ? 0.f : (t > 1.f ? 1.f : t);
    SetNormalizedValue(Reversed(direction) ? 1.f - t : t);
}

void Slider::OnPointerTap(glm::vec2 screenPoint) { MoveTo(screenPoint); }
void Slider::OnPointerDrag(glm::vec2 screenPoint) { MoveTo(screenPoint); }

// Places fill and handle even if no value was ever set, as otherwise only Set does so.
void Slider::OnEnable() { UpdateVisuals(); }

namespace {
const bool registered = [] {
    RegisterEnum<SliderDirection>({{"LeftToRight", SliderDirection::LeftToRight},
                                   {"RightToLeft", SliderDirection::RightToLeft},
                                   {"BottomToTop", SliderDirection::BottomToTop},
                                   {"TopToBottom", SliderDirection::TopToBottom}});
    ComponentType<Slider> type("Slider");
    AddSelectableFields(type)
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("direction", &Slider::direction)
        // Range first, so the value is clamped against the range the file gives.
        .Property<float>("minValue", [](const Slider& s) { return s.minValue(); },
                         [](Slider& s, const float& v) { s.SetMinValue(v); })
        .Property<float>("maxValue", [](const Slider& s) { return s.maxValue(); },
                         [](Slider& s, const float& v) { s.SetMaxValue(v); })
        .Property<bool>("wholeNumbers", [](const Slider& s) { return s.wholeNumbers(); },
                        [](Slider& s, const bool& v) { s.SetWholeNumbers(v); })
        .Property<float>("value", [](const Slider& s) { return s.value(); },
                         [](Slider& s, const float& v) { s.SetValueWithoutNotify(v); });
    return true;
}();
}  // namespace

}  // namespace cy
