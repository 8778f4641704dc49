/*
 * Fits a canvas to the screen: ScaleFactor gives the pixels per canvas unit, CanvasSize divides
 * the screen by it, and ApplyRootLayout writes the result into the RectTransform and Transform.
 * Enabling adds the canvas to the engine's UiSystem, which hands back its enable serial; disabling
 * removes it.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiSystem.h"

namespace cy {

float Canvas::ScaleFactor() const {
    // A zero or negative factor falls back to 1, because CanvasSize and ScreenToCanvas divide by
    // the result.
    if (scaleMode == CanvasScaleMode::ConstantPixelSize) return scaleFactor > 0.f ? scaleFactor : 1.f;
    if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f) return 1.f;
    // Blending in log space keeps a 2x wider and 2x taller screen symmetric around 1.
    const float byWidth = std::log2(static_cast<float>(Screen::width()) / referenceResolution.x);
    const float byHeight = std::log2(static_cast<float>(Screen::height()) / referenceResolution.y);
    const float match = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    // For a 3840x1080 screen and a 1920x1080 reference, byWidth is 1 and byHeight 0: match 0 gives
    // 2, match 1 gives 1, and match 0.5 gives 2^0.5, about 1.41.
    return std::exp2(byWidth + (byHeight - byWidth) * match);
}

glm::vec2 Canvas::CanvasSize() const {
    const float s = ScaleFactor();
    return {static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
}

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

glm::vec2 Canvas::ScreenToCanvas(glm::vec2 screenPoint) const { return screenPoint / ScaleFactor(); }

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
    if (Engine* e = Engine::Current()) enableSerial_ = e->GetOrCreateSystem<UiSystem>().AddCanvas(this);
}

void Canvas::OnDisable() {
    // GetSystem, unlike the call in OnEnable, does not create a UiSystem merely to remove a canvas
    // from it.
    if (Engine* e = Engine::Current())
        if (UiSystem* ui = e->GetSystem<UiSystem>()) ui->RemoveCanvas(this);
}

UiRect Canvas::ApplyRootLayout(RectTransform& rt) {
    const float s = ScaleFactor();
    const glm::vec2 size = CanvasSize();
    // Both anchors sit on one point, so sizeDelta is the full size rather than a difference from a
    // parent's.
    rt.anchorMin = rt.anchorMax = {0.f, 0.f};
    rt.pivot = {0.5f, 0.5f};
    rt.sizeDelta = size;
    rt.anchoredPosition = {0.f, 0.f};
    // The canvas sits on the screen's centre with one unit = s pixels, so every widget's
    // world position is its screen position in pixels.
    Transform& t = transform();
    const glm::vec3 centre(static_cast<float>(Screen::width()) * 0.5f, static_cast<float>(Screen::height()) * 0.5f, 0.f);
    glm::vec3 scale(s);
    if (const Transform* parent = t.parent()) {
        const glm::vec3 ps = parent->lossyScale();
        // Divides out the parent's scale so the world scale comes to s: with s = 2 under a parent
        // scaled by 4, the local scale is 0.5. An axis the parent scales by 0 takes s itself.
        scale = glm::vec3(ps.x != 0.f ? s / ps.x : s, ps.y != 0.f ? s / ps.y : s, ps.z != 0.f ? s / ps.z : s);
        if (glm::any(glm::notEqual(t.position(), centre))) t.SetPosition(centre);
    } else if (glm::any(glm::notEqual(t.localPosition(), centre))) {
        t.SetLocalPosition(centre);
    }
    if (glm::any(glm::notEqual(t.localScale(), scale))) t.SetLocalScale(scale);
    // Read back after the move, since under a parent the local position differs from `centre`.
    const glm::vec3 local = t.localPosition();
    rt.written_ = {local.x, local.y};
    rt.hasWritten_ = true;
    return {-0.5f * size.x, -0.5f * size.y, size.x, size.y};
}

namespace {
const bool registered = [] {
    RegisterEnum<CanvasScaleMode>({{"ConstantPixelSize", CanvasScaleMode::ConstantPixelSize},
                                   {"ScaleWithScreenSize", CanvasScaleMode::ScaleWithScreenSize}});
    ComponentType<Canvas>("Canvas")
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("scaleMode", &Canvas::scaleMode)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("scaleFactor", &Canvas::scaleFactor);
    return true;
}();
}  // namespace

}  // namespace cy
