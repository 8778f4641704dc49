#pragma once
// The game's gateway to adverts. This local stand-in answers the calls the match flow makes
// (banner on the result view, banner hidden and interstitial shown before leaving an
// arena) and logs them; the advertising service behind it comes later.

#include "platform/core/Component.h"
#include "platform/core/Instance.h"

namespace cy {

class AdManager : public Component {
public:
    static AdManager* Instance() { return FindInstance<AdManager>(); }

    /// Shows a banner at the bottom of the screen.
    void DisplayBanner();
    /// Removes the current banner, if any.
    void HideBanner();
    /// Shows the loaded interstitial, if any.
    void DisplayInterstitial();

    bool bannerShown() const { return bannerShown_; }
    int interstitialsShown() const { return interstitialsShown_; }

private:
    bool bannerShown_ = false;
    int interstitialsShown_ = 0;
};

}  // namespace cy
