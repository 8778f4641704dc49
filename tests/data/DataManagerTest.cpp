/*
 * Checks how player records travel between memory, JSON text and files in a temporary data
 * directory. Records are saved through DataManager, and the files are read back raw to pin the
 * exact layout, or loaded again to compare values. Other tests write damaged or partial files
 * first and then look at the load status, the returned record, the folder and the log. The fixture
 * gives each test its own directory, so files never carry over from one test to the next.
 */
#include "DataTestSupport.h"
#include "data/CarProfile.h"
#include "data/PlayerProfile.h"
#include "data/WarMachineProfile.h"

using namespace cy;
using namespace cy::datatest;

namespace {

// A small record with one field of each kind the save files hold.
struct SaveSample {
    int count = 2;
    float ratio = -1.f;
    bool on = true;
    std::string label = "crate";
    CarUpgrade slot;
    std::vector<int> marks{1, 2};
};

// Initialising this constant runs the registration before main starts the tests. The order of the
// Field calls is the order of the keys in the file.
const bool registered = [] {
    RecordType<SaveSample>("SaveSample")
        .Field("count", &SaveSample::count)
        .Field("ratio", &SaveSample::ratio)
        .Field("on", &SaveSample::on)
        .Field("label", &SaveSample::label)
        .Field("slot", &SaveSample::slot)
        .Field("marks", &SaveSample::marks);
    return true;
}();

using Store = DataManager;

struct SaveStore : DataTest {};

TEST_F(SaveStore, FileLayoutIsTwoSpaceIndentedInDeclarationOrder) {
    SaveSample s;
    // 2.5 is exact in binary, so the expected text needs no rounding digits.
    s.slot.percValue = 2.5f;
    ASSERT_TRUE(Store::SaveData(s, "P1", "Sample"));
    EXPECT_EQ(ReadFile(SaveFile("Sample")),
              "{\n"
              "  \"count\": 2,\n"
              "  \"ratio\": -1.0,\n"
              "  \"on\": true,\n"
              "  \"label\": \"crate\",\n"
              "  \"slot\": {\n"
              "    \"type\": 0,\n"
              "    \"maxIndex\": 3,\n"
              "    \"index\": 0,\n"
              "    \"price\": 0,\n"
              "    \"percValue\": 2.5,\n"
              "    \"color\": \"Default\"\n"
              "  },\n"
              "  \"marks\": [\n"
              "    1,\n"
              "    2\n"
              "  ]\n"
              "}\n");
    // The file is the ToJson text plus one closing newline.
    EXPECT_EQ(Store::ToJson(s) + "\n", ReadFile(SaveFile("Sample")));
}

TEST_F(SaveStore, ProfileFileLayout) {
    PlayerProfile p;
    // Only three fields are changed; the others must still be written, with their zeros.
    p.cashBalance = 250;
    p.totalCashBalance = 900;
    p.highGraphics = true;
    ASSERT_TRUE(Store::SaveData(p, "P1", "Profile"));
    // The path is spelled out here instead of using SaveFile, which pins the folder layout as
    // well.
    EXPECT_EQ(ReadFile(root_ / "DataCache" / "P1" / "Profile.json"),
              "{\n"
              "  \"cashBalance\": 250,\n"
              "  \"totalCashBalance\": 900,\n"
              "  \"timesLoadedMainMenu\": 0,\n"
              "  \"totalSessionCount\": 0,\n"
              "  \"sessionCountDerby\": 0,\n"
              "  \"sessionCountWarmachine\": 0,\n"
              "  \"sessionCountBigCar\": 0,\n"
              "  \"sessionCountMeteorite\": 0,\n"
              "  \"sessionCountSurvival\": 0,\n"
              "  \"highGraphics\": true\n"
              "}\n");
}

TEST_F(SaveStore, CarRecordKeysAndUnsetTuningValues) {
    const std::string text = Store::ToJson(CarProfile::CreateDefault());
    const std::vector<std::string> keys = {"speedForward", "driveForce", "health", "bumperFrontPart",
                                           "bumperRearPart", "spoilerPart", "roofPart", "hoodPart",
                                           "tirePart", "bodyPart", "tireFriction", "driveBalance",
                                           "tractionControlRatio", "boostValue", "steeringLimitRatio",
                                           "steeringAssistRatio"};
    std::size_t at = 0;
    for (const std::string& key : keys) {
        // A line break and exactly two spaces match top-level keys only; the keys inside a slot
        // are indented by four.
        const std::size_t found = text.find("\n  \"" + key + "\": ", at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order";
        // Moves past this match's line break, so the next key has to come later in the text. A key
        // in the wrong place is then not found.
        at = found + 1;
    }
    EXPECT_NE(text.find("  \"tireFriction\": -1.0,\n"), std::string::npos);
    // No comma and a closing brace right after it: this is the last key of the record.
    EXPECT_NE(text.find("  \"steeringAssistRatio\": -1.0\n}"), std::string::npos);
}

TEST_F(SaveStore, RoundTripGivesAnEqualRecord) {
    PlayerProfile fresh;
    ASSERT_TRUE(Store::SaveData(fresh, "P1", "Profile"));
    EXPECT_EQ(Store::LoadData<PlayerProfile>("P1", "Profile"), fresh);

    CarProfile car = CarProfile::CreateDefault();
    car.speedForward.index = 2;
    // 0.1, like 1.8 and 0.3 below, has no exact binary form, so the equality checks hold only if
    // the text carries enough digits to restore the same float.
    car.speedForward.percValue = 0.1f;
    car.bodyPart.color = "0.5,0.25,1,1";
    car.tireFriction = 1.8f;
    car.boostValue = 0.3f;
    ASSERT_TRUE(Store::SaveData(car, "P1", "Hornet"));
    DataManager::LoadStatus status{};
    std::optional<CarProfile> back = Store::LoadData<CarProfile>("P1", "Hornet", &status);
    EXPECT_EQ(status, DataManager::LoadStatus::Loaded);
    // An empty optional never equals a record, so this also checks that something was loaded.
    EXPECT_EQ(back, car);
    EXPECT_EQ(Store::FromJson<CarProfile>(Store::ToJson(car)), car);
}

TEST_F(SaveStore, MissingKeysKeepFreshValuesAndUnknownKeysAreIgnored) {
    // A partial file: one slot with only its index, one with only its color, an unknown key, and
    // the other slots left out.
    WriteFile(SaveFile("Brawler"), R"({ "speedForward": { "index": 2 }, "legacyNitro": 7, "tirePart": { "color": "1,0,0,1" } })");
    DataManager::LoadStatus status{};
    std::optional<CarProfile> car = Store::LoadData<CarProfile>("P1", "Brawler", &status);
    ASSERT_TRUE(car);
    EXPECT_EQ(status, DataManager::LoadStatus::Loaded);
    EXPECT_EQ(car->speedForward.index, 2);
    EXPECT_EQ(car->speedForward.maxIndex, 3) << "a key missing inside a slot keeps the fresh value";
    EXPECT_EQ(car->speedForward.color, "Default");
    EXPECT_EQ(car->tirePart.color, "1,0,0,1");
    EXPECT_FLOAT_EQ(car->tireFriction, -1.f);
    // A slot absent from the file altogether equals a default one.
    EXPECT_EQ(car->health, CarUpgrade{});

    WriteFile(SaveFile("Profile"), R"({ "cashBalance": 5, "gems": 99 })");
    std::optional<PlayerProfile> p = Store::LoadData<PlayerProfile>("P1", "Profile");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cashBalance, 5);
    EXPECT_EQ(p->totalCashBalance, 0);
}

TEST_F(SaveStore, MissingFileIsNoneAndSavingCreatesTheFolders) {
    EXPECT_FALSE(Store::FileExists("P1", "Profile"));
    // Starts with the wrong answer, so Missing can only come from the call.
    DataManager::LoadStatus status = DataManager::LoadStatus::Loaded;
    EXPECT_FALSE(Store::LoadData<PlayerProfile>("P1", "Profile", &status));
    EXPECT_EQ(status, DataManager::LoadStatus::Missing);
    // Asking for a file or failing to load one must not create folders; only saving does.
    EXPECT_FALSE(std::filesystem::exists(root_ / "DataCache"));

    ASSERT_TRUE(Store::SaveData(PlayerProfile{}, "P1", "Profile"));
    EXPECT_TRUE(Store::FileExists("P1", "Profile"));
    EXPECT_EQ(Store::GetFullPath("P1"), (root_ / "DataCache" / "P1").string());
}

// Bad files are set aside byte for byte, the caller gets a fresh record, and the next save
// writes a new file without touching the bad one.
TEST_F(SaveStore, UnreadableFilesAreSetAsideAndAnsweredWithAFreshRecord) {
    // Among these are an object cut off in the middle, an array where an object is expected, and
    // text where a number belongs.
    const std::vector<std::string> badFiles = {"{ \"cashBalance\": 12", "", "[1, 2]", R"({ "cashBalance": "lots" })"};
    for (const std::string& bad : badFiles) {
        SCOPED_TRACE(bad);
        // Clears the file set aside in the previous round, so that exactly one is found below.
        std::filesystem::remove_all(SaveFolder());
        WriteFile(SaveFile("Profile"), bad);
        // A new capture per round, so errors from an earlier bad file cannot satisfy the check.
        LogCapture log;
        DataManager::LoadStatus status{};
        std::optional<PlayerProfile> p = Store::LoadData<PlayerProfile>("P1", "Profile", &status);
        EXPECT_EQ(status, DataManager::LoadStatus::Corrupt);
        // A corrupt file still yields a record, whereas a missing one yields an empty optional;
        // callers tell the cases apart by the status.
        ASSERT_TRUE(p);
        EXPECT_EQ(*p, PlayerProfile{});
        EXPECT_GE(log.Errors(), 1);
        // The bad file was moved away, not copied, so its old name is free again.
        EXPECT_FALSE(Store::FileExists("P1", "Profile"));
        const auto aside = FilesStartingWith(SaveFolder(), "Profile.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(aside[0]), bad);

        PlayerProfile next;
        next.cashBalance = 40;
        ASSERT_TRUE(Store::SaveData(next, "P1", "Profile"));
        EXPECT_EQ(ReadFile(aside[0]), bad);
        EXPECT_EQ(Store::LoadData<PlayerProfile>("P1", "Profile")->cashBalance, 40);
    }
}

TEST_F(SaveStore, NamesCannotLeaveTheSaveFolder) {
    LogCapture log;
    for (const char* name : {"../Escaped", "a/b", "..", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Store::SaveData(PlayerProfile{}, "P1", name));
        EXPECT_FALSE(Store::FileExists("P1", name));
        EXPECT_FALSE(Store::LoadData<PlayerProfile>("P1", name));
    }
    // The folder argument is checked too: it may neither climb upwards nor be absolute.
    EXPECT_FALSE(Store::SaveData(PlayerProfile{}, "../..", "Profile"));
    EXPECT_FALSE(Store::SaveData(PlayerProfile{}, "/tmp", "Profile"));
    // A slash is allowed in the folder argument, though "a/b" is refused as a file name.
    EXPECT_TRUE(Store::SaveData(PlayerProfile{}, "P1/Backup", "Profile")) << "nested save folders are fine";
    EXPECT_FALSE(std::filesystem::exists(root_ / "DataCache" / "Escaped.json"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "Profile.json"));
    // Six is the number of refused saves: four names and two folders. Refused lookups and loads
    // may add more.
    EXPECT_GE(log.Errors("unusable save name"), 6);
}

TEST_F(SaveStore, FromJsonOfBadTextIsAFreshRecord) {
    LogCapture log;
    EXPECT_EQ(Store::FromJson<WarMachineProfile>("not json"), WarMachineProfile{});
    // A fractional index does not fit the integer field, and this one bad value discards the whole
    // record instead of being rounded or skipped.
    EXPECT_EQ(Store::FromJson<WarMachineProfile>(R"({"turretSpeed": {"index": 1.5}})"), WarMachineProfile{});
    // One error for each of the two calls.
    EXPECT_EQ(log.Errors("cannot read record"), 2);
}

}  // namespace
