#pragma once
// The health bar above a computer-driven car. It has no behaviour of its own: the vehicle
// set-up fills it when the car becomes an opponent and the damage model lowers it.

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class Image;
class Slider;

class CanvasAI : public Component {
public:
    /// The bar (range, value, scale).
    Ref<Slider> aiSlider;
    /// The bar's fill image (picture and fill amount).
    Ref<Image> sliderFill;
};

}  // namespace cy
