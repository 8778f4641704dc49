// Pause and resume, and every way out of the arena: who pays the match cash, and how often.

#include "HudTestSupport.h"

namespace cy::hudtest {
namespace {

// Plays a match up to the point of leaving, takes one of the exits and compares the profile's cash
// balance and the number of cash events before and after. Play brings the arena into a running
// match, and the fixture records analytics events through a subscription. Leaving loads another
// scene about a second after the tap, and that load destroys the arena's objects. Balances are
// therefore read before the load, and afterwards only the recorded events and global state are
// looked at.
constexpr float kFrame = 1.f / 30.f;

class HudPause : public HudTest {
protected:
    std::vector<std::string> events;  // analytics design events, in order
    // Handle returned by Subscribe, needed to unsubscribe in TearDown.
    int analyticsSub = 0;

    void SetUp() override {
        HudTest::SetUp();
        analyticsSub = Analytics::Get().Subscribe(
            [this](const std::string& name, std::optional<float>) { events.push_back(name); });
        // The arena is build index 2, so restarting and leaving load real (empty) scenes.
        engine->scenes().SetBuildList({{"Boot", ""}, {"MainMenu", ""}, {"Arena", ""}});
        // Has to come before the arena is built, so that the arena's objects belong to this scene
        // and disappear when the next one loads.
        engine->scenes().LoadSceneNow(2);
    }
    void TearDown() override {
        // The subscriber captures this fixture, so it must be removed before the fixture is
        // destroyed.
        Analytics::Get().Unsubscribe(analyticsSub);
        HudTest::TearDown();
    }
    // Matches on the prefix alone, so events count whatever follows it in the name.
    int CashEvents() const {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [](const std::string& e) {
            return e.starts_with("ZKT_ARENA_CASH_");
        }));
    }

    /// Taps the arrows and runs past "GO!"; then earns `cash` before the bonus.
    Arena Play(int cash = 0) {
        // The match starts about three seconds after the tap, so 3.1 s of game time lands just
        // inside it. The credited cash can differ from the amount asked for because of the bonus,
        // which is why tests read currentSessionCash back.
        Arena a = StartArena();
        EXPECT_TRUE(a.hud->playArrowsButton->Tap());
        RunToGame(Time::time(), 3.1f);
        EXPECT_TRUE(a.gm->inGame);
        if (cash > 0) a.gm->GiveCashToPlayer(cash);
        return a;
    }
};

TEST_F(HudPause, ThePauseButtonsComeBackAfterOneRealSecond) {
    Arena a = Play();
    // At a time scale of 0.001 a real second is only a thousandth of a game second, so the waits
    // in this test go by unscaled time.
    const float r0 = Time::unscaledTime();
    ASSERT_TRUE(a.hud->pauseButton->Tap());
    EXPECT_TRUE(Shown(a.hud->pauseView));
    EXPECT_FALSE(Shown(a.hud->gameplayView));
    EXPECT_TRUE(a.gm->isPaused);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
    EXPECT_TRUE(a.ads->bannerShown()) << "a banner is asked for";
    EXPECT_FALSE(Shown(a.hud->resumeButton));
    EXPECT_FALSE(Shown(a.hud->returnToMainMenuButton));
    // Tap reports false for a button that is not shown, so the pause cannot be ended early.
    EXPECT_FALSE(a.hud->resumeButton->Tap());
    EXPECT_EQ(log.Count("PauseButton clicked"), 1);

    RunToReal(r0, 0.9f);
    EXPECT_FALSE(Shown(a.hud->resumeButton)) << "not before a real second";
    EXPECT_NEAR(a.hud->pauseView->GetComponent<CanvasGroup>()->alpha, 1.f, 1e-4f) << "the view faded in on real time";
    RunToReal(r0, 1.f + kFrame);
    EXPECT_TRUE(Shown(a.hud->resumeButton));
    EXPECT_TRUE(Shown(a.hud->returnToMainMenuButton));
    EXPECT_NEAR(a.minimap->minimapCG->alpha, 0.f, 1e-4f) << "the map faded out";

    const float r1 = Time::unscaledTime();
    ASSERT_TRUE(a.hud->resumeButton->Tap());
    EXPECT_EQ(log.Count("OnResumeButtonClicked"), 1);
    EXPECT_TRUE(Shown(a.hud->gameplayView));
    EXPECT_FALSE(Shown(a.hud->pauseView));
    EXPECT_FALSE(a.gm->isPaused);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    EXPECT_FALSE(a.ads->bannerShown()) << "the banner goes with the pause";
    // The map needs time to fade back in, unlike the views, which switch within the tap itself.
    RunToReal(r1, 1.f + kFrame);
    EXPECT_NEAR(a.minimap->minimapCG->alpha, 1.f, 1e-4f);
}

