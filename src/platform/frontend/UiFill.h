#pragma once
// The shape a Filled image shows: the part of its rectangle that `fillAmount` uncovers,
// growing from `fillOrigin` as the fill method describes (a bar for Horizontal and
// Vertical; a sweep about a corner, an edge's middle or the centre for Radial90, Radial180
// and Radial360, clockwise when asked). Points are in the widget layer's frame (y up).
//
// Origins: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90 0 bottom-left,
// 1 top-left, 2 top-right, 3 bottom-right; Radial180 0 bottom, 1 left, 2 top, 3 right;
// Radial360 0 bottom, 1 right, 2 top, 3 left.

#include <glm/glm.hpp>

#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"

namespace cy {

/// A polygon drawn as a fan of triangles around its first point.
struct UiFan {
    glm::vec2 points[8];
    int count = 0;  ///< 0 when nothing shows
};

UiFan FillShape(const UiRect& rect, FillMethod method, int origin, bool clockwise, float amount);

}  // namespace cy
