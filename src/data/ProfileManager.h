#pragma once
// Owner of the player's persistent record for the whole run: loads it once, saves it after
// every change, is the only way the cash balance changes, and classifies the device once
// into a quality class that sets the match's cash bonus base and opponent limit.

#include <optional>
#include <string>
#include <vector>

#include "data/GameTypes.h"
#include "data/PlayerProfile.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

/// One row per device class (scene data).
struct AutoQualitySetting {
    DeviceQuality deviceQuality = DeviceQuality::Low;  ///< the class this row serves
    float cashPerSessionFactor = 1.f;                  ///< base of the match's cash bonus factor
    int maxAI = 3;                                     ///< opponents alive at once
};

/// Bonus for the n-th match in a mode (scene data).
struct SessionCountFactor {
    int sessionCountRequired = 0;  ///< the per-mode session count the row applies to
    float sessionMultiplier = 1.f;  ///< added to the cash bonus factor
};

/// One player level (scene data, ascending).
struct PlayerLevel {
    int requiredExp = 0;  ///< all-time cash at which the level ends
};

/// The level reached by the all-time cash.
struct CurrentLevelInfo {
    int level = 1;            ///< 1-based
    int currentDeltaExp = 0;  ///< never filled
    int startExp = 0;         ///< all-time cash where the level began
    int endExp = 0;           ///< all-time cash where the level ends
};

class ProfileManager : public Component {
public:
    /// The live profile owner, or null outside the normal menu path.
    static ProfileManager* Instance();

    std::optional<AutoQualitySetting> activeQualitySetting;       ///< this device's row, chosen at first run
    std::vector<AutoQualitySetting> qualitySettings;              ///< one row per class
    std::optional<SessionCountFactor> activeSessionCountSetting;  ///< row of the last successful lookup
    std::vector<SessionCountFactor> sessionCountSettings;         ///< bonus rows, in order
    std::string profileBasePath = "P1";                           ///< save folder of the profile
    PlayerProfile playerProfile;                                  ///< the record; loaded when created
    std::vector<PlayerLevel> playerLevels;                        ///< level thresholds, ascending

    /// Writes the profile to "<profileBasePath>/Profile.json"; false (logged) when it failed.
    bool SaveProfile();
    /// Pays (amount > 0, also raising the all-time total) or charges (amount < 0) and saves.
    void AddCash(int amount);
    /// Whether the balance is at least `amount`.
    bool CanAfford(int amount) const;
    /// The bonus row for the n-th match of a mode; none when no row applies.
    std::optional<SessionCountFactor> GetSessionFactorByCurrentSessionCount(int sesCount);
    /// Picks this device's row from its memory (once per run, at first run).
    void AutoQuality();
    std::optional<AutoQualitySetting> GetAutoQualitySettingByQuality(DeviceQuality dq) const;
    CurrentLevelInfo GetCurrentLevelInfo() const;
    void LogCurrentLevelData() const;
    /// Developer shortcut: pays one million.
    void Give1MCash();
    /// Asks the main menu, when loaded, to animate its cash display to the balance.
    void UpdateCashBar();
    /// Asks the main menu, when loaded, to set its graphics toggle from the profile.
    void UpdateQualityToggle();

    /// Device class for an amount of memory in megabytes: Low up to 3500, High from 5900.
    static DeviceQuality QualityForMemory(int megabytes);
    /// The save file name of the profile (without ".json").
    static inline const std::string kProfileFileName = "Profile";

    void Awake() override;
    void Start() override;

private:
    void LoadProfile();

    static inline Ref<ProfileManager> instance_;
    bool loadedFromFile_ = false;
};

}  // namespace cy
