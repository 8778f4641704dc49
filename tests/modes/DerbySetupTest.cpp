// The derby on the real first arena: the player's car, the camera and HUD it sets up, the
// opponents it spawns on the cadence up to the device limit and the replacements.

#include <algorithm>
#include <cmath>
#include <set>

#include "ModesTestSupport.h"
#include "hud/CanvasManager.h"
#include "hud/Minimap.h"
#include "platform/core/Transform.h"
#include "platform/ui/Image.h"
#include "platform/vehicle/VehicleCameraRig.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "vehicle/DamageManager.h"
#include "vehicle/PlayerCarManager.h"

namespace cy::modestest {
namespace {

/// One frame at the arena's 30 frames per second: what a timed call can come late by.
constexpr float kFrame = 1.f / 30.f;

// Drives the derby on the loaded arena and reads the outcome from its managers, the HUD and the
// log. The first frame after LoadArena does the set-up, so a test that changes the chosen car, the
// car list or its manager does so between the two, and the device class is set before loading.
// Opponents then arrive either by letting engine time run, which exercises the cadence, or by
// calling SpawnAI directly, which needs no waiting. The derby's running total of spawned cars ties
// both ways together, since it numbers the cars and reveals new ones.
class DerbySetup : public ArenaTest {
protected:
    /// Device class Low: three opponents alive at most (the arena's profile owner table).
    void UseLowDevice() { DeviceInfo::SetSystemMemoryOverride(2048); }

    // Counts matches instead of looking for one, so a car registered twice shows up as 2. Without
    // a minimap the answer is 0.
    int BlipsOf(const GameObject* o, BlipType type) const {
        Minimap* map = Minimap::Instance();
        if (!map) return 0;
        return static_cast<int>(std::count_if(map->blips.begin(), map->blips.end(), [&](const Minimap::BlipEntry& b) {
            return b.target.get() == o && b.type == type;
        }));
    }

    /// Runs to `until` (game seconds) and returns the game time of every new opponent.
    std::vector<float> SpawnTimesUntil(float until) {
        std::vector<float> times;
        DerbyManager* derby = Derby();
        // Starts from the present total, so cars spawned before the call are not reported.
        int seen = derby->totalSpawnedCars;
        while (engine->time() < until) {
            engine->Tick();
            // The total may rise by more than one in a tick; each new car then gets an entry of
            // its own with the same time. The time is read after the tick, so it can be up to a
            // frame later than the moment the spawn was due.
            for (; seen < derby->totalSpawnedCars; ++seen) times.push_back(engine->time());
        }
        return times;
    }

