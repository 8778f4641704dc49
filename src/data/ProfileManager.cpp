/*
 * Keeps the player's record in memory and writes it back after a cash change. Awake claims the
 * single instance and loads the file; Start then schedules the menu refreshes and picks the
 * quality row for the device. The lookups scan tables filled in by the scene and return copies,
 * while the level is worked out afresh from the all-time cash. The menu is reached through the
 * ProfileDisplay interface, so these methods also work when no menu is loaded.
 */
#include "data/ProfileManager.h"

#include <limits>

#include <spdlog/spdlog.h>

#include "data/DataManager.h"
#include "data/ProfileDisplay.h"
#include "platform/core/Instance.h"
#include "platform/core/Reflect.h"
#include "platform/services/DeviceInfo.h"

namespace cy {

namespace {

const bool registered = [] {
    RecordType<AutoQualitySetting>("AutoQualitySetting")
        .Field("deviceQuality", &AutoQualitySetting::deviceQuality)
        .Field("cashPerSessionFactor", &AutoQualitySetting::cashPerSessionFactor)
        .Field("maxAI", &AutoQualitySetting::maxAI);
    RecordType<SessionCountFactor>("SessionCountFactor")
        .Field("sessionCountRequired", &SessionCountFactor::sessionCountRequired)
        .Field("sessionMultiplier", &SessionCountFactor::sessionMultiplier);
    RecordType<PlayerLevel>("PlayerLevel").Field("requiredExp", &PlayerLevel::requiredExp);
    RecordType<CurrentLevelInfo>("CurrentLevelInfo")
        .Field("level", &CurrentLevelInfo::level)
        .Field("currentDeltaExp", &CurrentLevelInfo::currentDeltaExp)
        .Field("startExp", &CurrentLevelInfo::startExp)
        .Field("endExp", &CurrentLevelInfo::endExp);
    // Tables and save folder come from the scene; the record, the active rows and the load flag
    // are run state and are not registered.
    ComponentType<ProfileManager>("ProfileManager")
        .Field("qualitySettings", &ProfileManager::qualitySettings)
        .Field("sessionCountSettings", &ProfileManager::sessionCountSettings)
        .Field("profileBasePath", &ProfileManager::profileBasePath)
        .Field("playerLevels", &ProfileManager::playerLevels);
    return true;
}();

// Cash totals saturate instead of wrapping: a wrapped int would turn a fortune into debt.
int SaturatingAdd(int a, int b) {
    // Widened before adding, so the sum itself cannot overflow: 2147483000 + 1000 gives
    // 2147484000, which is then clamped to 2147483647.
    const long long sum = static_cast<long long>(a) + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

}  // namespace

ProfileManager* ProfileManager::Instance() {
    // The cached handle is passed over once its object is being destroyed, so callers do not get a
    // dying owner.
    if (ProfileManager* p = instance_.get(); p && !p->gameObject().isDestroying()) return p;
    return FindInstance<ProfileManager>();
}

void ProfileManager::Awake() {
    // A component that loses the claim returns before loading and keeps its default record.
    if (!ClaimPersistentInstance(this, instance_)) return;
    // Loaded at creation rather than at first run, so a change made by another component's
    // first run (a match counted, cash paid) can never be saved over an unread file.
    LoadProfile();
}

void ProfileManager::Start() {
    // Start still runs on a component that lost the claim in Awake, hence the second check.
    if (instance_.get() != this) return;
    if (loadedFromFile_) {
        Invoke([this] { UpdateCashBar(); }, 0.1f);
        Invoke([this] { UpdateQualityToggle(); }, 0.1f);
    }
    AutoQuality();
}

void ProfileManager::LoadProfile() {
    // Cleared first, so the early return for a missing file leaves it false.
    loadedFromFile_ = false;
    if (!DataManager::FileExists(profileBasePath, kProfileFileName)) {
        playerProfile = PlayerProfile{};  // written on the first save
        return;
    }
    // The status tells a corrupt file from a loaded one, which the empty optional alone could not.
    // Either way value_or leaves a usable record.
    DataManager::LoadStatus status = DataManager::LoadStatus::Missing;
    std::optional<PlayerProfile> loaded = DataManager::LoadData<PlayerProfile>(profileBasePath, kProfileFileName, &status);
    playerProfile = loaded.value_or(PlayerProfile{});
    if (status == DataManager::LoadStatus::Corrupt)
        spdlog::error("ProfileManager :: the saved profile could not be read; starting with a fresh profile");
    loadedFromFile_ = status == DataManager::LoadStatus::Loaded;
}

bool ProfileManager::SaveProfile() { return DataManager::SaveData(playerProfile, profileBasePath, kProfileFileName); }

void ProfileManager::AddCash(int amount) {
    spdlog::info("Adding {} of cash to PlayerProfile and saving!", amount);
    // A charge is not checked against the balance, so CanAfford has to be asked beforehand. With
    // balance 500 and total 2000, an amount of -300 gives 200 and leaves the total at 2000.
    playerProfile.cashBalance = SaturatingAdd(playerProfile.cashBalance, amount);
    if (amount > 0) playerProfile.totalCashBalance = SaturatingAdd(playerProfile.totalCashBalance, amount);
    // The display reads the balance from the profile, so it is told after the change.
    UpdateCashBar();
    SaveProfile();
}

bool ProfileManager::CanAfford(int amount) const { return playerProfile.cashBalance >= amount; }

// With rows for counts 1, 2 and 3, a count of 3 returns the third row. A count of 6 fails on the
// first row and gets a row with multiplier 0. An unmatched count up to 5 returns nothing and
// leaves activeSessionCountSetting as it was.
std::optional<SessionCountFactor> ProfileManager::GetSessionFactorByCurrentSessionCount(int sesCount) {
    for (const SessionCountFactor& row : sessionCountSettings) {
        if (row.sessionCountRequired == sesCount) {
            spdlog::info("{} == {}", sesCount, row.sessionCountRequired);
            activeSessionCountSetting = row;
            return row;
        }
        if (sesCount > 5) {
            spdlog::info("{} :: player used up bonus multiplier by session count", sesCount);
            activeSessionCountSetting = SessionCountFactor{9999999, 0.f};
            return activeSessionCountSetting;
        }
    }
    return std::nullopt;
}

DeviceQuality ProfileManager::QualityForMemory(int megabytes) {
    // The two bounds differ in kind: 3500 itself is still Low, while 5899 is Mid and 5900 is High.
    if (megabytes <= 3500) return DeviceQuality::Low;
    if (megabytes < 5900) return DeviceQuality::Mid;
    return DeviceQuality::High;
}

void ProfileManager::AutoQuality() {
    spdlog::info("CPU:{}", DeviceInfo::ProcessorCount());
    const int memory = DeviceInfo::SystemMemoryMB();
    spdlog::info("RAM: {}", memory);
    const DeviceQuality quality = QualityForMemory(memory);
    // Stays empty when the table has no row for the class, so readers must test it.
    activeQualitySetting = GetAutoQualitySettingByQuality(quality);
    if (!activeQualitySetting)
        spdlog::error("ProfileManager :: no quality setting for device class {}", ToString(quality));
}

std::optional<AutoQualitySetting> ProfileManager::GetAutoQualitySettingByQuality(DeviceQuality dq) const {
    // The first row wins if a class is listed twice.
    for (const AutoQualitySetting& row : qualitySettings)
        if (row.deviceQuality == dq) return row;
    return std::nullopt;
}

CurrentLevelInfo ProfileManager::GetCurrentLevelInfo() const {
    CurrentLevelInfo info;
    const std::vector<PlayerLevel>& levels = playerLevels;
    if (levels.empty()) {
        spdlog::warn("ProfileManager :: no player levels set");
        return info;
    }
    const int exp = playerProfile.totalCashBalance;
    // Index 0 stands both for a player below the first threshold and for no interval found; the
    // check after the loop separates the two. With thresholds 100, 300, 600, cash of 150 gives i =
    // 1: level 2, from 100 to 300. Cash of 50 stays at level 1, from 0 to 100, and 700 gives level
    // 3, from 300 to 600.
    std::size_t i = 0;
    for (std::size_t k = 1; k < levels.size(); ++k)
        if (levels[k - 1].requiredExp <= exp && exp < levels[k].requiredExp) {
            i = k;
            break;
        }
    // Past the last threshold the player holds the top level, not the first.
    if (i == 0 && exp >= levels.back().requiredExp && exp >= levels.front().requiredExp)
        i = levels.size() - 1;
    info.level = static_cast<int>(i) + 1;
    info.startExp = i >= 1 ? levels[i - 1].requiredExp : 0;
    info.endExp = levels[i].requiredExp;
    return info;
}

void ProfileManager::LogCurrentLevelData() const {
    const CurrentLevelInfo info = GetCurrentLevelInfo();
    spdlog::info("Level: {}, Start EXP: {}, End EXP: {}", info.level, info.startExp, info.endExp);
}

void ProfileManager::Give1MCash() { AddCash(1000000); }

void ProfileManager::UpdateCashBar() {
    // Searched for on each call, so no pointer to a menu is held across scene changes.
    if (ProfileDisplay* display = FindFirstObjectOfType<ProfileDisplay>()) display->UpdateCashBar(false);
}

void ProfileManager::UpdateQualityToggle() {
    if (ProfileDisplay* display = FindFirstObjectOfType<ProfileDisplay>()) display->UpdateQualityToggle();
}

}  // namespace cy
