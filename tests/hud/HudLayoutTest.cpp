// The HUD's own content: pictures drawn in the shape they were made for, captions clear of
// their icons, no label repeating what a picture already shows, and every translated label
// present in each language's term table.

#include "HudTestSupport.h"

#include <fstream>

#include "platform/ui/LocalizedText.h"
#include "platform/ui/Screen.h"

namespace cy::hudtest {
namespace {

// Loads the HUD template at a fixed screen size and measures what it contains: sprite shapes,
// overlaps between icons and captions, stray text and translation terms. Find turns a path into an
// object and records a failure when the path is missing, and RectOf turns the object into a screen
// rectangle, empty for null, so one missing piece does not stop the other checks. The last test
// builds the whole arena instead, because it needs a live gameplay view and a language switch.
UiRect RectOf(GameObject* o) {
    auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    return rt ? rt->ScreenRect() : UiRect{};
}

// The comparisons are strict, so rectangles that only share an edge do not overlap: with a
// spanning 0 to 10 and b starting at 10, the test 10 < 10 fails.
bool Overlap(const UiRect& a, const UiRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A missing path is a non-fatal failure and yields null, so callers have to check the result
// before using it; root itself must not be null.
GameObject* Find(GameObject* root, const char* path) {
    Transform* t = root->transform().Find(path);
    EXPECT_NE(t, nullptr) << "the HUD has no " << path;
    return t ? &t->gameObject() : nullptr;
}

class HudLayout : public HudTest {
protected:
    // The base set-up comes first because it creates the engine. A fatal failure here makes
    // GoogleTest skip the test body, so the tests can use hud without checking it.
    void SetUp() override {
        HudTest::SetUp();
        Screen::SetSize(1280, 720);
        hud = LoadTemplate("Hud/Hud");
        ASSERT_NE(hud, nullptr);
    }
    void TearDown() override {
        ClearTemplateCache();
        HudTest::TearDown();
    }
    GameObject* hud = nullptr;
};

TEST_F(HudLayout, RoundPicturesSitInSquareRectangles) {
    std::vector<Image*> images;
    hud->GetComponentsInChildren<Image>(images, true);
    int round = 0;
    for (Image* img : images) {
        if (img->sprite != "RoundButton") continue;
        ++round;
        const UiRect r = RectOf(&img->gameObject());
        EXPECT_NEAR(r.width, r.height, 0.5f) << img->gameObject().name << " would be drawn as an ellipse";
    }
    // Without this, the test would pass with nothing checked if no picture used the sprite any
    // more.
    EXPECT_GT(round, 0);
}

TEST_F(HudLayout, StartScreenIconsKeepClearOfTheirCaptions) {
    for (const char* button : {"StartingView/PlaySteeringWheelButton", "StartingView/PlayArrowsButton"}) {
        GameObject* b = Find(hud, button);
        if (!b) continue;
        const UiRect icon = RectOf(Find(b, "Icon"));
        const UiRect caption = RectOf(Find(b, "Label"));
        EXPECT_FALSE(Overlap(icon, caption)) << button;
        const UiRect whole = RectOf(b);
        // The rectangles are axis-aligned, so two opposite corners inside mean the whole icon is
        // inside.
        EXPECT_TRUE(whole.Contains(icon.min()) && whole.Contains(icon.max())) << button << ": the icon stays on the button";
    }
}

TEST_F(HudLayout, TheArrowPicturesCarryNoTextLabel) {
    for (const char* arrow : {"GameplayView/ArrowLeftButton", "GameplayView/ArrowRightButton"}) {
        GameObject* b = Find(hud, arrow);
        if (!b) continue;
        std::vector<Text*> texts;
        b->GetComponentsInChildren<Text>(texts, true);
        EXPECT_TRUE(texts.empty()) << arrow;
    }
}

TEST_F(HudLayout, EveryTranslatedLabelIsInEachTermTable) {
    std::vector<LocalizedText*> labels;
    hud->GetComponentsInChildren<LocalizedText>(labels, true);
    ASSERT_FALSE(labels.empty());
    for (const char* language : {"English", "German"}) {
        const std::string path = ContentRoot() + "/terms/" + language + ".json";
        std::ifstream in(path);
        // Parsing with exceptions off turns a missing or malformed file into a discarded value,
        // which the next check reports together with its path.
        const Json table = Json::parse(in, nullptr, false);
        ASSERT_TRUE(table.is_object()) << path;
        for (const LocalizedText* l : labels)
            EXPECT_TRUE(table.contains(l->term)) << language << " lacks '" << l->term << "' (" << l->gameObject().name << ")";
    }
}

using HudPedals = HudTest;

TEST_F(HudPedals, ThePedalsSpeakThePlayersLanguage) {
    Arena a = StartArena();
    GameObject* gas = Find(&a.hud->gameObject(), "GameplayView/GasPedal/Label");
    GameObject* brake = Find(&a.hud->gameObject(), "GameplayView/BrakePedal/Label");
    ASSERT_TRUE(gas && brake);
    ASSERT_TRUE(a.hud->playArrowsButton->Tap());  // the gameplay view comes on
    engine->RunFrames(1);
    // The switch comes after the labels are on screen, so it checks that visible text changes too.
    // The base TearDown puts English back for the next test.
    ASSERT_TRUE(Localization::Get().SetLanguage("German"));
    engine->RunFrames(1);
    EXPECT_EQ(gas->GetComponent<Text>()->text, "GAS");
    EXPECT_EQ(brake->GetComponent<Text>()->text, "BREMSE");
}

}  // namespace
}  // namespace cy::hudtest
