#pragma once
// The layout rectangle of a widget, added next to its object's Transform. The rectangle is
// placed against the parent's rectangle (or the canvas) by anchors, a pivot, an offset and a
// size, all in canvas units (pixels of the canvas's reference resolution).
//
// The Transform stays the one source of the object's pose: the layout writes the pivot's
// place into Transform::localPosition (x, y), so world positions of widgets are screen pixels
// (origin at the lower-left corner). When something else moves the Transform (a tween, a copy
// made at a position, SetParent keeping the world pose), the next layout takes that place
// back into `anchoredPosition`. Layout runs when the rectangle is first woken, when its screen
// rectangle is asked for, and for every widget each time the draw list or a hit test is built.

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/ui/UiRect.h"

namespace cy {

class Canvas;

class RectTransform final : public Component {
public:
    /// Lower-left anchor, as a fraction of the parent rectangle (0..1 per axis).
    glm::vec2 anchorMin{0.5f, 0.5f};
    /// Upper-right anchor, as a fraction of the parent rectangle.
    glm::vec2 anchorMax{0.5f, 0.5f};
    /// The pivot's offset from the anchors' reference point, canvas units.
    glm::vec2 anchoredPosition{0.f, 0.f};
    /// Size beyond the span between the anchors, canvas units (the size itself when the
    /// anchors meet).
    glm::vec2 sizeDelta{100.f, 100.f};
    /// The point of the own rectangle that sits at the position, as a fraction of its size.
    glm::vec2 pivot{0.5f, 0.5f};

    /// The rectangle in its own units, relative to the pivot (x = -pivot.x * width).
    UiRect Rect() const;
    /// Width and height, canvas units.
    glm::vec2 size() const { return Rect().size(); }
    /// Sets sizeDelta so the rectangle gets `size` with the anchors it has.
    void SetSizeWithCurrentAnchors(glm::vec2 size);

    /// Lays out this rectangle and its parents now, then returns its bounds in canvas units
    /// from the root canvas's lower-left corner (rotation makes it the bounding box).
    UiRect WorldRect();
    /// Same in screen pixels (origin at the screen's lower-left corner).
    UiRect ScreenRect();
    /// The canvas at the root of this widget's tree, or null outside any canvas.
    Canvas* rootCanvas() const;

    /// Brings the Transform in line with the layout (this rectangle and its parents) and
    /// returns the own rectangle.
    UiRect ForceLayout();
    /// One layout step against an already laid-out parent rectangle; returns the own
    /// rectangle (a root canvas lays itself over the screen instead).
    UiRect ApplyLayout(const UiRect& parentRect);
    /// ApplyLayout for a rectangle known not to be a root canvas (the widget walk).
    UiRect LayoutInParent(const UiRect& parentRect);

    void Awake() override;

private:
    friend class Canvas;
    UiRect RectIn(const UiRect& parentRect) const;
    UiRect ParentRect() const;

    glm::vec2 written_{0.f, 0.f};  // the local x, y the last layout gave the Transform
    bool hasWritten_ = false;
};

/// The rectangle of a parent object, or an empty one when the parent has no RectTransform.
RectTransform* ParentRectTransform(const Component& c);

}  // namespace cy
