#pragma once
// A picture (by name) or a plain coloured rectangle. A Filled image shows only part of the
// picture (health bars, boost gauges, radial timers).

#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/UiTypes.h"

namespace cy {

class Image final : public Graphic {
public:
    /// Picture name the front-end resolves; empty draws a plain rectangle in `color`.
    std::string sprite;
    /// Content key "imageType" ("type" names the component in content files).
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    /// Which edge or corner the fill starts from (0 = left / bottom / first corner).
    int fillOrigin = 0;
    bool fillClockwise = true;
    /// Fit the picture inside the rectangle without stretching it.
    bool preserveAspect = false;

    /// Shown part of a Filled image, 0..1.
    float fillAmount() const { return fillAmount_; }
    /// Clamped to 0..1; NaN counts as 0.
    void SetFillAmount(float amount);

    void FillDrawItem(UiDrawItem& item) const override;

private:
    float fillAmount_ = 1.f;
};

}  // namespace cy
