/*
 * Registers the health bar component by name, with its slider and fill image as reflected fields.
 */
#include "ai/CanvasAI.h"

#include "platform/core/Reflect.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<CanvasAI>("CanvasAI").Field("aiSlider", &CanvasAI::aiSlider).Field("sliderFill", &CanvasAI::sliderFill);
    return true;
}();
}  // namespace

}  // namespace cy
