/*
 * Checks how a manager turns catalogue lists and stored vehicle records into the profiles a menu
 * works with, and how edits to those profiles get back to disk. The fixture builds the lists first
 * and the manager last, then runs one frame so that the manager finds them. From there a test
 * refreshes one vehicle family, looks up or edits a profile, and saves it under the same family.
 * The steps share the active list with its profiles, the player index and the record files in the
 * save folder. A refresh has to come before a save, because saving is refused without a matching
 * active list.
 */
#include "DataTestSupport.h"
#include "data/PlayerListManager.h"
#include "data/PlayerList_Cars.h"
#include "data/PlayerList_WarMachines.h"
#include "data/ProfileManager.h"
#include "data/ShowroomSelection.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

using namespace cy;
using namespace cy::datatest;

namespace {

// Stands in for the menu's showroom spawner.
struct FakeShowroom : Component, ShowroomSelection {
    // Set by a test to choose the vehicle on show. The manager finds this component in the scene
    // by itself, so adding it is enough to change which vehicle counts as current.
    int index = 0;
    int ShowroomIndex() const override { return index; }
};

// Builds a catalogue entry whose speed percentage is 5 instead of the default record's 0. That
// difference lets the corrupt-record test tell a record written from the catalogue entry apart
// from a plain default one.
PlayerCar Car(const std::string& name, bool unlocked, int price) {
    PlayerCar c;
    c.prefabName = name;
    c.isUnlocked = unlocked;
    c.price = price;
    c.profile = CarProfile::CreateDefault();
    c.profile.speedForward.percValue = 5.f;
    return c;
}

// Unlike Car, this leaves the default record as it is, so a value that a test changes is the one
// difference from the default.
PlayerWarMachine Machine(const std::string& name, bool unlocked, int price) {
    PlayerWarMachine m;
    m.prefabName = name;
    m.isUnlocked = unlocked;
    m.price = price;
    m.profile = WarMachineProfile::CreateDefault();
    return m;
}

// A manager with a car list, a big-car list and a war-machine list under it, as the menu
// scene holds them.
struct VehicleLists : DataTest {
    // These pointers own nothing: the components belong to their game objects. Destroying the
    // manager's object leaves plm dangling, so a test that does so must not touch it afterwards.
    PlayerListManager* plm = nullptr;
    PlayerList_Cars* cars = nullptr;
    PlayerList_Cars* bigCars = nullptr;
    PlayerList_WarMachines* machines = nullptr;

    // The lists are placed under the root before the manager is added, so they already exist when
    // the manager looks for them.
    void SetUp() override {
        DataTest::SetUp();
        GameObject* root = CreateGameObject("PlayerListManager");
        cars = CreateGameObject("Cars", &root->transform())->AddComponent<PlayerList_Cars>();
        cars->listType = GameModeType::Car;
        // The entry order matters, as tests address vehicles by index: 1 is the locked Hornet at
        // 7500 and 2 is the locked Brawler at 15000. MysteryCar is locked at price 0, so a zero
        // price does not mean owned.
        cars->cars = {Car("Rustbucket", true, 0), Car("Hornet", false, 7500), Car("Brawler", false, 15000),
                      Car("MysteryCar", false, 0)};
        bigCars = CreateGameObject("BigCars", &root->transform())->AddComponent<PlayerList_Cars>();
        bigCars->listType = GameModeType::BigCar;
        bigCars->cars = {Car("Hauler", true, 0), Car("MysteryBigCar", false, 0)};
        machines = CreateGameObject("WarMachines", &root->transform())->AddComponent<PlayerList_WarMachines>();
        // No listType is assigned here, yet the lookup by WarMachine finds this list, so the
        // component brings its own type.
        machines->machines = {Machine("Warthog", true, 0), Machine("Scorpion", false, 30000),
                              Machine("MysteryWarMachine", false, 0)};
        plm = root->AddComponent<PlayerListManager>();
        // The manager collects its lists when it first runs, not when it is added, so playersLists
        // can be relied on after this frame.
        engine.RunFrames(1);
    }

    // Reads the names in list order without refreshing, so the result reflects the last refresh
    // that changed activeProfiles.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& p : plm->activeProfiles) out.push_back(p->profileName);
        return out;
    }
};

