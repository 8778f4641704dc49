/*
 * Checks the component that holds the player's profile and answers questions about cash, device
 * class, session bonus and level. Creating the component loads the profile at once, its first
 * frame picks the device class, and a menu refresh follows about a tenth of a second later if a
 * saved profile was found. Cash changes go to memory and to disk in the same call, and to a menu
 * display if the scene has one. Files and overrides must therefore be in place before the step
 * that reads them.
 */
#include "DataTestSupport.h"
#include "data/ProfileDisplay.h"
#include "data/ProfileManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

using namespace cy;
using namespace cy::datatest;

namespace {

// Stands in for the main menu's manager: counts what the profile owner asks of it.
struct CountingDisplay : Component, ProfileDisplay {
    // Counts every call, while animatedCashBars counts those with firstTime false. The difference
    // between them is the number of first-time calls.
    int cashBars = 0;
    int animatedCashBars = 0;
    int toggles = 0;
    void UpdateCashBar(bool firstTime) override {
        ++cashBars;
        if (!firstTime) ++animatedCashBars;
    }
    void UpdateQualityToggle() override { ++toggles; }
};

struct ProfileOwner : DataTest {
    // Adding the component already loads the profile, so a test must write its file before calling
    // this. The quality rows can be filled in afterwards, because they are first needed when a
    // frame runs or AutoQuality is called.
    ProfileManager* Make(const std::string& name = "ProfileManager") {
        auto* pm = CreateGameObject(name)->AddComponent<ProfileManager>();
        pm->qualitySettings = {{DeviceQuality::Low, 0.5f, 3}, {DeviceQuality::Mid, 0.3f, 5}, {DeviceQuality::High, 0.2f, 7}};
        return pm;
    }
    // A missing or unreadable file yields a default profile, so a match with a default profile
    // does not prove that a file exists.
    PlayerProfile OnDisk() { return DataManager::LoadData<PlayerProfile>("P1", "Profile").value_or(PlayerProfile{}); }
};

TEST_F(ProfileOwner, AddCashPaysChargesAndSavesAtOnce) {
    ProfileManager* pm = Make();
    pm->playerProfile.cashBalance = 1000;
    pm->playerProfile.totalCashBalance = 1000;
    struct Case {
        int amount, balance, total;
    };
    // The cases build on each other: 1000 becomes 1300, then 1000, stays 1000, and ends at -500.
    // The all-time total grows with gains and ignores charges, so it stays at 1300 after the first
    // case. A charge may push the balance below zero, so callers have to ask CanAfford first.
    for (const Case c : {Case{300, 1300, 1300}, Case{-300, 1000, 1300}, Case{0, 1000, 1300}, Case{-1500, -500, 1300}}) {
        SCOPED_TRACE(c.amount);
        // Removing the file makes each case prove its own write, which matters for the amount 0,
        // where the old file would already match.
        std::filesystem::remove(SaveFile("Profile"));
        LogCapture log;
        pm->AddCash(c.amount);
        EXPECT_EQ(pm->playerProfile.cashBalance, c.balance);
        EXPECT_EQ(pm->playerProfile.totalCashBalance, c.total);
        EXPECT_EQ(OnDisk(), pm->playerProfile) << "saved at once, also for 0";
        EXPECT_EQ(log.Infos("Adding " + std::to_string(c.amount) + " of cash to PlayerProfile and saving!"), 1);
    }
}

TEST_F(ProfileOwner, AddCashSaturatesInsteadOfWrapping) {
    ProfileManager* pm = Make();
    // This is 483647 below the largest 32-bit int, less than the gain, so a plain addition would
    // overflow, which is undefined for signed integers.
    pm->playerProfile.cashBalance = 2147000000;
    pm->playerProfile.totalCashBalance = 2147000000;
    pm->Give1MCash();
    EXPECT_EQ(pm->playerProfile.cashBalance, 2147483647);
    EXPECT_EQ(pm->playerProfile.totalCashBalance, 2147483647);
}

TEST_F(ProfileOwner, AddCashAsksTheMenuToAnimateItsCashBar) {
    ProfileManager* pm = Make();
    pm->AddCash(10);  // no menu loaded: nothing to ask
    // The display is found in the scene at the time of the call, so a menu created after the owner
    // is still reached. The earlier AddCash had no one to notify and is not made up for.
    auto* menu = CreateGameObject("Menu")->AddComponent<CountingDisplay>();
    pm->AddCash(10);
    EXPECT_EQ(menu->animatedCashBars, 1);
}

// The comparison includes equality: a balance of 1500 covers 1500 but not 1501.
TEST_F(ProfileOwner, CanAffordAtExactlyThePrice) {
    ProfileManager* pm = Make();
    pm->playerProfile.cashBalance = 1500;
    EXPECT_TRUE(pm->CanAfford(1500));
    EXPECT_TRUE(pm->CanAfford(0));
    EXPECT_FALSE(pm->CanAfford(1501));
    pm->playerProfile.cashBalance = 1499;
    EXPECT_FALSE(pm->CanAfford(1500));
}

TEST_F(ProfileOwner, DeviceClassByMemoryAtTheBoundaries) {
    struct Case {
        int mb;
        DeviceQuality q;
        int maxAI;
    };
    ProfileManager* pm = Make();
    DeviceInfo::SetProcessorCountOverride(4);
    // The cases sit on both sides of each limit: Low reaches up to 3500, Mid covers 3501 to 5899,
    // and High starts at 5900. The class then selects the row with its maxAI.
    for (const Case c : {Case{1024, DeviceQuality::Low, 3}, Case{3500, DeviceQuality::Low, 3}, Case{3501, DeviceQuality::Mid, 5},
                         Case{5899, DeviceQuality::Mid, 5}, Case{5900, DeviceQuality::High, 7}, Case{16000, DeviceQuality::High, 7}}) {
        SCOPED_TRACE(c.mb);
        EXPECT_EQ(ProfileManager::QualityForMemory(c.mb), c.q);
        DeviceInfo::SetSystemMemoryOverride(c.mb);
        LogCapture log;
        pm->AutoQuality();
        ASSERT_TRUE(pm->activeQualitySetting);
        EXPECT_EQ(pm->activeQualitySetting->deviceQuality, c.q);
        EXPECT_EQ(pm->activeQualitySetting->maxAI, c.maxAI);
        EXPECT_EQ(log.Infos("CPU:4"), 1);
        EXPECT_EQ(log.Infos("RAM: " + std::to_string(c.mb)), 1);
    }
}

TEST_F(ProfileOwner, DeviceClassIsChosenAtFirstRunAndAMissingRowLeavesNone) {
    DeviceInfo::SetSystemMemoryOverride(8000);
    ProfileManager* pm = Make();
    // The class is not chosen at creation, which leaves time to set the rows and the memory
    // override before the first frame.
    EXPECT_FALSE(pm->activeQualitySetting);
    engine.RunFrames(1);
    ASSERT_TRUE(pm->activeQualitySetting);
    EXPECT_EQ(pm->activeQualitySetting->maxAI, 7);

    // Removes the High row that 8000 MB needs. The earlier choice must be cleared, not kept, so
    // users of activeQualitySetting have to handle an empty value.
    pm->qualitySettings.pop_back();
    LogCapture log;
    pm->AutoQuality();
    EXPECT_FALSE(pm->activeQualitySetting);
    EXPECT_EQ(log.Errors("no quality setting for device class High"), 1);
}

TEST_F(ProfileOwner, SessionFactorLookup) {
    ProfileManager* pm = Make();
    EXPECT_FALSE(pm->GetSessionFactorByCurrentSessionCount(1)) << "no rows at all";
    pm->sessionCountSettings = {{1, 1.0f}, {2, 0.5f}, {3, 0.25f}};

    LogCapture log;
    std::optional<SessionCountFactor> two = pm->GetSessionFactorByCurrentSessionCount(2);
    ASSERT_TRUE(two);
    EXPECT_FLOAT_EQ(two->sessionMultiplier, 0.5f);
    EXPECT_EQ(log.Infos("2 == 2"), 1);

    EXPECT_FALSE(pm->GetSessionFactorByCurrentSessionCount(4));
    // The return value and the stored setting differ after a miss: the call returns nothing, but
    // the row for 2 stays active.
    ASSERT_TRUE(pm->activeSessionCountSetting);
    EXPECT_EQ(pm->activeSessionCountSetting->sessionCountRequired, 2) << "a miss keeps the last row";

    std::optional<SessionCountFactor> six = pm->GetSessionFactorByCurrentSessionCount(6);
    ASSERT_TRUE(six);
    // No configured row has this count. It marks the result made up for a used-up bonus, which
    // also becomes the active setting.
    EXPECT_EQ(six->sessionCountRequired, 9999999);
    EXPECT_FLOAT_EQ(six->sessionMultiplier, 0.f);
    EXPECT_EQ(log.Infos("6 :: player used up bonus multiplier by session count"), 1);
    EXPECT_EQ(pm->activeSessionCountSetting->sessionCountRequired, 9999999);

    // With counts above 5, 7 matches the first row and gets 0.4. The row for 8 is second and is
    // not reached, so 8 gets the used-up factor 0.
    pm->sessionCountSettings = {{7, 0.4f}, {8, 0.3f}};
    EXPECT_FLOAT_EQ(pm->GetSessionFactorByCurrentSessionCount(7)->sessionMultiplier, 0.4f);
    EXPECT_FLOAT_EQ(pm->GetSessionFactorByCurrentSessionCount(8)->sessionMultiplier, 0.f)
        << "past 5 only the first row is looked at";
}

TEST_F(ProfileOwner, PlayerLevelsFromAllTimeCash) {
    ProfileManager* pm = Make();
    pm->playerLevels = {{1000}, {5000}, {20000}};
    struct Case {
        int exp, level, start, end;
    };
    // The level is one more than the number of thresholds reached, limited to the number of rows.
    // 7000 passes 1000 and 5000, giving level 3 from 5000 to 20000; 25000 passes all three but
    // stays at 3. Reaching a threshold exactly counts, so 1000 is already level 2.
    for (const Case c : {Case{0, 1, 0, 1000}, Case{500, 1, 0, 1000}, Case{1000, 2, 1000, 5000}, Case{7000, 3, 5000, 20000},
                         Case{25000, 3, 5000, 20000}}) {
        SCOPED_TRACE(c.exp);
        pm->playerProfile.totalCashBalance = c.exp;
        const CurrentLevelInfo info = pm->GetCurrentLevelInfo();
        EXPECT_EQ(info.level, c.level);
        EXPECT_EQ(info.startExp, c.start);
        EXPECT_EQ(info.endExp, c.end);
        EXPECT_EQ(info.currentDeltaExp, 0);
    }
    LogCapture log;
    pm->playerProfile.totalCashBalance = 7000;
    pm->LogCurrentLevelData();
    EXPECT_EQ(log.Infos("Level: 3, Start EXP: 5000, End EXP: 20000"), 1);

    pm->playerLevels.clear();
    EXPECT_EQ(pm->GetCurrentLevelInfo().level, 1) << "no rows: no crash";
}

TEST_F(ProfileOwner, LoadsTheSavedProfileAndRefreshesTheMenuAfterATenthOfASecond) {
    PlayerProfile saved;
    saved.cashBalance = 777;
    saved.highGraphics = true;
    ASSERT_TRUE(DataManager::SaveData(saved, "P1", "Profile"));
    auto* menu = CreateGameObject("Menu")->AddComponent<CountingDisplay>();
    ProfileManager* pm = Make();
    EXPECT_EQ(pm->playerProfile, saved) << "loaded when created";
    // Half the delay passes without a menu call. The next run brings the total to 0.15 seconds,
    // past the tenth of a second.
    engine.RunFor(0.05f);
    EXPECT_EQ(menu->cashBars + menu->toggles, 0);
    engine.RunFor(0.1f);
    EXPECT_EQ(menu->animatedCashBars, 1);
    EXPECT_EQ(menu->toggles, 1);
}

TEST_F(ProfileOwner, NoFileGivesAFreshProfileThatIsNotWrittenUntilTheFirstSave) {
    auto* menu = CreateGameObject("Menu")->AddComponent<CountingDisplay>();
    ProfileManager* pm = Make();
    engine.RunFor(0.5f);
    EXPECT_EQ(pm->playerProfile, PlayerProfile{});
    EXPECT_FALSE(std::filesystem::exists(SaveFile("Profile")));
    // Half a second is well past the refresh delay, so the zero shows that no refresh is made when
    // there was no file to load.
    EXPECT_EQ(menu->cashBars + menu->toggles, 0);
    pm->playerProfile.totalSessionCount = 1;
    ASSERT_TRUE(pm->SaveProfile());
    EXPECT_EQ(OnDisk().totalSessionCount, 1);
}

TEST_F(ProfileOwner, ACorruptProfileIsKeptAsideAndNeverOverwritten) {
    WriteFile(SaveFile("Profile"), "{ \"cashBalance\": 90000, ");
    LogCapture log;
    ProfileManager* pm = Make();
    EXPECT_EQ(pm->playerProfile, PlayerProfile{});
    EXPECT_EQ(log.Errors("starting with a fresh profile"), 1);
    // This save creates a new Profile file. The bad one was moved aside during loading, so its
    // bytes survive the write.
    pm->AddCash(50);
    const auto aside = FilesStartingWith(SaveFolder(), "Profile.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), "{ \"cashBalance\": 90000, ");
    EXPECT_EQ(OnDisk().cashBalance, 50);
}

TEST_F(ProfileOwner, OneOwnerForTheWholeRun) {
    engine.scenes().SetBuildList({{"Menu", ""}, {"Arena", ""}});
    GameObject* holder = CreateGameObject("Managers");
    // Starts as a child on purpose: an object must be at the root to be kept across scene loads,
    // so the owner has to detach itself from the holder.
    auto* first = CreateGameObject("ProfileManager", &holder->transform())->AddComponent<ProfileManager>();
    EXPECT_EQ(first->transform().parent(), nullptr) << "detached to survive loads";
    engine.RunFrames(1);
    first->AddCash(120);

    engine.scenes().LoadSceneNow(1);
    engine.RunFrames(1);
    ASSERT_EQ(ProfileManager::Instance(), first) << "survives the scene load";
    EXPECT_EQ(first->playerProfile.cashBalance, 120);

    engine.scenes().LoadSceneNow(0);  // the menu again, with its own copy
    auto* second = CreateGameObject("ProfileManager")->AddComponent<ProfileManager>();
    // Tells after the frame whether the second copy still exists, which the raw pointer could not
    // do.
    Ref<ProfileManager> secondRef(second);
    EXPECT_EQ(ProfileManager::Instance(), first);
    engine.RunFrames(1);
    EXPECT_FALSE(secondRef) << "the second copy destroys itself";
    EXPECT_EQ(ProfileManager::Instance(), first);
    EXPECT_EQ(first->playerProfile.cashBalance, 120);
}

}  // namespace
