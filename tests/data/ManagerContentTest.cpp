// The shipped manager templates: they load, and their scene data is what the game needs.

#include "DataTestSupport.h"
#include "data/PlayerListManager.h"
#include "data/PlayerList_Cars.h"
#include "data/PlayerList_WarMachines.h"
#include "data/ProfileManager.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"

using namespace cy;
using namespace cy::datatest;

namespace {

struct ManagerContent : DataTest {
    // Loads the template, makes a live copy and returns the wanted component of that copy. The
    // result is null if the template does not load, so callers assert on it before use.
    template <class T> T* Spawn(const std::string& path) {
        GameObject* proto = LoadTemplate(path);
        if (!proto) return nullptr;
        return Instantiate(*proto)->GetComponent<T>();
    }
};

TEST_F(ManagerContent, ProfileOwnerRows) {
    ProfileManager* pm = Spawn<ProfileManager>("Managers/ProfileManager");
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->profileBasePath, "P1");
    // Starting from zero makes the weakest device need at least one opponent; after that each row
    // must strictly exceed the one before.
    int previousAI = 0;
    for (DeviceQuality q : {DeviceQuality::Low, DeviceQuality::Mid, DeviceQuality::High}) {
        SCOPED_TRACE(ToString(q));
        std::optional<AutoQualitySetting> row = pm->GetAutoQualitySettingByQuality(q);
        ASSERT_TRUE(row);
        EXPECT_GT(row->maxAI, previousAI) << "stronger devices run more opponents";
        EXPECT_GE(row->cashPerSessionFactor, 0.f);
        previousAI = row->maxAI;
    }
    // Session counts 1 to 5 each have a factor; the sixth is past the paying ones and gets a
    // multiplier of 0.
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(pm->GetSessionFactorByCurrentSessionCount(n)) << n;
    EXPECT_FLOAT_EQ(pm->GetSessionFactorByCurrentSessionCount(6)->sessionMultiplier, 0.f);
    // Checked first because size() is unsigned and the loop alone would pass on an empty table.
    // Neighbours must differ, so two levels cannot share the same requirement.
    ASSERT_FALSE(pm->playerLevels.empty());
    for (std::size_t i = 1; i < pm->playerLevels.size(); ++i)
        EXPECT_LT(pm->playerLevels[i - 1].requiredExp, pm->playerLevels[i].requiredExp);
}

TEST_F(ManagerContent, VehicleCatalogues) {
    PlayerListManager* plm = Spawn<PlayerListManager>("Managers/PlayerListManager");
    ASSERT_NE(plm, nullptr);
    engine.RunFrames(1);
    // Cars and big cars use the same list class and differ only in the mode they are asked for. A
    // cast to the wrong class gives null, which the assert below catches before any list is read.
    auto* cars = dynamic_cast<PlayerList_Cars*>(plm->GetListByType(GameModeType::Car));
    auto* big = dynamic_cast<PlayerList_Cars*>(plm->GetListByType(GameModeType::BigCar));
    auto* machines = dynamic_cast<PlayerList_WarMachines*>(plm->GetListByType(GameModeType::WarMachine));
    ASSERT_TRUE(cars && big && machines);

    auto names = [](const auto& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.prefabName);
        return out;
    };
    EXPECT_EQ(names(cars->cars),
              (std::vector<std::string>{"Rustbucket", "Hornet", "Brawler", "Bulldozer", "Viper", "MysteryCar"}));
    EXPECT_EQ(names(big->cars), (std::vector<std::string>{"Hauler", "Crusher", "Mammoth", "MysteryBigCar"}));
    EXPECT_EQ(names(machines->machines), (std::vector<std::string>{"Warthog", "Scorpion", "MysteryWarMachine"}));

    // Every family has a free starter, and prices rise along the showroom.
    auto checkPrices = [](const auto& entries) {
        // With two or more entries the free starter and the closing placeholder are different
        // ones. A failed assert leaves only this lambda, not the test.
        ASSERT_GE(entries.size(), 2u);
        EXPECT_TRUE(entries.front().isUnlocked);
        EXPECT_EQ(entries.front().price, 0);
        // Skips the starter and the last entry. With six cars it checks Hornet to Viper, and the
        // price of MysteryCar is left open.
        for (std::size_t i = 1; i + 1 < entries.size(); ++i) {
            EXPECT_FALSE(entries[i].isUnlocked) << entries[i].prefabName;
            EXPECT_GT(entries[i].price, entries[i - 1].price) << entries[i].prefabName;
        }
        EXPECT_FALSE(entries.back().isUnlocked) << "the placeholder cannot be driven";
    };
    checkPrices(cars->cars);
    checkPrices(big->cars);
    checkPrices(machines->machines);

    for (const PlayerCar& car : cars->cars) {
        SCOPED_TRACE(car.prefabName);
        for (std::size_t i = 0; i < CarProfile::kSlotNames.size(); ++i) {
            // Slots are looked up by name while their type comes from the position, so the name
            // table and SlotType must stay in the same order.
            const CarUpgrade& slot = *car.profile.Slot(CarProfile::kSlotNames[i]);
            EXPECT_EQ(slot.type, CarProfile::SlotType(i));
            EXPECT_EQ(slot.maxIndex, 3);
            EXPECT_EQ(slot.index, 0);
        }
        EXPECT_FLOAT_EQ(car.profile.tireFriction, -1.f) << "the vehicle keeps its own tuning";
    }

    plm->RefreshActiveProfileList(GameModeType::Car);
    // All six cars, with the undrivable placeholder counted in.
    ASSERT_EQ(plm->activeProfiles.size(), 6u);
    // The first two follow the catalogue: the free starter, then a car still to be bought.
    EXPECT_TRUE(plm->activeProfiles[0]->isUnlocked);
    EXPECT_FALSE(plm->activeProfiles[1]->isUnlocked);
}

}  // namespace
