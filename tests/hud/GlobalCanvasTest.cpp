// The run-long overlay and its notification cards.

#include "HudTestSupport.h"

#include "hud/GlobalCanvas.h"
#include "hud/NotificationTPL.h"
#include "platform/tween/Tweens.h"

namespace cy::hudtest {
namespace {

// Exercises the overlay that shows notification cards, from a single card's life to replacement,
// outside cancellation, translation and scene loads. The fixture builds the overlay from its
// template at 30 frames per second, and RunChecked advances unscaled time while holding to the
// rule of one live card at a time. Tests send requests through Notification or TestNotif and
// inspect the result through Cards. Times are measured from a mark taken before the first request.
constexpr float kFrame = 1.f / 30.f;

class Overlay : public HudTest {
protected:
    GlobalCanvas* overlay = nullptr;

    void SetUp() override {
        HudTest::SetUp();
        Application::SetTargetFrameRate(30);
        // Two entries are needed because the scene-load test loads index 1.
        engine->scenes().SetBuildList({{"Menu", ""}, {"Arena", ""}});
        overlay = Build(R"({"name": "GlobalCanvas", "template": "Hud/GlobalCanvas"})")->GetComponent<GlobalCanvas>();
        ASSERT_NE(overlay, nullptr);
        engine->RunFrames(1);
    }

    /// The cards on screen (not on their way to destruction).
    std::vector<NotificationTPL*> Cards() const {
        std::vector<NotificationTPL*> all, live;
        overlay->gameObject().GetComponentsInChildren(all, true);
        // A card marked for destruction can still be found among the children; counting it beside
        // its replacement would break the one-card rule.
        for (NotificationTPL* c : all)
            if (!c->gameObject().isDestroying()) live.push_back(c);
        return live;
    }
    static std::string Top(const NotificationTPL* c) { return c->topText->text; }
    static std::string Bottom(const NotificationTPL* c) { return c->bottomText->text; }

