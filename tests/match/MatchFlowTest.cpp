// The match controller from set-up to leaving the arena.

#include <fstream>

#include <nlohmann/json.hpp>

#include "MatchTestSupport.h"
#include "platform/math/MathUtil.h"

namespace cy::matchtest {
namespace {

// Reads the enabled flag of the car's driving input. The player object must already exist, so call
// it after the set-up frame.
bool InputOn(const GameManager& gm) { return gm.playerObject->GetComponent<VehicleDrivingInput>()->enabled(); }

// A null reference counts as inactive, so EXPECT_FALSE(Active(x)) also passes when x is missing.
// Only the object's own switch is read, not those of its parents.
bool Active(const Ref<GameObject>& o) { return o && o->activeSelf(); }
// The same test for references to components, which are switched through their game object.
template <class W> bool Active(const Ref<W>& w) { return w && w->gameObject().activeSelf(); }

// Counts direct children with exactly this name. Spawned copies carry the "(Clone)" suffix, so it
// has to be part of the name passed in.
int ChildrenNamed(const Transform& parent, const std::string& name) {
    int n = 0;
    for (const Transform* c : parent.children()) n += c->gameObject().name == name ? 1 : 0;
    return n;
}

// Counts among the active scene's root objects, so copies attached to a parent are not included.
int RootsNamed(Engine& e, const std::string& name) {
    int n = 0;
    for (const GameObject* o : e.scenes().activeScene().rootObjects()) n += o->name == name ? 1 : 0;
    return n;
}

// Reads the profile back from disk to prove that it was saved and not just changed in memory. With
// exceptions off, a missing or broken file gives a discarded value instead of a parse error.
nlohmann::json SavedProfile(const TempDir& dir) {
    std::ifstream in(dir.path() / "DataCache" / "P1" / "Profile.json");
    return nlohmann::json::parse(in, nullptr, false);
}

using MatchFlow = MatchTest;

// --- set-up ------------------------------------------------------------------------------------

TEST_F(MatchFlow, SetUpSwitchesOnOnlyTheActiveModeAndBuildsTheMatch) {
    // The chosen mode lives in the menu managers, so they have to exist before the arena's first
    // frame reads it.
    MakeMenuManagers(GameMode::Survival);
    ArenaOptions opt;
    opt.maxGameTime = 95.f;
    // The modes start switched on, so the checks before the first frame show that creation itself
    // turns them off.
    opt.modesLeftOn = true;
    Arena a = BuildArena(opt);
    EXPECT_TRUE(a.startCamera->activeSelf()) << "creation switches the start camera on";
    for (TestModeManager* m : a.modes) EXPECT_FALSE(m->gameObject().activeSelf()) << "creation switches modes off";

    // The controller's set-up happens in this frame; everything checked above it comes from
    // creation alone.
    engine->RunFrames(1);
    TestModeManager* survival = a.Mode(GameMode::Survival);
    for (TestModeManager* m : a.modes)
        EXPECT_EQ(m->gameObject().activeSelf(), m == survival) << ToString(m->thisGameMode);
    EXPECT_EQ(a.gm->activeGameplayModeManager.get(), survival);
    EXPECT_EQ(survival->onStartCalls, 1);
    EXPECT_EQ(survival->aiSpawnPositions.size(), 3u) << "spawn points taken from the parents";
    EXPECT_FLOAT_EQ(a.gm->modeGameTime, 95.f) << "the mode manager writes the match length";
    ASSERT_TRUE(a.gm->playerObject);
    EXPECT_FALSE(InputOn(*a.gm)) << "no driving before GO!";
    EXPECT_FALSE(a.vehicleCamera->activeSelf());
    EXPECT_TRUE(Active(a.hud->startingView));
    EXPECT_FALSE(Active(a.hud->gameplayView));
    EXPECT_TRUE(Active(a.hud->fadeIn));
    EXPECT_EQ(Application::targetFrameRate(), 30);
    EXPECT_FALSE(a.gm->isTestDrive);

    // Long enough for two loops of the start camera: 10 s at one degree per 5 s gives the 2
    // degrees checked below.
    engine->RunFor(10.f);
    EXPECT_EQ(a.hud->currentCashText->text, "0") << "the mode base initialises the cash label";
    // One degree of yaw every 5 s, each loop going on from the last.
    EXPECT_NEAR(ToEuler(a.startCamera->transform().rotation()).y, 2.f, 0.1f);
}

TEST_F(MatchFlow, TestDriveIsReadOnceAndEarnsNothing) {
    // The flag is handed over through the key-value store and removed when read, so it holds for
    // one match.
    KeyValueStore::Default().SetInt("TestDrive", 1);
    Localization::Get().SetLanguage("German");
    Arena a = StartArena(GameMode::Derby);
    EXPECT_TRUE(a.gm->isTestDrive);
    EXPECT_FALSE(KeyValueStore::Default().HasKey("TestDrive")) << "the next match is a normal one";
    EXPECT_EQ(a.hud->currentCashText->text, "PROBEFAHRT");

    PlayToGo(a);
    // A test drive drops the award entirely: neither the session cash nor the label changes.
    a.gm->GiveCashToPlayer(500);
    EXPECT_EQ(a.gm->currentSessionCash, 0);
    EXPECT_EQ(a.hud->currentCashText->text, "PROBEFAHRT");
    a.gm->EndGame(true);
    // The result of a won match appears after 7 s, so this stops just past it.
    engine->RunFor(7.1f);
    EXPECT_TRUE(Active(a.hud->gameWonView));
    EXPECT_EQ(a.hud->cashEarnedOnWon->text, "PROBEFAHRT");
    EXPECT_EQ(profile->playerProfile.cashBalance, 0);
    EXPECT_TRUE(CashEvents().empty());
    // A normal win makes the car's body kinematic when the result is shown; here it has to stay
    // movable.
    EXPECT_FALSE(a.gm->playerObject->GetComponent<Rigidbody>()->isKinematic()) << "not frozen in a test drive";
}

// --- session counts and bonus ----------------------------------------------------------------------

struct SessionCase {
    // The counter is a pointer to a member of PlayerProfile, which lets one test body read a
    // different count for each mode.
    GameMode mode;
    int PlayerProfile::*counter;  // null: no per-mode count
};

class SessionCounts : public MatchTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionCounts, EachMatchIsCountedAndSaved) {
    const SessionCase c = GetParam();
    Arena a = StartArena(c.mode);
    const PlayerProfile& p = profile->playerProfile;
    EXPECT_EQ(p.totalSessionCount, 1);
    // Summing the five counts catches a match that also raised another mode's count. Modes without
    // a counter must leave the sum at 0.
    const int perMode = p.sessionCountDerby + p.sessionCountWarmachine + p.sessionCountBigCar +
                        p.sessionCountMeteorite + p.sessionCountSurvival;
    EXPECT_EQ(perMode, c.counter ? 1 : 0);
    if (c.counter) {
        EXPECT_EQ(p.*c.counter, 1);
    }
    // Device factor 0.5 plus the row of session 1 (1.0); modes without a count use 1 too.
    EXPECT_FLOAT_EQ(a.gm->activeCashMultiplier, 1.5f);
    // The default of -1 tells a missing key apart from a saved count.
    EXPECT_EQ(SavedProfile(dir).value("totalSessionCount", -1), 1);
}

// Names each test instance after its mode, so a failure shows the mode instead of an index.
std::string ModeName(const ::testing::TestParamInfo<SessionCase>& info) { return ToString(info.param.mode); }

INSTANTIATE_TEST_SUITE_P(
    AllModes, SessionCounts,
    ::testing::Values(SessionCase{GameMode::Derby, &PlayerProfile::sessionCountDerby},
                      SessionCase{GameMode::WarMachine, &PlayerProfile::sessionCountWarmachine},
                      SessionCase{GameMode::BigCar, &PlayerProfile::sessionCountBigCar},
                      SessionCase{GameMode::Meteorite, &PlayerProfile::sessionCountMeteorite},
                      SessionCase{GameMode::Survival, &PlayerProfile::sessionCountSurvival},
                      SessionCase{GameMode::Hitman, nullptr}, SessionCase{GameMode::CarConfig, nullptr}),
    ModeName);

TEST_F(MatchFlow, BonusFollowsThePerModeSessionCount) {
    MakeMenuManagers(GameMode::Derby);
    // The set-up raises the count before it looks up the bonus row, so starting from 1 selects the
    // row of session 2: 0.5 + 0.75 = 1.25.
    profile->playerProfile.sessionCountDerby = 1;
    Arena derby = BuildArena();
    engine->RunFrames(1);
    EXPECT_EQ(profile->playerProfile.sessionCountDerby, 2);
    EXPECT_FLOAT_EQ(derby.gm->activeCashMultiplier, 1.25f) << "0.5 + the row of session 2";

    profile->sessionCountSettings.clear();  // no row for the count: the factor keeps 1
    profile->playerProfile.sessionCountDerby = 3;
    // The old controller is destroyed and a frame is run before the next arena is built, so that
    // the two matches do not overlap.
    Destroy(&derby.gm->gameObject());
    engine->RunFrames(1);
    Arena again = BuildArena();
    engine->RunFrames(1);
    // Without a matching row the whole factor stays at 1; the device's 0.5 is not applied on its
    // own.
    EXPECT_FLOAT_EQ(again.gm->activeCashMultiplier, 1.f);
}

// An award adds the amount plus amount times multiplier, rounded with halves going to the even
// number. 50 at 1.5 gives 50 + 75 = 125; 5 at 1.5 gives 5 + 8 = 13, because 7.5 rounds to 8.
TEST_F(MatchFlow, AwardsAddTheRoundedBonus) {
    Arena a = StartArena(GameMode::Derby);
    struct Case {
        float multiplier;
        int amount;
        int added;
    };
    const Case cases[] = {
        {1.5f, 50, 125}, {1.5f, 5, 13}, {1.5f, 3, 7},  // 7.5 -> 8, 4.5 -> 4
        {0.f, 50, 50},   {1.f, 50, 100}, {0.5f, 5, 7},  // 2.5 -> 2
        {1.5f, 0, 0},
    };
    for (const Case& c : cases) {
        a.gm->activeCashMultiplier = c.multiplier;
        // Session cash keeps growing from case to case, so the difference is compared rather than
        // the total.
        const int before = a.gm->currentSessionCash;
        a.gm->GiveCashToPlayer(c.amount);
        EXPECT_EQ(a.gm->currentSessionCash - before, c.added) << c.multiplier << " x " << c.amount;
    }
}

TEST_F(MatchFlow, CashLabelCountsUpOverHalfASecond) {
    Arena a = StartArena(GameMode::Derby);
    engine->RunFor(0.6f);
    a.gm->activeCashMultiplier = 1.5f;
    // 50 plus a bonus of 75 makes the target 125. The label needs half a second to get there, so a
    // quarter of a second later it shows something in between.
    a.gm->GiveCashToPlayer(50);
    engine->RunFor(0.25f);
    const int midway = std::stoi(a.hud->currentCashText->text);
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 125);
    engine->RunFor(0.3f);
    EXPECT_EQ(a.hud->currentCashText->text, "125");

