#pragma once
// A text label. The front-end draws `text` in its rectangle at `fontSize`, aligned as given.

#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/UiTypes.h"

namespace cy {

class Text final : public Graphic {
public:
    std::string text;
    /// Canvas units (pixels of the reference resolution).
    float fontSize = 14.f;
    TextAnchor alignment = TextAnchor::UpperLeft;

    void FillDrawItem(UiDrawItem& item) const override;
    bool IsEmpty() const override { return text.empty(); }
};

}  // namespace cy