    /// Runs real time to `mark` + `seconds`, failing if two cards are ever on screen.
    void RunChecked(float mark, float seconds) {
        // The end is absolute from `mark`, so calls with the same mark do not add up: 0.2 and then
        // 0.45 runs only 0.25 s more. The small margin avoids an extra frame when summed frame
        // times land just short.
        while (Time::unscaledTime() < mark + seconds - 1e-4f) {
            engine->RunFrames(1);
            // A fatal failure leaves only this method; the calling test carries on.
            ASSERT_LE(Cards().size(), 1u) << "at " << Time::unscaledTime() - mark;
        }
    }
};

TEST_F(Overlay, ACardSlidesInRestsFadesAndGoes) {
    const glm::vec3 start = overlay->startPos->transform().position();
    const glm::vec3 end = overlay->endPos->transform().position();
    // If both places were equal, the slide check below would prove nothing.
    ASSERT_NE(start, end);
    const float r0 = Time::unscaledTime();
    overlay->TestNotif();
    auto cards = Cards();
    ASSERT_EQ(cards.size(), 1u) << "at once when nothing is on screen";
    NotificationTPL* card = cards[0];
    // The Ref turns false once the card is destroyed, so the last check uses it instead of the raw
    // pointer.
    const Ref<NotificationTPL> cardRef(card);
    EXPECT_EQ(Top(card), "NEW ACHIEVEMENT");
    EXPECT_EQ(Bottom(card), "UNLOCKED!");
    // No frame has run since the request, so the card is still where it started.
    EXPECT_EQ(card->transform().position(), start);
    EXPECT_EQ(overlay->currentNotification.get(), &card->gameObject());

    RunChecked(r0, 0.5f + kFrame);
    EXPECT_NEAR(glm::distance(card->transform().position(), end), 0.f, 1e-3f);
    RunChecked(r0, 1.45f);
    EXPECT_EQ(card->GetComponent<CanvasGroup>()->alpha, 1.f) << "resting";
    RunChecked(r0, 2.f);
    EXPECT_LT(card->GetComponent<CanvasGroup>()->alpha, 1.f) << "fading";
    // Three spare frames, up to 2.6 s, leave time for the destruction to be carried out.
    RunChecked(r0, 2.5f + 3 * kFrame);
    EXPECT_FALSE(cardRef) << "gone after 2.5 s";
    EXPECT_TRUE(Cards().empty());
}

TEST_F(Overlay, TwoInQuickSuccessionShowOneCardAtATime) {
    const float r0 = Time::unscaledTime();
    overlay->Notification("NEW ACHIEVEMENT", "UNLOCKED!");
    RunChecked(r0, 0.2f);
    const Ref<NotificationTPL> first(Cards().at(0));
    overlay->Notification("NEW TARGET!", "TARGET DESTROYED!");
    EXPECT_TRUE(overlay->isReplacing());
    ASSERT_EQ(Cards().size(), 1u) << "the first card fades before the second comes";
    // The replacement fade takes 0.5 s from the request at 0.2 s, so 0.45 s is its middle and
    // alpha must lie strictly between 0 and 1.
    RunChecked(r0, 0.2f + 0.25f);
    const float alpha = first->GetComponent<CanvasGroup>()->alpha;
    EXPECT_GT(alpha, 0.f);
    EXPECT_LT(alpha, 1.f);
    RunChecked(r0, 0.2f + 0.5f + 2 * kFrame);
    auto cards = Cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_NE(cards[0], first.get()) << "the first card is gone";
    EXPECT_EQ(Top(cards[0]), "NEW TARGET!");
    EXPECT_EQ(Bottom(cards[0]), "TARGET DESTROYED!");
    EXPECT_EQ(overlay->currentNotification.get(), &cards[0]->gameObject());
    const Ref<NotificationTPL> second(cards[0]);
    // The second card appears at about 0.7 s and lives 2.5 s, so it must still be there at 3.0 s
    // and be gone by about 3.33 s.
    RunChecked(r0, 0.7f + 2.3f);
    EXPECT_TRUE(second) << "the second card lives its full time";
    RunChecked(r0, 0.7f + 2.5f + 4 * kFrame);
    EXPECT_FALSE(second);
}

TEST_F(Overlay, RequestsWhileACardLeavesOnlyChangeWhatTheNextOneSays) {
    const float r0 = Time::unscaledTime();
    overlay->Notification("NEW ACHIEVEMENT", "UNLOCKED!");
    RunChecked(r0, 0.1f);
    overlay->Notification("NEW TARGET!", "");
    RunChecked(r0, 0.2f);
    overlay->Notification("TARGET DESTROYED!", "REPAIRING");
    // The fade begun at 0.1 s is over by about 0.6 s, so at 1 s the replacement is up, carrying
    // the texts of the latest request.
    RunChecked(r0, 1.f);
    auto cards = Cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(Top(cards[0]), "TARGET DESTROYED!");
    EXPECT_EQ(Bottom(cards[0]), "REPAIRING");
    // That replacement ends at about 3.1 s. A further card queued behind it would still be showing
    // at 4 s.
    RunChecked(r0, 4.f);
    EXPECT_TRUE(Cards().empty());
}

TEST_F(Overlay, ARequestDuringTheLastFadeOfACardStillShows) {
    // The card's own fade ends (and stops every card tween) while the replacement fade runs.
    const float r0 = Time::unscaledTime();
    overlay->Notification("NEW ACHIEVEMENT", "UNLOCKED!");
    // At 2.3 s the card is in its own fade, which ends at 2.5 s, before the replacement fade would
    // finish at 2.8 s.
    RunChecked(r0, 2.3f);
    overlay->Notification("NEW TARGET!", "");
    RunChecked(r0, 2.9f);
    auto cards = Cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(Top(cards[0]), "NEW TARGET!");
}

TEST_F(Overlay, ACardStoppedFromOutsideIsRemoved) {
    overlay->Notification("NEW ACHIEVEMENT", "UNLOCKED!");
    // Five frames are about 0.17 s, so the card is still sliding in when its tweens are killed.
    engine->RunFrames(5);
    Tweens::KillAll();  // what leaving an arena does
    engine->RunFrames(2);
    EXPECT_TRUE(Cards().empty());
    overlay->Notification("NEW TARGET!", "");
    EXPECT_EQ(Cards().size(), 1u) << "and the next one comes at once";
}

TEST_F(Overlay, TheCardSpeaksThePlayersLanguage) {
    Localization::Get().SetLanguage("German");
    // The request still passes the English texts; the card must come up with the German ones
    // without a frame being run.
    overlay->Notification("NEW ACHIEVEMENT", "UNLOCKED!");
    auto cards = Cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(Top(cards[0]), "NEUER ERFOLG");
    EXPECT_EQ(Bottom(cards[0]), "FREIGESCHALTET!");
}

TEST_F(Overlay, SurvivesSceneLoadsAndASecondCopyRemovesItself) {
    EXPECT_EQ(GlobalCanvas::Instance(), overlay);
    EXPECT_EQ(overlay->gameObject().scene(), &engine->scenes().persistentScene());
    overlay->Notification("NEW ACHIEVEMENT", "UNLOCKED!");
    engine->scenes().LoadSceneNow(1);
    const Ref<GlobalCanvas> kept(overlay);
    ASSERT_TRUE(kept);
    EXPECT_EQ(Cards().size(), 1u) << "the card on screen goes on across the load";

    GameObject* again = Build(R"({"name": "GlobalCanvas", "template": "Hud/GlobalCanvas"})");
    const Ref<GameObject> againRef(again);
    EXPECT_EQ(GlobalCanvas::Instance(), overlay);
    // The extra copy is only gone after a frame, yet Instance() must name the first overlay both
    // before and after it.
    engine->RunFrames(1);
    EXPECT_FALSE(againRef) << "the second overlay removed itself";
    EXPECT_EQ(GlobalCanvas::Instance(), overlay);
}

}  // namespace
}  // namespace cy::hudtest
