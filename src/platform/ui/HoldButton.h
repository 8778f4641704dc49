#pragma once
// An on-screen control held down by a finger or the mouse (steering arrows, pedals, boost):
// while held it holds `value` of the input axis `axis` (cy::Input's on-screen share, which
// the keyboard and pads neither override nor are overridden by). Letting go, or the widget
// becoming untappable (hidden, locked by a canvas group, not interactable), gives the share
// back at once.

#include <string>

#include "platform/ui/Selectable.h"

namespace cy {

class HoldButton final : public Selectable {
public:
    /// The input axis held; empty holds none.
    std::string axis;
    /// The axis value while held, -1..1.
    float value = 1.f;

    /// Whether it holds its axis now.
    bool isHeld() const { return held_; }

    PointerStyle pointerStyle() const override { return PointerStyle::Hold; }
    /// A hold button has no tap.
    void OnPointerTap(glm::vec2) override {}
    void OnPointerDown(glm::vec2) override { Refresh(); }
    void OnPointerUp(glm::vec2) override { Refresh(); }

    /// Follows changes to the widget's tappability while it is pressed.
    void Update() override;
    void OnDisable() override { Release(); }
    void OnDestroy() override { Release(); }

private:
    void Refresh();
    void Release();

    bool held_ = false;
    std::string heldAxis_;  // the axis written, should `axis` change while held
    float heldValue_ = 0.f;
};

}  // namespace cy
