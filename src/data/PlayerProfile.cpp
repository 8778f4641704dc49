/*
 * Registers the player's stored record with the reflection layer, tying a string key to each of
 * its fields.
 */
#include "data/PlayerProfile.h"

#include "platform/core/Reflect.h"

namespace cy {

namespace {
// Initialised by a lambda, so registration runs with the static initialisation and needs no call.
const bool registered = [] {
    // The keys are plain strings: renaming a member leaves its key unchanged.
    RecordType<PlayerProfile>("PlayerProfile")
        .Field("cashBalance", &PlayerProfile::cashBalance)
        .Field("totalCashBalance", &PlayerProfile::totalCashBalance)
        .Field("timesLoadedMainMenu", &PlayerProfile::timesLoadedMainMenu)
        .Field("totalSessionCount", &PlayerProfile::totalSessionCount)
        .Field("sessionCountDerby", &PlayerProfile::sessionCountDerby)
        .Field("sessionCountWarmachine", &PlayerProfile::sessionCountWarmachine)
        .Field("sessionCountBigCar", &PlayerProfile::sessionCountBigCar)
        .Field("sessionCountMeteorite", &PlayerProfile::sessionCountMeteorite)
        .Field("sessionCountSurvival", &PlayerProfile::sessionCountSurvival)
        .Field("highGraphics", &PlayerProfile::highGraphics);
    return true;
}();
}  // namespace

}  // namespace cy
