#pragma once
// What the profile owner asks of the main menu while the menu is loaded. The menu's
// manager implements this; the profile owner finds it among the live components, so the
// player data never depends on menu code.

namespace cy {

class ProfileDisplay {
public:
    virtual ~ProfileDisplay() = default;
    /// Redraws the cash display from the profile; `firstTime` sets it at once, else animates.
    virtual void UpdateCashBar(bool firstTime) = 0;
    /// Sets the graphics-quality toggle from the profile's highGraphics.
    virtual void UpdateQualityToggle() = 0;
};

}  // namespace cy
