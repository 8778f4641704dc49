/*
 * Turns anchors, pivot, offset and size into a rectangle and a Transform position. Rect only
 * computes, climbing the parents up to a root canvas, while ForceLayout climbs the same way and
 * also writes each Transform on the way back down. ScreenRect and WorldRect force that layout
 * first, so their answers reflect the current fields.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"

namespace cy {

// Null both at the top of the tree and when the parent object has no RectTransform; callers then
// use a default UiRect.
RectTransform* ParentRectTransform(const Component& c) {
    const Transform* parent = c.transform().parent();
    return parent ? parent->gameObject().GetComponent<RectTransform>() : nullptr;
}

UiRect RectTransform::RectIn(const UiRect& parentRect) const {
    // Anchors 0 and 1 in a parent 400 wide with sizeDelta -20 give a width of 380; a pivot of 0.5
    // then puts x at -190.
    const glm::vec2 size = sizeDelta + (anchorMax - anchorMin) * parentRect.size();
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

UiRect RectTransform::ParentRect() const {
    if (const RectTransform* parent = ParentRectTransform(*this)) return parent->Rect();
    return {};
}

UiRect RectTransform::Rect() const {
    if (const Canvas* c = GetComponent<Canvas>(); c && c->isRootCanvas()) {
        const glm::vec2 size = c->CanvasSize();
        return {-0.5f * size.x, -0.5f * size.y, size.x, size.y};
    }
    return RectIn(ParentRect());
}

// Solves RectIn's size formula for sizeDelta: to be 100 wide with anchors 0 and 1 in a parent of
// 400, it becomes -300.
void RectTransform::SetSizeWithCurrentAnchors(glm::vec2 size) {
    sizeDelta = size - (anchorMax - anchorMin) * ParentRect().size();
}

UiRect RectTransform::ApplyLayout(const UiRect& parentRect) {
    if (Canvas* c = GetComponent<Canvas>(); c && c->isRootCanvas()) return c->ApplyRootLayout(*this);
    return LayoutInParent(parentRect);
}

UiRect RectTransform::LayoutInParent(const UiRect& parentRect) {
    const UiRect own = RectIn(parentRect);
    // The point between the anchors picked out by the pivot, in the parent's pivot-relative units.
    // For a parent from -200 to 200, anchors 0 and 1 and pivot 0.25 give -100.
    const glm::vec2 reference = parentRect.min() + parentRect.size() * (anchorMin + (anchorMax - anchorMin) * pivot);
    Transform& t = transform();
    const glm::vec3 local = t.localPosition();
    // Moved by someone else since our last layout: that place is the new offset.
    if (hasWritten_ && (local.x != written_.x || local.y != written_.y))
        anchoredPosition = glm::vec2(local.x, local.y) - reference;
    const glm::vec2 want = reference + anchoredPosition;
    // Only x and y belong to the layout; z is kept, and an unchanged place is not written again.
    if (local.x != want.x || local.y != want.y) t.SetLocalPosition({want.x, want.y, local.z});
    written_ = want;
    hasWritten_ = true;
    return own;
}

// Parents go first because a child's reference point depends on the parent's rectangle.
UiRect RectTransform::ForceLayout() {
    if (Canvas* c = GetComponent<Canvas>(); c && c->isRootCanvas()) return c->ApplyRootLayout(*this);
    UiRect parentRect;
    if (RectTransform* parent = ParentRectTransform(*this)) parentRect = parent->ForceLayout();
    return ApplyLayout(parentRect);
}

UiRect RectTransform::ScreenRect() {
    const UiRect own = ForceLayout();
    // Read after ForceLayout, which may have just moved this Transform or one above it.
    const glm::mat4& m = transform().localToWorldMatrix();
    const glm::vec2 corners[4] = {own.min(), {own.x + own.width, own.y}, own.max(), {own.x, own.y + own.height}};
    glm::vec2 lo(0.f), hi(0.f);
    for (int i = 0; i < 4; ++i) {
        const glm::vec4 w = m * glm::vec4(corners[i], 0.f, 1.f);
        const glm::vec2 p(w.x, w.y);
        lo = i == 0 ? p : glm::min(lo, p);
        hi = i == 0 ? p : glm::max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

UiRect RectTransform::WorldRect() {
    const UiRect screen = ScreenRect();
    const Canvas* canvas = rootCanvas();
    const float s = canvas ? canvas->ScaleFactor() : 1.f;
    return {screen.x / s, screen.y / s, screen.width / s, screen.height / s};
}

Canvas* RectTransform::rootCanvas() const {
    Canvas* found = nullptr;
    // Does not stop at the first canvas found, so the topmost one wins over nested ones.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) found = c;
    return found;
}

void RectTransform::Awake() { ForceLayout(); }

namespace {
const bool registered = [] {
    ComponentType<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("pivot", &RectTransform::pivot);
    return true;
}();
}  // namespace

}  // namespace cy