    // An award while the label still counts: the label goes on from the last award's total.
    a.gm->activeCashMultiplier = 0.f;
    // With the multiplier at 0 exactly 100 is added, so the totals are 225 after this award and
    // 325 after the next.
    a.gm->GiveCashToPlayer(100);
    engine->RunFor(0.25f);
    ASSERT_LT(std::stoi(a.hud->currentCashText->text), 225);
    // This arrives while the label is still below 225. The new count starts at 225, not at the
    // number on show, which is why one frame later the label is already at 225 or more.
    a.gm->GiveCashToPlayer(100);
    engine->RunFrames(1);
    const int resumed = std::stoi(a.hud->currentCashText->text);
    EXPECT_GE(resumed, 225);
    EXPECT_LT(resumed, 325);
    engine->RunFor(0.55f);
    EXPECT_EQ(a.hud->currentCashText->text, "325");
}

// --- camera ----------------------------------------------------------------------------------------

TEST_F(MatchFlow, ChangeCameraCyclesThroughTheModesSettings) {
    Arena a = StartArena(GameMode::Derby);
    const CameraSettings* derby = a.gm->GetCamSettingsByMode(GameMode::Derby);
    ASSERT_NE(derby, nullptr);
    ASSERT_EQ(derby->settings.size(), 3u);
    // Settings are reached by a glide of about half a second, so 0.6 s lets it finish before the
    // rig is compared.
    engine->RunFor(0.6f);
    EXPECT_NEAR(a.rig->distance, derby->settings[0].distance, 1e-4f);
    std::vector<int> seen;
    // Four changes over three settings also cover the wrap: the index goes 1, 2, 0 and then 1
    // again.
    for (int i = 0; i < 4; ++i) {
        a.gm->ChangeCamera();
        seen.push_back(a.gm->currentCameraSetting);
        engine->RunFor(0.6f);
        const CameraSetting& s = derby->settings[static_cast<std::size_t>(a.gm->currentCameraSetting)];
        EXPECT_NEAR(a.rig->distance, s.distance, 1e-4f);
        EXPECT_NEAR(a.rig->height, s.height, 1e-4f);
        // The setting's aspectRatio ends up in the rig's viewHeightRatio.
        EXPECT_NEAR(a.rig->viewHeightRatio, s.aspectRatio, 1e-4f);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(a.rig->target.get(), &a.gm->playerObject->transform()) << "SetCamera(null) follows the car";
}

TEST_F(MatchFlow, CameraGlidesToTheVehicleOffsetsWithTheMeteoriteLift) {
    MakeMenuManagers(GameMode::Meteorite);
    Arena a = BuildArena();
    // Has to be set before the first frame, because the set-up in that frame already sends the
    // camera on its way.
    a.Mode(GameMode::Meteorite)->cameraOffsets = true;
    engine->RunFrames(1);
    const CameraSetting& s = a.gm->GetCamSettingsByMode(GameMode::Meteorite)->settings[0];
    const float startDistance = a.rig->distance;
    engine->RunFor(0.25f);
    // Halfway through the glide the distance has to have moved; a rig that had jumped to its
    // target in the set-up frame would show no change here.
    EXPECT_GT(std::abs(a.rig->distance - startDistance), 0.f) << "gliding, not jumping";
    engine->RunFor(0.3f);
    // The offsets are added to the setting, not used in its place: 3 in distance here and 1.35 in
    // height below.
    EXPECT_NEAR(a.rig->distance, 1.f + 2.f + s.distance, 1e-4f);
    EXPECT_NEAR(a.rig->height, 0.5f + 0.85f + s.height, 1e-4f);
    EXPECT_NEAR(a.rig->viewHeightRatio, s.aspectRatio, 1e-4f);
}

// --- countdown and start ----------------------------------------------------------------------

TEST_F(MatchFlow, CountdownReleasesTheCarAtGoOnce) {
    Arena a = StartArena(GameMode::Derby);
    TestModeManager* derby = a.Mode(GameMode::Derby);
    a.rig->Snap();  // the car camera settled behind the car, as after a few seconds of set-up
    a.gm->pickedControls = true;
    a.gm->StartSemaphore();
    a.gm->StartSemaphore();  // a double tap must not start a second countdown (and clock)
    // The countdown is checked on unscaled time, and every RunTo below counts from this moment.
    const float t0 = Time::unscaledTime();
    EXPECT_TRUE(Active(a.hud->semaphoresList[0]));

    RunTo(t0, 1.05f);
    EXPECT_EQ(a.hud->middleNotificationText->text, "READY");
    EXPECT_EQ(a.hud->middleNotificationText->color.r, 1.f);
    EXPECT_EQ(a.hud->middleNotificationText->color.g, 0.f);
    EXPECT_NEAR(a.hud->middleNotificationText->color.a, 1.f, 1e-4f) << "faded in";
    EXPECT_TRUE(Active(a.hud->semaphoresList[1]));
    EXPECT_FALSE(Active(a.hud->semaphoresList[0]));
    EXPECT_TRUE(a.startCamera->activeSelf());
    RunTo(t0, 0.3f);
    const glm::vec3 carCameraAtStart = a.vehicleCamera->transform().position();
    RunTo(t0, 1.4f);
    EXPECT_TRUE(a.vehicleCamera->activeSelf()) << "the start camera flew to the car from 0.3 s to 1.3 s";
    EXPECT_FALSE(a.startCamera->activeSelf());
    // The start camera is already switched off, but its transform keeps the place where the flight
    // ended.
    const glm::vec3 flownTo = a.startCamera->transform().position();
    // (0, 20, -30) is where the start camera is expected to have been; more than 5 units from it
    // proves that it really flew.
    EXPECT_GT(glm::distance(flownTo, glm::vec3(0.f, 20.f, -30.f)), 5.f);
    EXPECT_LT(glm::distance(flownTo, carCameraAtStart), 0.3f) << "where the car camera was when the flight began";
    RunTo(t0, 2.05f);
    EXPECT_EQ(a.hud->middleNotificationText->text, "STEADY");
    RunTo(t0, 2.95f);
    // Just before 3 s the car is still held. The match flag and the driving input both change at
    // "GO!".
    EXPECT_FALSE(a.gm->inGame);
    EXPECT_FALSE(InputOn(*a.gm));

    RunTo(t0, 3.05f);
    EXPECT_EQ(a.hud->middleNotificationText->text, "GO!");
    EXPECT_TRUE(a.gm->inGame);
    EXPECT_TRUE(InputOn(*a.gm));
    EXPECT_EQ(derby->onGameStartedCalls, 1);
    EXPECT_EQ(a.refs->globalAudioSource2d->activeOneShotCount(), 3) << "READY, STEADY and GO! sounds";
    EXPECT_TRUE(Active(a.hud->semaphoresList[3]));
    RunTo(t0, 3.55f);
    // The last light stays on for about half a second after "GO!"; then the whole row is dark.
    for (const auto& light : a.hud->semaphoresList) EXPECT_FALSE(Active(light));
    RunTo(t0, 4.1f);
    // 1.1 s after "GO!" one tick has passed. A second clock from the double tap would have added a
    // tick of its own.
    EXPECT_FLOAT_EQ(a.clock->timer, 1.f) << "one clock, ticking once per second";
}

// --- end of the match ---------------------------------------------------------------------------

TEST_F(MatchFlow, WinCutsceneShowsTheResultAfterSevenSeconds) {
    // A win leaves the player driving for 3 s, shows the cut-scene until 7 s, then the result, and
    // the buttons one second after that. The cash is paid when the result appears, not when
    // EndGame is called.
    Arena a = StartArena(GameMode::Derby);
    PlayToGo(a);
    a.gm->GiveCashToPlayer(100);  // 100 + 150 bonus
    a.gm->EndGame(true);
    const float t0 = Time::unscaledTime();
    EXPECT_FALSE(a.gm->inGame);
    EXPECT_EQ(CountEvents("ZKT_ARENA_WIN"), 1);
    EXPECT_TRUE(InputOn(*a.gm)) << "the winner may still steer";
    EXPECT_TRUE(Active(a.hud->bottomBarParticles));

    RunTo(t0, 2.95f);
    EXPECT_FALSE(Active(a.hud->cutSceneView));
    RunTo(t0, 3.05f);
    EXPECT_TRUE(Active(a.hud->cutSceneView));
    EXPECT_TRUE(Active(a.hud->trophyImage));
    EXPECT_FALSE(Active(a.hud->skullImage));
    EXPECT_FALSE(Active(a.hud->bottomBarParticles));
    // For the cut-scene the rig stops following the car and looks at it instead, with its own
    // field of view, radius and damping.
    EXPECT_EQ(a.rig->mode, VehicleCameraRig::Mode::LookAt);
    EXPECT_TRUE(a.rig->autoFieldOfView);
    EXPECT_FLOAT_EQ(a.rig->targetRadius, 4.f);
    EXPECT_FLOAT_EQ(a.rig->damping, 50.f);

    RunTo(t0, 6.95f);
    EXPECT_FALSE(Active(a.hud->gameWonView));
    // Still unpaid just before the result; the balance changes together with the result view.
    EXPECT_EQ(profile->playerProfile.cashBalance, 0);
    EXPECT_EQ(RootsNamed(*engine, "Confetti(Clone)"), 0) << "confetti lives 5 s";
    RunTo(t0, 7.05f);
    EXPECT_TRUE(Active(a.hud->gameWonView));
    EXPECT_FALSE(Active(a.hud->cutSceneView));
    EXPECT_EQ(a.hud->cashEarnedOnWon->text, "$250");
    EXPECT_EQ(profile->playerProfile.cashBalance, 250);
    EXPECT_EQ(SavedProfile(dir).value("cashBalance", -1), 250);
    // 250 falls into the lowest band, and exactly one cash event is sent.
    EXPECT_EQ(CashEvents(), (std::vector<std::string>{"ZKT_ARENA_CASH_0-5K"}));
    EXPECT_TRUE(a.gm->playerObject->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_TRUE(a.ads->bannerShown());
    EXPECT_FALSE(Active(a.hud->restartGameWonButton));
    // The buttons come one second after the result, at 7 + 1 = 8 s.
    RunTo(t0, 7.95f);
    EXPECT_FALSE(Active(a.hud->returnToMainMenuGameWonButton));
    RunTo(t0, 8.05f);
    EXPECT_TRUE(Active(a.hud->restartGameWonButton));
    EXPECT_TRUE(Active(a.hud->returnToMainMenuGameWonButton));
}

// Unlike a win, a loss takes the controls away and opens the cut-scene at once, and the result
// follows after 4 s instead of 7.
TEST_F(MatchFlow, LossCutsceneExplodesAndShowsTheResultAfterFourSeconds) {
    Arena a = StartArena(GameMode::Derby);
    PlayToGo(a);
    a.gm->EndGame(false);
    const float t0 = Time::unscaledTime();
    EXPECT_EQ(CountEvents("ZKT_ARENA_FAIL"), 1);
    EXPECT_FALSE(InputOn(*a.gm)) << "input off at once after a loss";
    EXPECT_TRUE(Active(a.hud->cutSceneView));
    EXPECT_TRUE(Active(a.hud->skullImage));
    EXPECT_FALSE(Active(a.hud->trophyImage));
    const Transform& car = a.gm->playerObject->transform();
    EXPECT_EQ(ChildrenNamed(car, "Explosion(Clone)"), 1) << "the first explosion at once";
    EXPECT_EQ(RootsNamed(*engine, "CarExplosion(Clone)"), 1);

    RunTo(t0, 2.55f);
    // One explosion at 0 s and one every half second up to 2.5 s makes six.
    EXPECT_EQ(ChildrenNamed(car, "Explosion(Clone)"), 6);
    RunTo(t0, 3.95f);
    EXPECT_FALSE(Active(a.hud->gameLostView));
    RunTo(t0, 4.05f);
    EXPECT_TRUE(Active(a.hud->gameLostView));
    EXPECT_FALSE(Active(a.hud->restartGameLostButton));
    // The explosions go on behind the result view: from 0 s to 4.5 s in half-second steps there
    // are ten, and none has been removed.
    RunTo(t0, 4.6f);
    EXPECT_EQ(ChildrenNamed(car, "Explosion(Clone)"), 10) << "one every 0.5 s, attached to the car";
    const int carBooms = RootsNamed(*engine, "CarExplosion(Clone)");
    EXPECT_TRUE(carBooms == 1 || carBooms == 2) << carBooms;
}

TEST_F(MatchFlow, LossButtonsWaitRealTime) {
    Arena a = StartArena(GameMode::Derby);
    PlayToGo(a);
    // Called directly to skip the 4 s cut-scene, so the wait for the buttons starts here.
    a.gm->AfterDeath();
    const float t0 = Time::unscaledTime();
    const float game0 = Time::time();
    EXPECT_FALSE(Active(a.hud->restartGameLostButton));
    // The pause scales game time to a thousandth. If the wait used game time, the buttons would
    // take about 1000 s to appear.
    a.gm->PauseGame();
    RunTo(t0, 0.95f);
    EXPECT_FALSE(Active(a.hud->returnToMainMenuGameLostButton));
    RunTo(t0, 1.05f);
    EXPECT_TRUE(Active(a.hud->restartGameLostButton));
    EXPECT_TRUE(Active(a.hud->returnToMainMenuGameLostButton));
    EXPECT_LT(Time::time() - game0, 0.01f) << "game time barely moved";
}

TEST_F(MatchFlow, EndGameTwicePaysTheMatchCashOnce) {
    ArenaOptions opt;
    // With a limit of 2 s the clock reaches zero at its third tick and would report the win at 4
    // s, which leaves a gap for the loss below.
    opt.maxGameTime = 2.f;
    Arena a = StartArena(GameMode::Derby, opt);
    PlayToGo(a);
    // Set directly and not awarded, so no bonus is added and the payout is exactly 1000.
    a.gm->currentSessionCash = 1000;
    RunToSinceGo(3.2f);  // ticks at 1, 2 and 3 s: time is up, the win comes 1 s later
    ASSERT_TRUE(a.gm->runOutOfTime);
    ASSERT_TRUE(a.gm->inGame);
    a.gm->EndGame(false);  // the car is wrecked in that second
    // Runs past both the clock's win, due in under a second, and the loss result at 4 s. The first
    // end of the match has to be the one that counts.
    engine->RunFor(6.f);
    EXPECT_EQ(CountEvents("ZKT_ARENA_FAIL"), 1);
    EXPECT_EQ(CountEvents("ZKT_ARENA_WIN"), 0);
    EXPECT_TRUE(Active(a.hud->gameLostView));
    EXPECT_FALSE(Active(a.hud->gameWonView));
    EXPECT_EQ(profile->playerProfile.cashBalance, 1000);
    EXPECT_EQ(CashEvents().size(), 1u);

    a.gm->EndGame(true);  // any later call changes nothing either
    // Longer than the 7 s of a win cut-scene, so a second payout would have shown up by now.
    engine->RunFor(8.f);
    EXPECT_EQ(profile->playerProfile.cashBalance, 1000);
    // One line comes from the clock's late win and one from the explicit call above.
    EXPECT_EQ(log.Infos("EndGame(true) ignored"), 2);
}

// --- analytics bands -------------------------------------------------------------------------------

TEST_F(MatchFlow, CashBandsAreOneEventPerMatch) {
    Arena a = StartArena(GameMode::Derby);
    // The lower edge belongs to the higher band: 4999 is still 0-5K and 5000 is 5-10K. Negative
    // cash lands in the lowest band, and 20000 and up share the last one.
    const std::pair<int, const char*> match[] = {
        {-20, "ZKT_ARENA_CASH_0-5K"},      {4999, "ZKT_ARENA_CASH_0-5K"},    {5000, "ZKT_ARENA_CASH_5-10K"},
        {9999, "ZKT_ARENA_CASH_5-10K"},    {10000, "ZKT_ARENA_CASH_10-15K"}, {15000, "ZKT_ARENA_CASH_15-20K"},
        {19999, "ZKT_ARENA_CASH_15-20K"},  {20000, "ZKT_ARENA_CASH_20KPLUS"},
    };
    for (const auto& [cash, name] : match) {
        events.clear();
        a.gm->currentSessionCash = cash;
        a.gm->SendGAEventByCashEarned();
        EXPECT_EQ(events, (std::vector<std::string>{name})) << cash;
    }
    // Only the highest mark reached is reported, so 199999 sends the 100K event and 999999 the
    // 500K one. Below 10000 nothing is sent. The names end in a space, which is part of the
    // comparison.
    const std::pair<int, const char*> allTime[] = {
        {9999, nullptr},
        {10000, "ZKT_ALLTIMECASH_10K "},
        {19999, "ZKT_ALLTIMECASH_10K "},
        {20000, "ZKT_ALLTIMECASH_20K "},
        {50000, "ZKT_ALLTIMECASH_50K "},
        {199999, "ZKT_ALLTIMECASH_100K "},
        {200000, "ZKT_ALLTIMECASH_200K "},
        {300000, "ZKT_ALLTIMECASH_300K "},
        {999999, "ZKT_ALLTIMECASH_500K "},
        {1000000, "ZKT_ALLTIMECASH_1000K "},
    };
    for (const auto& [total, name] : allTime) {
        // Cleared for each row, so the list holds just what this one call sent.
        events.clear();
        profile->playerProfile.totalCashBalance = total;
        a.gm->SendGAEventByTotalCashEarned();
        EXPECT_EQ(events, name ? std::vector<std::string>{name} : std::vector<std::string>{}) << total;
    }
}

// --- pause and leaving --------------------------------------------------------------------------

TEST_F(MatchFlow, PauseSlowsGameTimeButNotTheMinimapFade) {
    Arena a = StartArena(GameMode::Derby);
    PlayToGo(a);
    EXPECT_FLOAT_EQ(a.minimap->minimapCG->alpha, 1.f) << "faded in with the countdown";
    a.gm->PauseGame();
    EXPECT_TRUE(a.gm->isPaused);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
    const float before = Time::time();
    // The fade completes in these frames although game time moves by less than 0.01 s, so it has
    // to run on real time.
    engine->RunFrames(31);
    EXPECT_FLOAT_EQ(a.minimap->minimapCG->alpha, 0.f);
    EXPECT_LT(Time::time() - before, 0.01f);
    a.gm->UnpauseGame();
    EXPECT_FALSE(a.gm->isPaused);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    engine->RunFor(1.05f);
    EXPECT_FLOAT_EQ(a.minimap->minimapCG->alpha, 1.f);
}

// Fixture for leaving the arena. The arena is loaded as a real scene from a three-entry build
// list, with the menu at index 1 and the arena at 2, so the tests can watch the active scene
// change.
class Leaving : public MatchTest {
protected:
    Arena a;
    void SetUp() override {
        MatchTest::SetUp();
        engine->scenes().SetBuildList({{"Boot", ""}, {"MainMenu", ""}, {"Arena", ""}});
        // Loaded before the match is built, so the match objects belong to scene 2 and go away
        // with it.
        engine->scenes().LoadSceneNow(2);
        a = StartArena(GameMode::Derby);
    }
};

TEST_F(Leaving, MainMenuAfterFadeBannerInterstitialAndOneSecond) {
    a.ads->DisplayBanner();
    // Game time is nearly stopped here. LoadMainMenu has to bring the scale back to 1, otherwise
    // the next scene would start in slow motion.
    Time::SetTimeScale(GameManager::kPausedTimeScale);  // leaving from the pause view
    a.gm->LoadMainMenu();
    a.gm->LoadMainMenu();  // a second tap while leaving
    EXPECT_TRUE(a.gm->isLeaving());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    EXPECT_TRUE(Active(a.hud->fadeOut));
    AdManager* ads = a.ads;  // lives in the arena: read before the load
    const float t0 = Time::unscaledTime();
    // The banner goes and the interstitial comes at about 0.2 s; the two checks stand on either
    // side of that moment.
    RunTo(t0, 0.15f);
    EXPECT_EQ(ads->interstitialsShown(), 0);
    EXPECT_TRUE(ads->bannerShown());
    RunTo(t0, 0.25f);
    EXPECT_EQ(ads->interstitialsShown(), 1);
    EXPECT_FALSE(ads->bannerShown());
    RunTo(t0, 0.95f);
    EXPECT_EQ(engine->scenes().activeScene().name(), "Arena");
    // Still one: the second tap did not start a second exit with its own interstitial.
    EXPECT_EQ(ads->interstitialsShown(), 1);
    RunTo(t0, 1.05f);
    EXPECT_EQ(engine->scenes().activeScene().name(), "MainMenu");
    EXPECT_EQ(GameManager::Instance(), nullptr);
}

TEST_F(Leaving, RestartReloadsTheArena) {
    // The reference turns false once its object is destroyed. The build index is 2 before and
    // after the restart, so this is what proves that the arena was really reloaded.
    Ref<GameManager> old(a.gm);
    a.gm->RestartScene();
    const float t0 = Time::unscaledTime();
    RunTo(t0, 0.95f);
    EXPECT_TRUE(old);
    RunTo(t0, 1.05f);
    EXPECT_FALSE(old);
    EXPECT_EQ(engine->scenes().activeScene().buildIndex(), 2);
}

TEST_F(Leaving, QuittingMidMatchIsNotAlsoReportedAsAWin) {
    // Changed after the set-up frame but before "GO!", so the new length is the one the clock
    // picks up.
    a.gm->modeGameTime = 1.f;  // the clock takes the length at GO!
    PlayToGo(a);
    RunToSinceGo(2.2f);  // ticks at 1 s and 2 s: time is up, the win is due at 3 s
    ASSERT_TRUE(a.gm->runOutOfTime);
    a.gm->PauseGame();
    a.gm->LoadMainMenu();  // the pause view's exit
    // Stops between the win due at 3 s and the scene load about one second after the exit at 2.2
    // s. The controller therefore still exists and can be asked whether the match ended.
    RunToSinceGo(3.1f);
    EXPECT_EQ(CountEvents("ZKT_ARENA_WIN"), 0);
    EXPECT_FALSE(a.gm->matchEnded());
}

// --- missing pieces ------------------------------------------------------------------------------

TEST_F(MatchFlow, AnArenaWithoutTheMenuManagersStillPlaysThrough) {
    ArenaOptions bare;
    // Leaves out five parts of the arena and makes no menu managers either, so each call below has
    // to cope with absent references.
    bare.hud = bare.minimap = bare.refs = bare.ads = bare.rig = false;
    Arena a = BuildArena(bare);
    engine->RunFrames(1);
    EXPECT_GE(log.Errors("no PlayerListManager"), 1);
    EXPECT_EQ(a.gm->activeGameplayModeManager.get(), a.Mode(GameMode::Derby)) << "Derby by default";
    EXPECT_FLOAT_EQ(a.gm->activeCashMultiplier, 1.f);
    a.gm->GiveCashToPlayer(10);
    // The multiplier stays at 1 without a profile, so 10 earns a bonus of 10.
    EXPECT_EQ(a.gm->currentSessionCash, 20);
    a.gm->ChangeCamera();
    a.gm->StartSemaphore();
    // Starts the match at once, without waiting for the countdown begun on the line before.
    a.gm->StartGame();
    EXPECT_TRUE(a.gm->inGame);
    a.gm->EndGame(false);
    // Runs past the loss result at 4 s, where the payout is tried; without a profile it is logged
    // once and the match goes on.
    engine->RunFor(4.1f);
    EXPECT_EQ(log.Errors("cannot be paid"), 1);
    a.gm->LoadMainMenu();
    engine->RunFor(1.1f);  // index 1 is not in this run's build list: logged, nothing breaks
}

TEST_F(MatchFlow, PlayerListWithoutProfileOwnerDoesNotCountOrCrash) {
    // The player list exists but has no profile, a different case from the test above, where the
    // list itself is absent.
    MakeMenuManagers(GameMode::Derby, /*withProfile=*/false);
    Arena a = BuildArena();
    engine->RunFrames(1);
    EXPECT_EQ(log.Errors("this match is not counted"), 1);
    // An uncounted match has no session row to look up, so the factor keeps its default of 1.
    EXPECT_FLOAT_EQ(a.gm->activeCashMultiplier, 1.f);
}

}  // namespace
}  // namespace cy::matchtest
