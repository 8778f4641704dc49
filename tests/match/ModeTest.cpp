// The mode registry and the base of the mode managers.

#include "MatchTestSupport.h"
#include "match/ModeManager.h"
#include "platform/services/Input.h"

namespace cy::matchtest {
namespace {

using Modes = MatchTest;

TEST_F(Modes, OpponentsComeAtTheCadenceUpToTheLimit) {
    Arena a = StartArena(GameMode::Derby);  // limit 3 from the device row, period 5 s
    TestModeManager* derby = a.Mode(GameMode::Derby);
    const float setUp = derby->onStartTime;
    // The test manager's SpawnAI takes no spawn point, so an entry is put in by hand to give the
    // attempt at the limit something to clear.
    derby->usedAiSpawnPositions.emplace_back(derby->aiSpawnPositions[0].get());
    // Attempts fall at 1.5, 6.5, 11.5 and 16.5 s after set-up. Stopping at 16.6 s takes in the
    // fourth, which finds three cars and spawns none. A shorter run would miss the clearing
    // checked below.
    engine->RunFor(16.6f);
    ASSERT_EQ(derby->spawnTimes.size(), 3u);
    // The first attempt comes 1.5 s after the start and the others follow at the 5 s period: 1.5 +
    // 5 = 6.5, then 11.5.
    const float expected[] = {1.5f, 6.5f, 11.5f};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(derby->spawnTimes[static_cast<std::size_t>(i)] - setUp, expected[i], 0.035f);
    EXPECT_EQ(derby->spawnNumbers, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(derby->maxAiCars, 3);
    EXPECT_TRUE(derby->usedAiSpawnPositions.empty()) << "an attempt at the limit clears them";

    derby->RemoveOpponent(1);  // the damage model's direct attempt refills at once
    EXPECT_EQ(derby->spawnNumbers.size(), 4u);
    // The replacement gets the next number, 3; the removed opponent's number 1 is not used again.
    EXPECT_EQ(derby->spawnNumbers.back(), 3);
    EXPECT_EQ(derby->currentAiCars, 3);
    // Ten seconds cover two more periods, and with three cars present neither may add a fifth
    // spawn.
    engine->RunFor(10.f);
    EXPECT_EQ(derby->spawnNumbers.size(), 4u);
}

TEST_F(Modes, WithoutAProfileOwnerTheLimitIsFive) {
    MakeMenuManagers(GameMode::Derby, /*withProfile=*/false);
    Arena a = BuildArena();
    engine->RunFrames(1);
    // At one attempt each 5 s from 1.5 s on, the fifth car comes at 21.5 s. The attempt at 26.5 s
    // then shows that the limit of 5 holds.
    engine->RunFor(30.f);
    EXPECT_EQ(a.Mode(GameMode::Derby)->currentAiCars, 5);
    EXPECT_EQ(a.Mode(GameMode::Derby)->maxAiCars, 5);
}

TEST_F(Modes, AZeroPeriodIsReportedAndDoesNotFloodTheArena) {
    MakeMenuManagers(GameMode::Derby);
    ArenaOptions opt;
    opt.spawnRate = 0;
    Arena a = BuildArena(opt);
    engine->RunFrames(1);
    // Repeating each frame would reach the limit of 3 almost at once. A count of 1 after 5 s shows
    // that the first attempt is made and not repeated, and the error is logged once rather than
    // per frame.
    engine->RunFor(5.f);
    EXPECT_EQ(log.Errors("spawnRateTimeAttempt"), 1);
    EXPECT_EQ(a.Mode(GameMode::Derby)->currentAiCars, 1);
}

TEST_F(Modes, SpawnPointsNeverRepeatTwiceInARow) {
    Arena a = StartArena(GameMode::Derby);
    TestModeManager* m = a.Mode(GameMode::Derby);
    Transform* first = m->GetRandomAiSpawnTransform();
    ASSERT_NE(first, nullptr);
    Transform* previous = first;
    // Counts which point is picked right after point 0, indexed by the point that follows.
    int afterFirst[3] = {0, 0, 0};
    // With three points, about 200 of the 600 picks should start from point 0, leaving about 100
    // for each of the other two. The bound of 50 therefore leaves plenty of room for chance, while
    // a choice that strongly favours one neighbour still fails.
    for (int i = 0; i < 600; ++i) {
        Transform* p = m->GetRandomAiSpawnTransform();
        ASSERT_NE(p, previous);
        if (previous == m->aiSpawnPositions[0].get())
            for (int k = 0; k < 3; ++k) afterFirst[k] += p == m->aiSpawnPositions[static_cast<std::size_t>(k)].get();
        previous = p;
    }
    EXPECT_EQ(afterFirst[0], 0);
    EXPECT_GT(afterFirst[1], 50);
    EXPECT_GT(afterFirst[2], 50);
}

TEST_F(Modes, ASingleSpawnPointServesOneSpawnInARow) {
    GameObject* parent = CreateGameObject("Spawns");
    Transform* only = &CreateGameObject("Only", &parent->transform())->transform();
    GameObject* o = CreateGameObject("Mode");
    // Switched off while the parent is assigned, so the manager wakes with its spawn parent known.
    // No frame runs before the first pick, so the points must be available without one.
    o->SetActive(false);
    auto* m = o->AddComponent<ModeManagerBase>();
    m->aiSpawnPosParent = Ref<Transform>(&parent->transform());
    o->SetActive(true);
    EXPECT_EQ(m->GetRandomAiSpawnTransform(), only);
    // The point used last is excluded from the next pick, and with one point that leaves none.
    EXPECT_EQ(m->GetRandomAiSpawnTransform(), nullptr) << "nothing left to pick, and no crash";
    EXPECT_EQ(log.Errors("no free opponent spawn point"), 1);
    // This test skips MakeMenuManagers, so there is no PlayerListManager and the player pick gives
    // null with an error of its own.
    EXPECT_EQ(m->GetRandomPlayerSpawnTransform(), nullptr);
    EXPECT_EQ(log.Errors("No PlayerListManager instance present! Scene has to be loaded from main menu."), 1);
}

TEST_F(Modes, ResetPlayerPutsTheCarOnAnotherSpawnPointAndStopsIt) {
    Arena a = StartArena(GameMode::Derby);
    TestModeManager* m = a.Mode(GameMode::Derby);
    GameObject* car = a.gm->playerObject.get();
    const glm::vec3 start = car->transform().position();
    // No frame runs between this and the check, so a speed of zero can only come from ResetPlayer
    // itself, not from physics slowing the car.
    car->GetComponent<Rigidbody>()->SetVelocity({5.f, 0.f, 0.f});
    m->ResetPlayer();
    // Different player points are at least 10 units apart, so any distance above 1 means that
    // another point was chosen.
    EXPECT_GT(glm::distance(car->transform().position(), start), 1.f);
    EXPECT_FLOAT_EQ(glm::length(car->GetComponent<Rigidbody>()->velocity()), 0.f);
}

TEST_F(Modes, AVariantReadsTheBaseFieldsFromContent) {
    std::string error;
    // The type name resolves through the registration in the support source. The spawn parent is
    // given as the name of a child, so reading it also tests how references are looked up.
    const Json j = Json::parse(R"({"name": "Hitman", "active": false, "children": [{"name": "Spots"}],
        "components": [{"type": "TestModeManager", "thisGameMode": "Hitman", "maxGameTime": 90,
                        "spawnRateTimeAttempt": 7, "maxCoinsPickups": 2, "aiSpawnPosParent": "Spots"}]})");
    GameObject* o = BuildObject(j, "inline", nullptr, &error);
    ASSERT_NE(o, nullptr) << error;
    // The checks run on a copy, because a reference that still pointed at the original's "Spots"
    // would look right until the two objects are compared.
    auto* m = Instantiate(*o)->GetComponent<TestModeManager>();
    EXPECT_EQ(m->thisGameMode, GameMode::Hitman);
    EXPECT_FLOAT_EQ(m->maxGameTime, 90.f);
    EXPECT_EQ(m->spawnRateTimeAttempt, 7);
    EXPECT_EQ(m->maxCoinsPickups, 2);
    EXPECT_EQ(m->aiSpawnPosParent.get(), m->transform().Find("Spots")) << "references point into the copy";
}

// --- the registry ---------------------------------------------------------------------------------

ModeManager* MakeRegistry() {
    // Each call makes a new copy from the content template, so calling it twice gives two
    // registries; the scene load test depends on that.
    GameObject* proto = LoadTemplate("Managers/ModeManager");
    EXPECT_NE(proto, nullptr);
    return Instantiate(*proto)->GetComponent<ModeManager>();
}

TEST_F(Modes, RegistryContentDescribesEveryMode) {
    ModeManager* reg = MakeRegistry();
    ASSERT_NE(reg, nullptr);
    struct Expect {
        GameMode mode;
        GameModeType player;
        const char* dir;
    };
    const Expect expected[] = {
        {GameMode::Derby, GameModeType::Car, "Vehicles"},         {GameMode::WarMachine, GameModeType::WarMachine, "Special"},
        {GameMode::BigCar, GameModeType::BigCar, "BigCar"},       {GameMode::Meteorite, GameModeType::Car, "Vehicles"},
        {GameMode::Survival, GameModeType::Car, "Vehicles"},      {GameMode::CarConfig, GameModeType::Car, "Vehicles"},
        {GameMode::Hitman, GameModeType::Car, "Vehicles"},
    };
    // Seven records, with each of the seven distinct expected modes found below, leaves no room
    // for a duplicate or an extra mode.
    ASSERT_EQ(reg->modeSettings.size(), 7u);
    for (const Expect& e : expected) {
        // Looks the record up by mode, so the order of the records in the content is free.
        const auto it = std::find_if(reg->modeSettings.begin(), reg->modeSettings.end(),
                                     [&](const ModeSettings& s) { return s.gameMode == e.mode; });
        ASSERT_NE(it, reg->modeSettings.end()) << ToString(e.mode);
        EXPECT_EQ(it->playerType, e.player) << ToString(e.mode);
        EXPECT_EQ(it->enemyType, GameModeType::Car) << ToString(e.mode);
        EXPECT_EQ(it->modePrefabDir, e.dir) << ToString(e.mode);
        EXPECT_TRUE(TemplateExists("Match/GameManager"));
    }
    // Every mode the menu offers needs camera settings to cycle through.
    GameObject* gmProto = LoadTemplate("Match/GameManager");
    ASSERT_NE(gmProto, nullptr);
    // Read straight from the template: the camera table is content, so no running match is needed
    // to check it.
    auto* gm = gmProto->GetComponent<GameManager>();
    for (const Expect& e : expected) {
        const CameraSettings* cs = gm->GetCamSettingsByMode(e.mode);
        ASSERT_NE(cs, nullptr) << ToString(e.mode);
        EXPECT_GE(cs->settings.size(), 3u) << ToString(e.mode);
    }
    EXPECT_EQ(gm->cashForDeadAi, 500);
}

TEST_F(Modes, SetActiveModeIndexCarriesTheModeToTheLists) {
    MakeMenuManagers(GameMode::Derby);
    ModeManager* reg = MakeRegistry();
    reg->SetActiveModeIndex(GameMode::BigCar);
    EXPECT_EQ(reg->ActiveMode(), GameMode::BigCar);
    EXPECT_EQ(reg->ActiveModePlayerType(), GameModeType::BigCar);
    EXPECT_EQ(lists->activeGameMode, GameMode::BigCar);
    EXPECT_EQ(lists->activeModeSettings.modePrefabDir, "BigCar");
    // The mode is stored as its enum number, 2 for BigCar. The fallback of -1 is no mode's number
    // here, so a missing entry cannot pass for a stored one.
    EXPECT_EQ(KeyValueStore::Default().GetInt("lastUsedGameMode", -1), 2);

    reg->SetActiveModeIndex(GameMode::None);  // no record: the mode stays, the number is kept
    EXPECT_EQ(reg->ActiveMode(), GameMode::BigCar);
    EXPECT_EQ(lists->activeGameMode, GameMode::BigCar);
    // None is number 5. The stored number and the active mode therefore disagree from here on,
    // which is what this step checks.
    EXPECT_EQ(KeyValueStore::Default().GetInt("lastUsedGameMode", -1), 5);

    Input::Get().SetKey("M", true);  // developer shortcut
    engine->RunFrames(1);
    // Input is shared by the whole process, so the key is released here; otherwise M would still
    // be held in later frames and tests. The frame before it has to come first, as that is when
    // the key is seen.
    Input::Get().Reset();
    EXPECT_EQ(reg->ActiveMode(), GameMode::Derby);
}

TEST_F(Modes, TheRegistryOutlivesSceneLoadsAndASecondCopyRemovesItself) {
    engine->scenes().SetBuildList({{"Menu", ""}, {"Arena", ""}});
    engine->scenes().LoadSceneNow(0);
    ModeManager* first = MakeRegistry();
    // A mode is chosen before the scene changes, so that the last check can tell the surviving
    // registry from a newly made one.
    first->SetActiveModeIndex(GameMode::Meteorite);
    EXPECT_EQ(log.Infos("OK"), 1);
    engine->scenes().LoadSceneNow(1);
    engine->scenes().LoadSceneNow(0);  // the menu again, with its own registry copy
    // Held by Ref and not by plain pointer, because the object is about to be destroyed: the Ref
    // then tests as false, whereas a plain pointer would dangle.
    Ref<ModeManager> second(MakeRegistry());
    // The copy is gone only after a frame has run, so checking sooner could still find it.
    engine->RunFrames(1);
    EXPECT_FALSE(second);
    EXPECT_EQ(log.Infos("DESTROY"), 1);
    EXPECT_EQ(ModeManager::Instance(), first);
    EXPECT_EQ(first->ActiveMode(), GameMode::Meteorite);
}

}  // namespace
}  // namespace cy::matchtest
