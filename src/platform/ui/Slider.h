#pragma once
// A value between minValue and maxValue, shown by stretching `fillRect` and placing
// `handleRect` along the slider. Setting the range or the value clamps (and rounds when
// wholeNumbers is set); onValueChanged runs whenever the stored value changes, except
// through SetValueWithoutNotify.

#include "platform/core/Object.h"
#include "platform/ui/Event.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiTypes.h"

namespace cy {

class RectTransform;

class Slider final : public Selectable {
public:
    /// Gets the new value. Bound by code; not copied with the object.
    Event<float> onValueChanged;
    /// Stretched from the start to the value (its anchors are set by the slider).
    Ref<RectTransform> fillRect;
    /// Placed at the value (its anchors are set by the slider).
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;

    float minValue() const { return min_; }
    void SetMinValue(float v);
    float maxValue() const { return max_; }
    void SetMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void SetWholeNumbers(bool on);

    float value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    /// The value's place in the range, 0..1 (0 when the range is empty).
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    /// Jumps the value to the tapped place along the slider.
    void OnPointerTap(glm::vec2 screenPoint) override;
    void OnPointerDrag(glm::vec2 screenPoint) override;
    PointerStyle pointerStyle() const override { return PointerStyle::Drag; }

    void OnEnable() override;

private:
    float ClampValue(float v) const;
    void Set(float v, bool notify);
    void UpdateVisuals();
    void MoveTo(glm::vec2 screenPoint);

    float min_ = 0.f;
    float max_ = 1.f;
    bool whole_ = false;
    float value_ = 0.f;
};

}  // namespace cy