    std::vector<std::string> CarNames() const {
        std::vector<std::string> names;
        for (const PlayerCar& c : PlayerListManager::Instance()->ActiveCarList()->cars) names.push_back(c.prefabName);
        return names;
    }
};

TEST_F(DerbySetup, PlayerCarIsTheChosenEntryAtAPlayerSpawnPointWithCameraBlipAndInputHeld) {
    struct Case {
        int index;
        const char* name;
    };
    // Index 2 shows that the choice is followed; index 0 alone would also pass if the first entry
    // were simply taken.
    for (const Case c : {Case{0, "Rustbucket"}, Case{2, "Brawler"}}) {
        SCOPED_TRACE(c.name);
        RestartEngine();
        // The log runs on through both cases, so the count at the start is subtracted at the end.
        const int created = log.Infos("CreatePlayerCar");
        LoadArena();
        // Has to come before the first frame, which creates the player's car from this index.
        PlayerListManager::Instance()->playerIndex = c.index;
        engine->RunFrames(1);

        GameManager* gm = GameManager::Instance();
        DerbyManager* derby = Derby();
        ASSERT_NE(derby, nullptr);
        ASSERT_EQ(gm->activeGameplayModeManager.get(), derby);
        GameObject* car = gm->playerObject.get();
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->name, c.name);
        PlayerCarManager* pcm = derby->player.get();
        ASSERT_NE(pcm, nullptr);
        EXPECT_EQ(&pcm->gameObject(), car);
        EXPECT_EQ(pcm->activeType, VariantType::Player);
        EXPECT_EQ(car->tag, "BodyPlayer");

        // Standing on one of the player spawn points (it has only settled on its wheels).
        const glm::vec3 at = car->transform().position();
        const bool onSpawn = std::any_of(derby->playerSpawnPositions.begin(), derby->playerSpawnPositions.end(),
                                         [&](const Ref<Transform>& p) {
                                             // Height is left out because the car drops a little
                                             // as it settles; only the ground position has to
                                             // match.
                                             return std::hypot(p->position().x - at.x, p->position().z - at.z) < 0.1f;
                                         });
        EXPECT_TRUE(onSpawn) << at.x << ", " << at.z;
        EXPECT_GE(derby->playerSpawnPositions.size(), 4u);
        EXPECT_GE(derby->aiSpawnPositions.size(), 6u);

        ASSERT_NE(gm->vehicleCameraController.get(), nullptr);
        EXPECT_EQ(gm->vehicleCameraController->target.get(), car->transform().Find("CamTarget"));
        EXPECT_TRUE(gm->vehicleCameraController->followVelocity);
        ASSERT_NE(pcm->vehicleStandardInput.get(), nullptr);
        EXPECT_FALSE(pcm->vehicleStandardInput->enabled()) << "the car must wait for GO!";
        EXPECT_EQ(BlipsOf(car, BlipType::Player), 1);
        // The fallback of -1 is no valid index, so a key that was never written cannot pass as the
        // choice of car 0.
        EXPECT_EQ(KeyValueStore::Default().GetInt(DerbyManager::kLastUsedVehicleIndexKey, -1), c.index);
        EXPECT_EQ(log.Infos("CreatePlayerCar") - created, 1);

        CanvasManager* hud = CanvasManager::Instance();
        ASSERT_NE(hud, nullptr);
        EXPECT_TRUE(hud->nitroButtonParent->activeSelf());
        EXPECT_TRUE(hud->nitroImageInsideFillBar->gameObject().activeSelf());
        EXPECT_FALSE(hud->shootButtonParent->activeSelf());
        EXPECT_FALSE(hud->bulletImageInsideFillBar->gameObject().activeSelf());
        EXPECT_FALSE(hud->configModeButtonObj->activeSelf());
        EXPECT_FLOAT_EQ(gm->modeGameTime, derby->maxGameTime);
    }
}

TEST_F(DerbySetup, OpponentsComeOnTheCadenceUpToTheDeviceLimitWithNamesAndBlips) {
    UseLowDevice();
    LoadArena();
    DerbyManager* derby = Derby();
    // The times expected below are built on this period, so a changed value in the arena stops the
    // test here rather than as a puzzling timing failure.
    ASSERT_EQ(derby->spawnRateTimeAttempt, 4);
    // Spawns are due at 1.5, 5.5 and 9.5 s. Running on to 30 s takes in the attempts at 13.5,
    // 17.5, 21.5, 25.5 and 29.5 s, which must bring nobody while three are alive.
    const std::vector<float> times = SpawnTimesUntil(30.f);

    // First attempt 1.5 s after the set-up (first frame, game time 0), then one per period,
    // and none once three are alive.
    ASSERT_EQ(times.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(times[static_cast<std::size_t>(i)], 1.5f + 4.f * static_cast<float>(i), kFrame);
    EXPECT_EQ(derby->maxAiCars, 3);
    EXPECT_EQ(derby->currentAiCars, 3);
    EXPECT_EQ(derby->totalSpawnedCars, 3);

    const std::vector<std::string> cars = CarNames();
    ASSERT_EQ(derby->opponentsGameObjects.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        GameObject* bot = derby->opponentsGameObjects[static_cast<std::size_t>(i)].get();
        ASSERT_NE(bot, nullptr);
        SCOPED_TRACE(bot->name);
        // "BOT_" + a car of the list but its last entry + "_" + spawn number.
        bool named = false;
        // Written as k + 1 < size, not k < size - 1, because the unsigned subtraction would wrap
        // round on an empty list.
        for (std::size_t k = 0; k + 1 < cars.size(); ++k)
            named = named || bot->name == "BOT_" + cars[k] + "_" + std::to_string(i);
        EXPECT_TRUE(named);
        PlayerCarManager* pcm = bot->GetComponent<PlayerCarManager>();
        ASSERT_NE(pcm, nullptr);
        EXPECT_EQ(pcm->activeType, VariantType::Ai);
        EXPECT_EQ(bot->tag, "BodyAi");
        EXPECT_EQ(BlipsOf(bot, BlipType::Enemy), 1);
    }
}

TEST_F(DerbySetup, OpponentsStartAboveAnOpponentSpawnPointFacingItsWay) {
    LoadArena();
    engine->RunFrames(1);
    DerbyManager* derby = Derby();
    for (int i = 0; i < 4; ++i) {
        // No frame runs between the spawn and the check, so the car is still where it was put,
        // 0.35 above the point, and has not begun to fall.
        derby->SpawnAI(derby->totalSpawnedCars);
        GameObject* bot = derby->opponentsGameObjects.back().get();
        const glm::vec3 at = bot->transform().position();
        const bool placed = std::any_of(derby->aiSpawnPositions.begin(), derby->aiSpawnPositions.end(),
                                        [&](const Ref<Transform>& p) {
                                            const glm::vec3 d = at - (p->position() + glm::vec3(0.f, 0.35f, 0.f));
                                            // The dot product of two unit vectors is the cosine of
                                            // the angle between them, so above 0.999 means within
                                            // about 2.6 degrees.
                                            const float facing = glm::dot(bot->transform().forward(), p->forward());
                                            return glm::length(d) < 1e-3f && facing > 0.999f;
                                        });
        EXPECT_TRUE(placed) << bot->name;
    }
}

TEST_F(DerbySetup, OpponentsAreDrawnFromAllButTheListsLastEntry) {
    LoadArena();
    engine->RunFrames(1);
    DerbyManager* derby = Derby();
    PlayerList_Cars* list = PlayerListManager::Instance()->ActiveCarList();
    struct Case {
        std::size_t entries;
        int spawns;
        std::size_t expectDistinct;  // at least this many different cars
    };
    // Four entries: only the first three; one entry: always that one.
    for (const Case c : {Case{4, 18, 3}, Case{1, 3, 1}}) {
        SCOPED_TRACE(c.entries);
        list->cars.resize(c.entries);
        std::set<std::string> used;
        for (int i = 0; i < c.spawns; ++i) {
            // Read before the spawn, because the spawn raises the total while the car's name
            // carries the number it was given.
            const int n = derby->totalSpawnedCars;
            derby->SpawnAI(n);
            const std::string& name = derby->opponentsGameObjects.back()->name;
            const std::string prefix = "BOT_", suffix = fmt::format("_{}", n);
            ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(suffix)) << name;
            std::string_view car(name);
            car.remove_prefix(prefix.size());
            car.remove_suffix(suffix.size());
            // The view points into the car's own name, which goes when the car is destroyed below;
            // the set stores a string copy, so it outlives the car.
            used.emplace(car);
        }
        const std::string last = list->cars.back().prefabName;
        // With a single entry the last car is also the only one to draw from, so the exclusion
        // cannot hold there.
        if (c.entries > 1) {
            EXPECT_EQ(used.count(last), 0u) << last << " must never be an opponent";
        }
        EXPECT_GE(used.size(), c.expectDistinct);
        // Removes this case's cars at once and empties the list, so the next case starts without
        // opponents from the longer car list.
        for (const Ref<GameObject>& o : derby->opponentsGameObjects) DestroyImmediate(o.get());
        derby->opponentsGameObjects.clear();
    }
}

TEST_F(DerbySetup, ADestroyedOpponentIsReplacedTenSecondsAfterItsDeathWithTheNextNumber) {
    UseLowDevice();
    LoadArena();
    engine->RunFrames(1);
    GameManager* gm = GameManager::Instance();
    gm->StartGame();  // damage only counts while a match runs
    DerbyManager* derby = Derby();
    // Long enough for the three spawns at 1.5, 5.5 and 9.5 s, so the limit is reached before one
    // of them is killed.
    RunUntil(10.f);
    ASSERT_EQ(derby->totalSpawnedCars, 3);

    GameObject* victim = derby->opponentsGameObjects[1].get();
    const float diedAt = engine->time();
    victim->GetComponent<DamageManager>()->Kill();
    EXPECT_EQ(derby->destroyedAiVehicles, 0) << "counted when it is removed";

    // The cadence keeps trying at 13.5 s, 17.5 s: still three alive, nothing comes.
    const std::vector<float> times = SpawnTimesUntil(diedAt + 12.f);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], diedAt + 10.f, kFrame + 1e-3f);
    EXPECT_EQ(derby->destroyedAiVehicles, 1);
    // The removed car is switched off, not destroyed at once, so the pointer taken before the kill
    // can still be read.
    EXPECT_FALSE(victim->activeSelf());
    EXPECT_EQ(derby->currentAiCars, 3);
    // Numbers 0 to 2 went to the first three cars. The number follows the total spawned, so the
    // dead car's 1 is not handed out again.
    EXPECT_TRUE(derby->opponentsGameObjects.back()->name.ends_with("_3")) << derby->opponentsGameObjects.back()->name;
}

