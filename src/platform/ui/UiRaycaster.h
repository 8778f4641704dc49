#pragma once
// Turns a screen point into the widget a tap there reaches. Canvases are searched from the
// top-most (highest sortingOrder) down and each tree from the last-drawn graphic back. The
// first graphic with raycastTarget whose rectangle holds the point wins, whatever its alpha,
// unless a canvas group above it has blocksRaycasts off (then the tap falls through). The
// result is the first enabled Selectable on that graphic's object or its parents; a graphic
// without one swallows the tap (a panel over a button shields it).

#include <glm/glm.hpp>

namespace cy {

class Graphic;
class Selectable;

struct UiHit {
    /// The widget that gets the tap; null when nothing or a plain graphic was hit.
    Selectable* selectable = nullptr;
    /// The graphic under the point, or null.
    Graphic* graphic = nullptr;
};

/// Screen pixels, origin at the lower-left corner (a front-end with a top-left origin passes
/// Screen::height() - y).
UiHit UiRaycast(glm::vec2 screenPoint);
/// The Button, Slider or Toggle under the point (possibly not interactable: its tap handler
/// decides), or null.
Selectable* UiHitTest(glm::vec2 screenPoint);
/// Hit test and hand the tap over. Returns the widget that got it, or null.
Selectable* UiTap(glm::vec2 screenPoint);

}  // namespace cy
