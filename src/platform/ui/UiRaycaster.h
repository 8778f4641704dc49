#pragma once
// Turns a screen point into the widget a tap there reaches. Canvases are searched from the
// top-most (highest sortingOrder) down and each tree from the last-drawn graphic back. The
// first graphic with raycastTarget whose rectangle holds the point wins, whatever its alpha,
// unless a canvas group above it has blocksRaycasts off (then the tap falls through). The
// result is the first enabled Selectable on that graphic's object or its parents; a graphic
// without one swallows the tap (a panel over a button shields it).

#include <glm/glm.hpp>

#include "platform/ui/Selectable.h"

namespace cy {

class Graphic;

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

// Pointers: what the front-end reports of the mouse and of each finger, in screen pixels with
// the origin at the lower-left corner. Each pointer presses at most one widget:
// - the press goes to the widget under it, if that widget can be tapped then (a press on a
//   locked or hidden widget presses nothing, and stays so until lifted);
// - buttons and toggles are tapped when the pointer is lifted over the same widget;
// - sliders and steering wheels take the press as a tap at once and follow the moves; a
//   second pointer on a widget already being dragged gets nothing;
// - hold buttons are held from press to release; sliding onto another hold button moves the
//   hold there (several fingers may hold one widget; it is held while any does).
// Without a widget module in the engine (no canvas ever switched on) nothing happens.

/// Returns the widget the pointer now presses, or null.
Selectable* UiPointerDown(PointerId pointer, glm::vec2 screenPoint);
void UiPointerMove(PointerId pointer, glm::vec2 screenPoint);
/// Returns the widget this release tapped, or null.
Selectable* UiPointerUp(PointerId pointer, glm::vec2 screenPoint);
/// Lets go of every pointer without taps (the window lost focus and will not see the ups).
void UiPointerCancelAll();

}  // namespace cy
