/*
 * Keeps a banner flag and a running count of interstitials in memory and logs the calls, drawing
 * nothing itself.
 */
#include "services/AdManager.h"

#include <spdlog/spdlog.h>

#include "platform/core/Reflect.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<AdManager>("AdManager");
    return true;
}();
}  // namespace

void AdManager::DisplayBanner() {
    bannerShown_ = true;
    spdlog::info("AdManager :: banner shown");
}

void AdManager::HideBanner() {
    // Hiding twice is harmless: the second call leaves no log line.
    if (!bannerShown_) return;
    bannerShown_ = false;
    spdlog::info("AdManager :: banner hidden");
}

void AdManager::DisplayInterstitial() {
    ++interstitialsShown_;
    spdlog::info("AdManager :: interstitial shown");
}

}  // namespace cy
