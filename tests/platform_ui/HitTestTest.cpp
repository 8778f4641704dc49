#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/ui/UiRaycaster.h"

using namespace cy;

namespace {

struct HitTest : cytest::UiFixture {};

TEST_F(HitTest, TheTopMostCanvasGetsTheTapWhateverTheCreationOrder) {
    Canvas* overlay = MakeCanvas("Overlay", 10);
    Canvas* hud = MakeCanvas("Hud", 0);
    Button* under = MakeButton("Under", *hud, {500.f, 500.f});
    Button* over = MakeButton("Over", *overlay, {520.f, 500.f});
    EXPECT_EQ(UiHitTest({510.f, 500.f}), over);
    EXPECT_EQ(UiHitTest({455.f, 500.f}), under) << "only the lower one covers this point";
    EXPECT_EQ(UiHitTest({10.f, 10.f}), nullptr);
    overlay->sortingOrder = -1;
    EXPECT_EQ(UiHitTest({510.f, 500.f}), under);
    // Equal order: the canvas switched on last lies on top.
    overlay->sortingOrder = 0;
    EXPECT_EQ(UiHitTest({510.f, 500.f}), under);
    overlay->gameObject().SetActive(false);
    EXPECT_EQ(UiHitTest({510.f, 500.f}), under);
    overlay->gameObject().SetActive(true);
    EXPECT_EQ(UiHitTest({510.f, 500.f}), over);
    overlay->SetEnabled(false);
    EXPECT_EQ(UiHitTest({510.f, 500.f}), under);
}

TEST_F(HitTest, GroupsAndGraphicsDecideWhatCatchesATap) {
    Canvas* hud = MakeCanvas("Hud");
    Button* button = MakeButton("Pause", *hud, {500.f, 500.f}, {200.f, 100.f});
    // A label on the button hands its taps to the button.
    RectTransform* labelRect = MakeRect("Label", *button, {0.5f, 0.5f}, {0.f, 0.f}, {150.f, 40.f});
    labelRect->gameObject().AddComponent<Text>()->text = "PAUSE";
    EXPECT_EQ(UiHitTest({500.f, 500.f}), button);

    // A panel drawn over it shields it, even fully transparent.
    RectTransform* panelRect = MakeRect("Panel", *hud, {0.f, 0.f}, {960.f, 540.f}, {1920.f, 1080.f});
    auto* panel = panelRect->gameObject().AddComponent<Image>();
    panel->color.a = 0.f;
    UiHit hit = UiRaycast({500.f, 500.f});
    EXPECT_EQ(hit.graphic, panel);
    EXPECT_EQ(hit.selectable, nullptr);
    panel->raycastTarget = false;
    EXPECT_EQ(UiHitTest({500.f, 500.f}), button);
    panel->raycastTarget = true;
    panelRect->gameObject().AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(UiHitTest({500.f, 500.f}), button) << "a tap-through group lets it fall to the button";

    // A locked group still catches the tap, and the button then ignores it.
    auto* lock = button->gameObject().AddComponent<CanvasGroup>();
    lock->interactable = false;
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    EXPECT_EQ(UiTap({500.f, 500.f}), button);
    EXPECT_EQ(clicks, 0);
    lock->interactable = true;
    EXPECT_EQ(UiTap({500.f, 500.f}), button);
    EXPECT_EQ(clicks, 1);
}

TEST_F(HitTest, RotatedAndScaledWidgetsAreHitWhereTheyAreDrawn) {
    Screen::SetSize(960, 540);  // half the reference: every unit is half a pixel
    Canvas* hud = MakeCanvas("Hud");
    Button* wheel = MakeButton("Wheel", *hud, {1000.f, 500.f}, {400.f, 40.f});  // centre at (500, 250) px
    EXPECT_EQ(UiHitTest({590.f, 250.f}), wheel);
    EXPECT_EQ(UiHitTest({500.f, 290.f}), nullptr);
    wheel->transform().SetLocalEulerAngles({0.f, 0.f, 90.f});  // now tall and thin
    EXPECT_EQ(UiHitTest({590.f, 250.f}), nullptr);
    EXPECT_EQ(UiHitTest({500.f, 340.f}), wheel);
    wheel->transform().SetLocalScale({1.f, 0.5f, 1.f});  // the 40-unit side shrinks to 10 px
    EXPECT_EQ(UiHitTest({508.f, 250.f}), nullptr);
    EXPECT_EQ(UiHitTest({504.f, 250.f}), wheel);
}

}  // namespace