TEST_F(DerbySetup, AMissingCarTemplateLeavesNoPlayerCarButTheMatchSetsUp) {
    UseLowDevice();
    LoadArena();
    // Entry 0 is the player's choice in this test, and its name is changed before the first frame
    // tries to create the car.
    PlayerListManager::Instance()->ActiveCarList()->cars[0].prefabName = "NoSuchCar";
    engine->RunFrames(1);
    EXPECT_EQ(log.Errors("Player car was instantiated without PlayerCarManager!"), 1);
    EXPECT_EQ(GameManager::Instance()->playerObject.get(), nullptr);
    EXPECT_EQ(Derby()->player.get(), nullptr);
    EXPECT_FALSE(KeyValueStore::Default().HasKey(DerbyManager::kLastUsedVehicleIndexKey));
    EXPECT_FALSE(CanvasManager::Instance()->shootButtonParent->activeSelf()) << "the HUD control set still runs";
    RunUntil(2.f);
    // By 2 s only the attempt at 1.5 s has come due, hence exactly one.
    EXPECT_EQ(log.Infos("SpawnAI"), 1) << "the spawn attempts still run";
}

TEST_F(DerbySetup, WithoutVehicleListsThereIsNoPlayerCarAndTheErrorsAreLogged) {
    LoadArena();
    // Destroyed immediately, so that Instance() is already null when the first frame sets the
    // match up.
    DestroyImmediate(&PlayerListManager::Instance()->gameObject());
    ASSERT_EQ(PlayerListManager::Instance(), nullptr);
    engine->RunFrames(1);
    EXPECT_EQ(log.Errors("No PlayerListManager instance present! Scene has to be loaded from main menu."), 1);
    // The count goes by matching text, and the longer message above begins with these same words.
    // Two therefore means that message plus one other error.
    EXPECT_EQ(log.Errors("No PlayerListManager instance present!"), 2);
    EXPECT_EQ(GameManager::Instance()->playerObject.get(), nullptr);
    EXPECT_TRUE(CanvasManager::Instance()->nitroButtonParent->activeSelf());
    RunUntil(2.f);
    // The attempt at 1.5 s has passed by now, so the zero shows that it produced no car, not that
    // it was still to come.
    EXPECT_EQ(Derby()->totalSpawnedCars, 0);
}

}  // namespace
}  // namespace cy::modestest
