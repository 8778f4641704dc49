#pragma once
// The player's stored record: the file "Profile.json" in the profile's save folder.

namespace cy {

struct PlayerProfile {
    int cashBalance = 0;             ///< spendable cash
    int totalCashBalance = 0;        ///< all cash ever earned; spending never lowers it
    int timesLoadedMainMenu = 0;     ///< main-menu openings
    int totalSessionCount = 0;       ///< matches started, all modes
    int sessionCountDerby = 0;       ///< matches started in Derby
    int sessionCountWarmachine = 0;  ///< matches started in WarMachine
    int sessionCountBigCar = 0;      ///< matches started in BigCar
    int sessionCountMeteorite = 0;   ///< matches started in Meteorite
    int sessionCountSurvival = 0;    ///< matches started in Survival
    bool highGraphics = false;       ///< the menu's graphics-quality toggle

    bool operator==(const PlayerProfile&) const = default;
};

}  // namespace cy
