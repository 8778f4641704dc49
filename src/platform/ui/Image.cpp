/*
 * Hands the renderer an image's settings and makes the component loadable from content.
 * FillDrawItem copies the fields into a draw item as they stand. Registration binds content keys
 * to those same fields, except the fill amount, which goes through SetFillAmount so that loaded
 * values meet the same limits as values set by code.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace cy {

// NaN is tested first because std::clamp compares with < and would hand a NaN straight back. An
// amount of 1.7 is stored as 1.
void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.f : std::clamp(amount, 0.f, 1.f); }

void Image::FillDrawItem(UiDrawItem& item) const {
    item.kind = UiDrawKind::Image;
    item.sprite = sprite;
    item.imageType = type;
    item.fillAmount = fillAmount_;
    item.fillMethod = fillMethod;
    item.fillOrigin = fillOrigin;
    item.fillClockwise = fillClockwise;
    item.preserveAspect = preserveAspect;
}

namespace {
// The constant exists for its initialiser, which runs the registration during static
// initialisation.
const bool registered = [] {
    RegisterEnum<ImageType>({{"Simple", ImageType::Simple},
                             {"Sliced", ImageType::Sliced},
                             {"Tiled", ImageType::Tiled},
                             {"Filled", ImageType::Filled}});
    RegisterEnum<FillMethod>({{"Horizontal", FillMethod::Horizontal},
                              {"Vertical", FillMethod::Vertical},
                              {"Radial90", FillMethod::Radial90},
                              {"Radial180", FillMethod::Radial180},
                              {"Radial360", FillMethod::Radial360}});
    ComponentType<Image> type("Image");
    AddGraphicFields(type)
        .Field("sprite", &Image::sprite)
        // "type" names the component itself in content files.
        .Field("imageType", &Image::type)
        .Property<float>("fillAmount", [](const Image& i) { return i.fillAmount(); },
                         [](Image& i, const float& v) { i.SetFillAmount(v); })
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("preserveAspect", &Image::preserveAspect);
    return true;
}();
}  // namespace

}  // namespace cy