// Fixes the values a vehicle without a stored record starts from: the three upgrade slots cost
// 1000 and the seven part slots 750. The 3 in both is the highest index, which the attribute test
// sees again as aMaxIndex.
TEST(VehicleRecords, DefaultCarRecord) {
    const CarProfile p = CarProfile::CreateDefault();
    for (const char* name : {"speedForward", "driveForce", "health"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(*p.Slot(name), (CarUpgrade{GenericAttributeType::Upgrade, 3, 0, 1000, 0.f, "Default"}));
    }
    for (const char* name : {"bumperFrontPart", "bumperRearPart", "spoilerPart", "roofPart", "hoodPart", "tirePart", "bodyPart"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(*p.Slot(name), (CarUpgrade{GenericAttributeType::Part, 3, 0, 750, 0.f, "Default"}));
    }
    for (float v : {p.tireFriction, p.driveBalance, p.tractionControlRatio, p.boostValue, p.steeringLimitRatio,
                    p.steeringAssistRatio})
        EXPECT_FLOAT_EQ(v, -1.f);
    // An unknown slot name gives null, so a caller with a name it has not checked must test the
    // pointer before using it.
    EXPECT_EQ(p.Slot("wings"), nullptr);
}

// A war machine has upgrade slots where a car has both kinds. Their defaults equal a car's upgrade
// slots, down to the price of 1000.
TEST(VehicleRecords, DefaultWarMachineRecord) {
    const WarMachineProfile p = WarMachineProfile::CreateDefault();
    for (const char* name : {"turretSpeed", "bulletDamage", "ammoRecoveryRate"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(*p.Slot(name), (WarMachineUpgrade{GenericAttributeType::Upgrade, 3, 0, 1000, 0.f, "Default"}));
    }
}

// The lookup returns the very component in the scene, and null for a type that no list has.
TEST_F(VehicleLists, FindsTheActiveListsAtFirstRun) {
    EXPECT_EQ(plm->playersLists.size(), 3u);
    EXPECT_EQ(plm->GetListByType(GameModeType::BigCar), bigCars);
    EXPECT_EQ(plm->GetListByType(GameModeType::WarMachine), machines);
    EXPECT_EQ(plm->GetListByType(GameModeType::Meteorite), nullptr);

    // The lists are collected anew by FetchActiveLists, so one found at the first run drops out
    // once its object is inactive.
    bigCars->gameObject().SetActive(false);
    plm->FetchActiveLists();
    EXPECT_EQ(plm->GetListByType(GameModeType::BigCar), nullptr) << "inactive lists are left out";
}

TEST_F(VehicleLists, NoListsIsReportedAndRefreshesStayEmpty) {
    GameObject* bare = CreateGameObject("Bare");
    // A separate run: the first manager of this test holds the persistent slot.
    DestroyImmediate(&plm->gameObject());
    // The capture starts before the manager's first frame because the error is logged during that
    // frame.
    LogCapture log;
    auto* lonely = bare->AddComponent<PlayerListManager>();
    engine.RunFrames(1);
    EXPECT_EQ(log.Errors("No active player lists found..."), 1);
    // With no lists at all, a refresh must still be harmless: it leaves both the profiles and the
    // active list empty.
    lonely->RefreshActiveProfileList(GameModeType::Car);
    EXPECT_TRUE(lonely->activeProfiles.empty());
    EXPECT_FALSE(lonely->activeList);
}

// Profile index and catalogue index must agree, since the menu's choice is stored as a plain
// index. Price and lock state come from the catalogue entry, as no record files exist here.
TEST_F(VehicleLists, RefreshBuildsOneProfilePerEntryInCatalogueOrder) {
    plm->RefreshActiveProfileList(GameModeType::Car);
    EXPECT_EQ(plm->activeList.get(), cars);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Rustbucket", "Hornet", "Brawler", "MysteryCar"}));
    const GenericPlayerProfile& hornet = *plm->activeProfiles[1];
    EXPECT_EQ(hornet.profileUnlockPrice, 7500);
    EXPECT_FALSE(hornet.isUnlocked);
    EXPECT_TRUE(plm->activeProfiles[0]->isUnlocked);

    // A refresh for another family replaces the profiles instead of adding to them: four car names
    // become three war-machine names.
    plm->RefreshActiveProfileList(GameModeType::WarMachine);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Warthog", "Scorpion", "MysteryWarMachine"}));
    std::vector<std::string> slots;
    for (const auto& a : plm->activeProfiles[0]->values) {
        slots.push_back(a.aName);
        EXPECT_EQ(a.aType, GenericAttributeType::Upgrade);
    }
    EXPECT_EQ(slots, (std::vector<std::string>{"turretSpeed", "bulletDamage", "ammoRecoveryRate"}));
}

TEST_F(VehicleLists, CarAttributesHaveTheFixedSlotOrderAndKinds) {
    // A stored record whose slot kinds are all wrong: the view fixes them by slot.
    CarProfile stored = CarProfile::CreateDefault();
    for (std::string_view name : CarProfile::kSlotNames) stored.Slot(name)->type = GenericAttributeType::Part;
    stored.speedForward.type = GenericAttributeType::Part;
    stored.bodyPart.type = GenericAttributeType::Upgrade;
    stored.bodyPart.color = "1,0,0,1";
    stored.health.index = 2;
    stored.health.percValue = 12.5f;
    // The record is stored under the catalogue's prefab name before the refresh, because the
    // refresh is what reads it.
    ASSERT_TRUE(DataManager::SaveData(stored, "P1", "Brawler"));

    plm->RefreshActiveProfileList(GameModeType::Car);
    const GenericPlayerProfile& brawler = *plm->activeProfiles[2];
    // Ten is the three upgrade slots plus the seven part slots.
    ASSERT_EQ(brawler.values.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(brawler.values[i].aName, CarProfile::kSlotNames[i]);
        // The kind follows from the position, not from the file: slots 0 to 2 are upgrades and 3
        // to 9 are parts. So speedForward comes back as an upgrade although it was stored as a
        // part.
        EXPECT_EQ(brawler.values[i].aType, i < 3 ? GenericAttributeType::Upgrade : GenericAttributeType::Part);
    }
    EXPECT_EQ(brawler.values[2].aIndex, 2);
    EXPECT_FLOAT_EQ(brawler.values[2].aPerc, 12.5f);
    EXPECT_EQ(brawler.values[2].aMaxIndex, 3);
    EXPECT_EQ(brawler.values[2].aPrice, 1000);
    EXPECT_EQ(brawler.values[9].aColor, "1,0,0,1");
    EXPECT_TRUE(brawler.isUnlocked) << "a record file makes the vehicle owned";
    EXPECT_EQ(cars->cars[2].profile.health.index, 2) << "the loaded record replaces the catalogue default";
}

// Ownership rests on the record file's existence. Hornet starts locked and is saved while still
// locked, yet the next refresh reports it unlocked.
TEST_F(VehicleLists, SavingMakesAVehicleOwnedForGood) {
    plm->RefreshActiveProfileList(GameModeType::Car);
    // Holding a shared pointer keeps this profile alive when the refresh below replaces the
    // manager's list. A plain pointer into the list would dangle there.
    std::shared_ptr<GenericPlayerProfile> hornet = plm->GetProfileForVehicleByPrefabName("Hornet");
    ASSERT_TRUE(hornet);
    EXPECT_FALSE(DataManager::FileExists("P1", "Hornet"));
    LogCapture log;
    ASSERT_TRUE(plm->SaveData(*hornet, GameModeType::Car));
    EXPECT_EQ(log.Infos("Saving profile Hornet"), 1);
    EXPECT_TRUE(DataManager::FileExists("P1", "Hornet"));

    plm->RefreshActiveProfileList(GameModeType::Car);
    EXPECT_TRUE(plm->GetProfileForVehicleByPrefabName("Hornet")->isUnlocked)
        << "owned once the file exists, though the saved profile said locked";
    EXPECT_NE(plm->GetProfileForVehicleByPrefabName("Hornet"), hornet) << "a refresh builds new profile objects";
    EXPECT_EQ(hornet->profileName, "Hornet") << "a view's old profile stays valid";
}

// A generic profile carries the ten slots but not the tuning values, so a save must merge the
// slots into the full record. Here tire friction 1.5 and steering assist 0.25 come from the
// earlier file and must still be there after the new slot values are written.
TEST_F(VehicleLists, SaveWritesSlotsAndKeepsTuningValues) {
    CarProfile stored = CarProfile::CreateDefault();
    stored.tireFriction = 1.5f;
    stored.steeringAssistRatio = 0.25f;
    ASSERT_TRUE(DataManager::SaveData(stored, "P1", "Rustbucket"));
    plm->RefreshActiveProfileList(GameModeType::Car);

    GenericPlayerProfile& rust = *plm->GetGenericProfileByIndex(0);
    // The lookup returns a pointer into the given profile, so writing through it changes what the
    // following save stores.
    plm->GetAttributeByKey(&rust, "speedForward")->aIndex = 3;
    plm->GetAttributeByKey(&rust, "hoodPart")->aColor = "0,0,1,1";
    ASSERT_TRUE(plm->SaveData(rust, GameModeType::Car));

    const CarProfile onDisk = *DataManager::LoadData<CarProfile>("P1", "Rustbucket");
    EXPECT_EQ(onDisk.speedForward.index, 3);
    EXPECT_EQ(onDisk.hoodPart.color, "0,0,1,1");
    EXPECT_EQ(onDisk.hoodPart.type, GenericAttributeType::Part);
    EXPECT_FLOAT_EQ(onDisk.tireFriction, 1.5f);
    EXPECT_FLOAT_EQ(onDisk.steeringAssistRatio, 0.25f);
    // Drive balance was not set by the test, so it keeps the default of -1 through loading and
    // saving.
    EXPECT_FLOAT_EQ(onDisk.driveBalance, -1.f);
}

// The family passed to SaveData selects the record type, so the file holds war-machine slots and
// reads back as a WarMachineProfile.
TEST_F(VehicleLists, WarMachinesSaveTheirOwnRecord) {
    plm->RefreshActiveProfileList(GameModeType::WarMachine);
    GenericPlayerProfile& scorpion = *plm->GetGenericProfileByIndex(1);
    scorpion.isUnlocked = true;
    plm->GetAttributeByKey(&scorpion, "bulletDamage")->aIndex = 1;
    ASSERT_TRUE(plm->SaveData(scorpion, GameModeType::WarMachine));
    const std::string text = ReadFile(SaveFile("Scorpion"));
    // Fixes the file layout: turretSpeed comes first, nesting is indented by two spaces, and the
    // Upgrade kind is written as the number 0. Changing the slot order or the enum values would
    // change the stored format.
    EXPECT_TRUE(text.starts_with("{\n  \"turretSpeed\": {\n    \"type\": 0,")) << text;
    EXPECT_EQ(DataManager::LoadData<WarMachineProfile>("P1", "Scorpion")->bulletDamage.index, 1);
    // The save also carries the unlocked flag back into the catalogue entry, without waiting for
    // another refresh.
    EXPECT_TRUE(machines->machines[1].isUnlocked);
}

// Survival has no vehicle list of its own. Refreshing for it drops the active list but leaves the
// previous profiles in place, so they can still be shown but not saved.
TEST_F(VehicleLists, SurvivalChangesTheActiveListOnlyAndSavesNothing) {
    plm->RefreshActiveProfileList(GameModeType::Car);
    // This is a copy, so the comparison after the refresh would show a list that was cleared or
    // replaced.
    const GenericProfileList before = plm->activeProfiles;
    plm->RefreshActiveProfileList(GameModeType::Survival);
    EXPECT_FALSE(plm->activeList);
    EXPECT_EQ(plm->activeProfiles, before);
    EXPECT_FALSE(plm->SaveData(*before[1], GameModeType::Survival));
    // Naming the right family is not enough: the save needs the active list that the Survival
    // refresh dropped. Another Car refresh would be needed first.
    EXPECT_FALSE(plm->SaveData(*before[1], GameModeType::Car)) << "no active list after the Survival refresh";
    EXPECT_FALSE(DataManager::FileExists("P1", "Hornet"));
}

// Differs from Survival: a vehicle family that has no list counts as an error, and the old
// profiles are cleared along with it.
TEST_F(VehicleLists, AFamilyWithoutAListClearsTheProfiles) {
    plm->RefreshActiveProfileList(GameModeType::Car);
    LogCapture log;
    plm->RefreshActiveProfileList(GameModeType::Meteorite);
    EXPECT_TRUE(plm->activeProfiles.empty()) << "the cars of another family must not stay selectable";
    EXPECT_EQ(log.Errors("no vehicle list for family Meteorite"), 1);
}

TEST_F(VehicleLists, UnknownVehicleOrWrongListWritesNothing) {
    plm->RefreshActiveProfileList(GameModeType::Car);
    // A copy of a valid profile with a new name, so the name is the one reason for the refusal.
    GenericPlayerProfile ghost = *plm->activeProfiles[1];
    ghost.profileName = "Ghost";
    LogCapture log;
    EXPECT_FALSE(plm->SaveData(ghost, GameModeType::Car));
    EXPECT_EQ(log.Warnings("NADJE???"), 1);
    EXPECT_FALSE(DataManager::FileExists("P1", "Ghost"));

    // Hornet is a known vehicle, but the active list holds cars. The mismatch with the requested
    // family is refused before a file is created.
    EXPECT_FALSE(plm->SaveData(*plm->activeProfiles[1], GameModeType::WarMachine));
    EXPECT_EQ(log.Errors("not a war-machine list"), 1);
    EXPECT_FALSE(DataManager::FileExists("P1", "Hornet"));
}

TEST_F(VehicleLists, ACorruptRecordKeepsTheVehicleOwnedAndTheBadFileAside) {
    // The text stops after the colon, so it is not complete JSON and parsing has to fail.
    WriteFile(SaveFile("Hornet"), "{ \"speedForward\": ");
    LogCapture log;
    plm->RefreshActiveProfileList(GameModeType::Car);
    EXPECT_TRUE(plm->GetProfileForVehicleByPrefabName("Hornet")->isUnlocked);
    EXPECT_GE(log.Errors("record of 'Hornet' could not be read"), 1);
    // The name is matched by its beginning, since the rest after the dash is not fixed. The bad
    // bytes must be kept unchanged under that name.
    const auto aside = FilesStartingWith(SaveFolder(), "Hornet.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), "{ \"speedForward\": ");
    // A new record taken from the catalogue entry has replaced the bad file, recognisable by the
    // speed percentage of 5. Without that file the next refresh would find no record and show
    // Hornet as locked again.
    EXPECT_EQ(DataManager::LoadData<CarProfile>("P1", "Hornet"), cars->cars[1].profile);
    plm->RefreshActiveProfileList(GameModeType::Car);
    EXPECT_TRUE(plm->GetProfileForVehicleByPrefabName("Hornet")->isUnlocked) << "still owned on the next run";
}

// The manager takes its save folder from the ProfileManager in the scene. With the base path set
// to P2, both the save and ReadData use P2, although neither call names a folder.
TEST_F(VehicleLists, RecordsFollowTheProfileOwnersSaveFolder) {
    auto* pm = CreateGameObject("ProfileManager")->AddComponent<ProfileManager>();
    pm->profileBasePath = "P2";
    plm->RefreshActiveProfileList(GameModeType::Car);
    ASSERT_TRUE(plm->SaveData(*plm->activeProfiles[0], GameModeType::Car));
    EXPECT_TRUE(DataManager::FileExists("P2", "Rustbucket"));
    EXPECT_TRUE(plm->ReadData<CarProfile>("Rustbucket"));
}

TEST_F(VehicleLists, ChosenVehicleAndAttributeLookups) {
    plm->RefreshActiveProfileList(GameModeType::Car);
    plm->playerIndex = 2;
    // This lookup goes by playerIndex alone, while the current-vehicle lookup prefers a showroom
    // if the scene has one.
    EXPECT_EQ(plm->GetGenericProfileByPlayerIndex()->profileName, "Brawler");
    EXPECT_EQ(plm->GetCurrentActiveProfileForCurrentVehicle()->profileName, "Brawler") << "no showroom: playerIndex";
    GenericProfileAttribute* speed = plm->GetAttributeByKey("speedForward");
    ASSERT_NE(speed, nullptr);
    // Comparing addresses shows that the lookup gives the attribute inside the active profile, not
    // a copy, so edits reach the profile.
    EXPECT_EQ(speed, &plm->activeProfiles[2]->values[0]);
    EXPECT_EQ(plm->GetAttributeByKey("turretSpeed"), nullptr);

    auto* showroom = CreateGameObject("Spawner")->AddComponent<FakeShowroom>();
    showroom->index = 1;
    EXPECT_EQ(plm->GetCurrentActiveProfileForCurrentVehicle()->profileName, "Hornet") << "the showroom's vehicle";
    // The lookup without a profile argument follows the showroom as well: playerIndex is still 2,
    // but the attribute belongs to profile 1.
    EXPECT_EQ(plm->GetAttributeByKey("health"), &plm->activeProfiles[1]->values[2]);

    // The three upgrades are filtered out, and the seven parts keep their slot order.
    const auto parts = plm->GetGenericAttributesByTypeAndIndex(GenericAttributeType::Part, 0);
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts.front()->aName, "bumperFrontPart");
    EXPECT_EQ(parts.back()->aName, "bodyPart");

    LogCapture log;
    // Four cars give the valid indices 0 to 3. Index 9 must yield null and one logged error
    // instead of reading past the list.
    plm->playerIndex = 9;
    EXPECT_EQ(plm->GetGenericProfileByPlayerIndex(), nullptr);
    EXPECT_EQ(log.Errors("no vehicle at index 9"), 1);
    EXPECT_EQ(plm->GetProfileForVehicleByPrefabName("Ghost"), nullptr);
}

TEST_F(VehicleLists, TheChoiceTravelsFromMenuToArenaAndAMenuReloadKeepsIt) {
    // The position in this list is the scene's index, so LoadSceneNow(1) opens the arena and
    // LoadSceneNow(0) the menu.
    engine.scenes().SetBuildList({{"Menu", ""}, {"Arena", ""}});
    ModeSettings bigCar;
    bigCar.gameMode = GameMode::BigCar;
    bigCar.playerType = GameModeType::BigCar;
    bigCar.enemyType = GameModeType::Car;
    bigCar.modePrefabDir = "BigCar";
    plm->activeGameMode = GameMode::BigCar;
    plm->activeModeSettings = bigCar;
    plm->RefreshActiveProfileList(bigCar.playerType);
    plm->playerIndex = 0;

    // The menu scene's objects go away here. The manager survives together with the lists below
    // it, which is why its profiles and pointers to the lists can still be used in the arena.
    engine.scenes().LoadSceneNow(1);
    engine.RunFrames(1);
    PlayerListManager* inArena = PlayerListManager::Instance();
    ASSERT_EQ(inArena, plm);
    EXPECT_EQ(inArena->activeGameMode, GameMode::BigCar);
    EXPECT_EQ(inArena->activeModeSettings.modePrefabDir, "BigCar");
    EXPECT_EQ(inArena->GetGenericProfileByPlayerIndex()->profileName, "Hauler");
    ASSERT_NE(inArena->ActiveCarList(), nullptr);
    EXPECT_EQ(inArena->ActiveCarList()->cars[0].prefabName, "Hauler");
    EXPECT_EQ(inArena->GetListByType(bigCar.enemyType), cars) << "the lists came along";

    engine.scenes().LoadSceneNow(0);
    GameObject* again = CreateGameObject("PlayerListManager");
    CreateGameObject("Cars", &again->transform())->AddComponent<PlayerList_Cars>();
    // Ref reads as false once the component is destroyed, so it can be tested after the frame in
    // which a raw pointer would dangle.
    Ref<PlayerListManager> second(again->AddComponent<PlayerListManager>());
    engine.RunFrames(1);
    EXPECT_FALSE(second) << "the menu's second copy destroys itself";
    EXPECT_EQ(PlayerListManager::Instance(), plm);
    EXPECT_EQ(plm->activeGameMode, GameMode::BigCar);
    // Still three: the second copy's Cars list has not been added to the surviving manager.
    EXPECT_EQ(plm->playersLists.size(), 3u);
}

}  // namespace
