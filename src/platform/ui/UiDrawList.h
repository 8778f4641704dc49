#pragma once
// What the window front-end draws of the widgets each frame: one plain item per visible
// graphic, in draw order (canvases by sortingOrder, then each tree parents first, children
// in order). Items point into their widgets' strings, so use them before the widgets change.

#include <string_view>
#include <vector>

#include "platform/math/Color.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"

namespace cy {

class Graphic;

enum class UiDrawKind : std::uint8_t { Image = 0, Text = 1 };

struct UiDrawItem {
    UiDrawKind kind = UiDrawKind::Image;
    /// Screen pixels, origin at the lower-left corner; the box before `rotation`.
    UiRect rect;
    /// Degrees, counter-clockwise about the rect's centre.
    float rotation = 0.f;
    /// The graphic's colour; alpha already multiplied by its canvas groups.
    Color color;
    int sortingOrder = 0;
    const Graphic* source = nullptr;

    // Image
    /// Picture name; empty draws a plain rectangle in `color`.
    std::string_view sprite;
    ImageType imageType = ImageType::Simple;
    /// 0..1, used when imageType is Filled.
    float fillAmount = 1.f;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    // Text
    std::string_view text;
    /// Screen pixels (the label's font size times its scale on screen).
    float fontSize = 0.f;
    TextAnchor alignment = TextAnchor::UpperLeft;
};

/// Lays out every active canvas and fills `out` (cleared first) with its visible graphics.
/// Leaves out inactive objects, switched-off components and canvases, items whose alpha
/// comes to zero, empty rectangles and empty texts. Allocates nothing once `out` and the
/// widget layer's own buffers have grown to the scene's size.
void CollectUiDrawList(std::vector<UiDrawItem>& out);

}  // namespace cy
