#pragma once
// The root of a widget tree, drawn over the 3D view. Its rectangle covers the screen; its
// units are pixels of the reference resolution when scaling with the screen, so a layout made
// for 1920x1080 fits any window. Canvases are drawn in ascending `sortingOrder` (ties: the one
// switched on first is drawn first); taps go to the top-most one. A Canvas below another one
// is drawn as part of its parent's tree.

#include <cstdint>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"

namespace cy {

class RectTransform;

class Canvas final : public Component {
public:
    /// Higher draws on top and receives taps first.
    int sortingOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    /// The screen size the layout was made for, pixels (ScaleWithScreenSize).
    glm::vec2 referenceResolution{1920.f, 1080.f};
    /// 0 scales by the width ratio, 1 by the height ratio, between them a blend (log-space).
    float matchWidthOrHeight = 0.f;
    /// Screen pixels per canvas unit (ConstantPixelSize).
    float scaleFactor = 1.f;

    /// Screen pixels per canvas unit for the current screen size.
    float ScaleFactor() const;
    /// The canvas rectangle's size in canvas units (the screen divided by ScaleFactor).
    glm::vec2 CanvasSize() const;
    /// No Canvas above this one.
    bool isRootCanvas() const;
    /// Screen point (pixels) to canvas units from the canvas's lower-left corner.
    glm::vec2 ScreenToCanvas(glm::vec2 screenPoint) const;

    /// Order among canvases with the same sortingOrder (set when switched on).
    std::uint64_t enableSerial() const { return enableSerial_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    /// Lays the root rectangle over the screen; returns it in canvas units (pivot-relative).
    UiRect ApplyRootLayout(RectTransform& rt);

private:
    std::uint64_t enableSerial_ = 0;
};

}  // namespace cy