TEST_F(HudPause, LeavingThroughThePauseViewPaysTheMatchCashOnce) {
    Arena a = Play(100);
    const int cash = a.gm->currentSessionCash;
    ASSERT_GT(cash, 0);
    const int before = profile->playerProfile.cashBalance;

    ASSERT_TRUE(a.hud->pauseButton->Tap());
    RunToReal(Time::unscaledTime(), 1.f + kFrame);
    ASSERT_TRUE(a.hud->returnToMainMenuButton->Tap());
    // The cash is paid inside the tap; no frame has run since.
    EXPECT_EQ(profile->playerProfile.cashBalance, before + cash);
    EXPECT_TRUE(a.gm->isLeaving());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    // The second tap still reaches its handler, as the log count of 2 below confirms, but must
    // neither pay nor send another event.
    EXPECT_TRUE(a.hud->returnToMainMenuButton->Tap()) << "still there while the screen fades";
    EXPECT_EQ(profile->playerProfile.cashBalance, before + cash) << "a second tap pays nothing";
    EXPECT_EQ(CashEvents(), 1);
    EXPECT_EQ(log.Count("OnReturnToMainMenuClicked"), 2);

    // The menu loads a second later; nothing is paid on the way. (Checked before the load:
    // the profile owner and the HUD go with the arena's scene.)
    engine->RunFor(0.9f);
    EXPECT_EQ(profile->playerProfile.cashBalance, before + cash);
    EXPECT_FALSE(Shown(a.hud->gameWonView)) << "no result view on this way out";
    // Together with the 0.9 s before, this passes the one-second mark at which the menu, build
    // index 1, is loaded. From here the pointers in the arena are stale and must not be used.
    engine->RunFor(0.3f);
    EXPECT_EQ(engine->scenes().activeScene().buildIndex(), 1);
    EXPECT_EQ(GameManager::Instance(), nullptr);
    EXPECT_EQ(CashEvents(), 1);
}

TEST_F(HudPause, ATestDriveLeavesThroughThePauseViewWithoutPaying) {
    Arena a = Play();
    a.gm->isTestDrive = true;
    a.gm->currentSessionCash = 300;  // cannot happen in a test drive; proves nothing is paid
    const int before = profile->playerProfile.cashBalance;
    // Calls the handler directly, so the test needs neither the pause view nor the one-second wait
    // for its buttons.
    a.hud->OnReturnToMainMenuClicked();
    EXPECT_EQ(profile->playerProfile.cashBalance, before);
    EXPECT_EQ(CashEvents(), 0);
    EXPECT_TRUE(a.gm->isLeaving());
}

struct ResultCase {
    bool won;
    bool restart;  // the restart button, else the main-menu one
};

// Adds a test parameter to the pause fixture, so these cases share its scenes, event recording and
// Play.
class HudResultButtons : public HudPause, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(HudResultButtons, PayNothingMore) {
    const ResultCase c = GetParam();
    Arena a = Play(250);
    const int cash = a.gm->currentSessionCash;
    const int before = profile->playerProfile.cashBalance;
    a.gm->EndGame(c.won);
    // A win takes about three seconds longer than a loss to reach its usable buttons. The result
    // view has already paid by then, won or lost, so the balance is checked before a button is
    // tapped.
    engine->RunFor(c.won ? 8.2f : 5.2f);  // the cut-scene, the result and its button delay
    const Ref<GameObject>& view = c.won ? a.hud->gameWonView : a.hud->gameLostView;
    ASSERT_TRUE(Shown(view));
    EXPECT_EQ(profile->playerProfile.cashBalance, before + cash) << "the result view paid";
    EXPECT_EQ(CashEvents(), 1);

    // The button must come from the view that is showing, since Tap fails on a hidden one.
    Button* button = c.won ? (c.restart ? a.hud->restartGameWonButton.get() : a.hud->returnToMainMenuGameWonButton.get())
                           : (c.restart ? a.hud->restartGameLostButton.get() : a.hud->returnToMainMenuGameLostButton.get());
    ASSERT_TRUE(button->Tap());
    EXPECT_TRUE(a.gm->isLeaving());
    engine->RunFor(0.9f);  // up to the load, which takes the profile owner with the arena
    EXPECT_EQ(profile->playerProfile.cashBalance, before + cash);
    engine->RunFor(0.3f);
    // Still one event after the load, so neither restarting nor going to the menu pays a second
    // time.
    EXPECT_EQ(CashEvents(), 1);
    EXPECT_EQ(GameManager::Instance(), nullptr) << "a scene was loaded";
}

// Runs the four combinations of outcome and button. The lambda names them, for example WonMainMenu
// for {true, false}; GoogleTest requires these names to be unique.
INSTANTIATE_TEST_SUITE_P(AllFour, HudResultButtons,
                         ::testing::Values(ResultCase{true, false}, ResultCase{true, true}, ResultCase{false, false},
                                           ResultCase{false, true}),
                         [](const ::testing::TestParamInfo<ResultCase>& info) {
                             return std::string(info.param.won ? "Won" : "Lost") +
                                    (info.param.restart ? "Restart" : "MainMenu");
                         });

TEST_F(HudPause, ResetAndCameraButtonsReachTheMatch) {
    Arena a = Play();
    ASSERT_TRUE(a.hud->resetButton->Tap());
    // HudTestMode only counts its resets, so this shows that the tap travelled from the HUD to the
    // mode manager exactly once.
    EXPECT_EQ(a.mode->resets, 1);
    EXPECT_EQ(log.Count("ResetButton clicked"), 1);
    const int before = a.gm->currentCameraSetting;
    ASSERT_TRUE(a.hud->changeCameraButton->Tap());
    // The text must match the logged message letter for letter, spelling included.
    EXPECT_EQ(log.Count("ChageCameraButton clicked"), 1);
    // Compared with the earlier value, not a fixed number, so the starting setting does not
    // matter.
    EXPECT_NE(a.gm->currentCameraSetting, before);
}

}  // namespace
}  // namespace cy::hudtest
