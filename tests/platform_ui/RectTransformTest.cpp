/*
 * Checks where anchored rectangles end up for a given window, canvas scaling and set of layout
 * fields. WorldRect gives canvas units and ScreenRect gives pixels, and the two differ by the
 * canvas's ScaleFactor. Many tests change a field or the window and read the rectangle straight
 * away, without running a frame. Influence runs both ways: the fields place the Transform, and
 * moving the Transform rewrites anchoredPosition. The last tests cover copies and widget trees
 * built from JSON, including one with a bad value.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/core/Content.h"

using namespace cy;
using cytest::ExpectRectNear;

namespace {

struct Layout : cytest::UiFixture {};

struct WindowCase {
    int width, height;
};

// A HUD made for 1920x1080 that scales by width: on every window the canvas is 1920 units
// wide, and corner-anchored widgets keep their distance to their corner.
TEST_F(Layout, AnchorsAndSizesFollowTheWindow) {
    for (const WindowCase w : {WindowCase{1920, 1080}, WindowCase{1280, 720}, WindowCase{800, 600}}) {
        SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height));
        Screen::SetSize(w.width, w.height);
        Canvas* canvas = MakeCanvas("Hud");
        // Matching by width makes the scale depend on the width alone. At 800x600 it is 800 /
        // 1920, about 0.417, and the canvas is 600 / 0.417 = 1440 units high.
        const float s = w.width / 1920.f;
        const float canvasHeight = w.height / s;
        EXPECT_NEAR(canvas->ScaleFactor(), s, 1e-5f);

        // Stretched over the canvas with a 10-unit margin.
        RectTransform* panel = MakeRect("Panel", *canvas, {0.f, 0.f}, {0.f, 0.f}, {-20.f, -20.f});
        // MakeRect gives both anchors the same point, so the far one is moved afterwards. With
        // anchors apart, sizeDelta is added to the span between them: 1920 - 20 = 1900 units,
        // which leaves 10 on each side.
        panel->anchorMax = {1.f, 1.f};
        // Pinned to the upper-right corner by its own upper-right corner.
        RectTransform* corner = MakeRect("Pause", *canvas, {1.f, 1.f}, {-10.f, -10.f}, {100.f, 50.f}, {1.f, 1.f});
        // A bottom-centre bar inside the panel, half the panel wide.
        RectTransform* bar = MakeRect("Bar", *panel, {0.25f, 0.f}, {0.f, 30.f}, {0.f, 40.f}, {0.5f, 0.f});
        bar->anchorMax = {0.75f, 0.f};

        ExpectRectNear(panel->WorldRect(), 10.f, 10.f, 1900.f, canvasHeight - 20.f, "panel");
        ExpectRectNear(panel->ScreenRect(), 10.f * s, 10.f * s, w.width - 20.f * s, w.height - 20.f * s, "panel px");
        // The button's right edge is 10 units from the window's edge and it is 100 wide, so its
        // left edge is 110 units in. In height, 10 + 50 gives 60 units down from the top.
        ExpectRectNear(corner->ScreenRect(), w.width - 110.f * s, w.height - 60.f * s, 100.f * s, 50.f * s, "corner");
        EXPECT_NEAR(bar->size().x, 950.f, 1e-3f);
        // The anchors span a quarter to three quarters of the 1900-unit panel, which makes 950.
        // The left edge is the panel's 10 plus 0.25 * 1900 = 475, and the bottom is 10 + 30 = 40.
        ExpectRectNear(bar->WorldRect(), 10.f + 475.f, 40.f, 950.f, 40.f, "bar");
        // Widgets' world positions are screen pixels (what code placing things by position uses).
        EXPECT_NEAR(corner->transform().position().x, w.width - 10.f * s, 1e-3f);
        EXPECT_NEAR(corner->transform().position().y, w.height - 10.f * s, 1e-3f);
        // The canvas is removed along with its widgets, so the next window size starts from an
        // empty scene.
        Destroy(&canvas->gameObject());
        engine.RunFrames(1);
    }
}

TEST_F(Layout, ResizingTheWindowMovesAnchoredWidgetsAtTheNextLayout) {
    Canvas* canvas = MakeCanvas("Hud");
    RectTransform* corner = MakeRect("Cash", *canvas, {1.f, 0.f}, {-60.f, 40.f}, {100.f, 50.f});
    // The pivot is in the middle, so the centre is 60 units from the right edge and the left edge
    // 60 + 50 = 110. The bottom is 40 - 25 = 15.
    ExpectRectNear(corner->WorldRect(), 1920.f - 110.f, 15.f, 100.f, 50.f);
    Screen::SetSize(2560, 1080);  // matched by width the canvas stays 1920 units wide (and gets shorter)
    ExpectRectNear(corner->WorldRect(), 1920.f - 110.f, 15.f, 100.f, 50.f);
    canvas->matchWidthOrHeight = 1.f;  // now by height: 1 unit = 1 px, canvas 2560 wide
    // Only matchWidthOrHeight changed, yet the next read already uses the new scale of 1080 / 1080
    // = 1.
    ExpectRectNear(corner->WorldRect(), 2560.f - 110.f, 15.f, 100.f, 50.f);
}

TEST_F(Layout, ScaleModes) {
    Canvas* canvas = MakeCanvas("Hud");
    Screen::SetSize(1280, 1024);
    canvas->matchWidthOrHeight = 1.f;
    EXPECT_NEAR(canvas->ScaleFactor(), 1024.f / 1080.f, 1e-5f);
    canvas->matchWidthOrHeight = 0.5f;  // geometric mean of the two ratios
    // Here the ratios are about 0.667 by width and 0.948 by height, and the root of their product
    // is about 0.795.
    EXPECT_NEAR(canvas->ScaleFactor(), std::sqrt((1280.f / 1920.f) * (1024.f / 1080.f)), 1e-5f);
    canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    canvas->scaleFactor = 2.f;
    // Two pixels per unit halve the window: 1280 / 2 = 640 and 1024 / 2 = 512.
    EXPECT_NEAR(canvas->CanvasSize().x, 640.f, 1e-4f);
    EXPECT_NEAR(canvas->CanvasSize().y, 512.f, 1e-4f);
    canvas->scaleFactor = 0.f;  // nonsense falls back to one pixel per unit
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 1.f);
    Screen::SetSize(0, 500);  // refused
    // A refused size leaves the earlier width in place.
    EXPECT_EQ(Screen::width(), 1280);
}

TEST_F(Layout, MovingTheTransformIsTakenIntoTheLayout) {
    Canvas* canvas = MakeCanvas("Overlay");
    RectTransform* card = MakeRect("Card", *canvas, {0.5f, 0.5f}, {0.f, 0.f}, {200.f, 80.f});
    // A tween or a copy placed at a position moves the Transform in screen pixels...
    card->transform().SetPosition({300.f, 200.f, 0.f});
    // The position given is that of the pivot, which is the card's middle, so the lower-left
    // corner is at 300 - 100 and 200 - 40.
    ExpectRectNear(card->ScreenRect(), 200.f, 160.f, 200.f, 80.f);
    // The anchor is the canvas centre at (960, 540), and anchoredPosition is the distance from it:
    // -660 across and -340 up.
    EXPECT_NEAR(card->anchoredPosition.x, 300.f - 960.f, 1e-3f) << "...and the layout keeps that place";
    EXPECT_NEAR(card->anchoredPosition.y, 200.f - 540.f, 1e-3f);
    // Changing the layout fields afterwards moves it again.
    card->anchoredPosition = {0.f, 0.f};
    ExpectRectNear(card->ScreenRect(), 860.f, 500.f, 200.f, 80.f);
    // Scaling the Transform scales the rectangle about its pivot.
    card->transform().SetLocalScale({1.25f, 1.25f, 1.f});
    // Growing by 1.25 gives 250 by 100 around an unmoved centre, so each edge moves out by the
    // same amount on opposite sides.
    ExpectRectNear(card->ScreenRect(), 960.f - 125.f, 540.f - 50.f, 250.f, 100.f);
}

TEST_F(Layout, ACopyMadeAtAPositionStaysThere) {
    Canvas* canvas = MakeCanvas("Overlay");
    RectTransform* proto = MakeRect("Card", *canvas, {0.5f, 0.5f}, {0.f, 0.f}, {200.f, 80.f});
    // The position is in screen pixels and applies to the pivot, as with SetPosition. The rotation
    // is the identity, since glm::quat takes w first.
    GameObject* copy = Instantiate(proto->gameObject(), {400.f, 300.f, 0.f}, glm::quat(1, 0, 0, 0), &canvas->transform());
    ASSERT_NE(copy, nullptr);
    auto* rt = copy->GetComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    ExpectRectNear(rt->ScreenRect(), 300.f, 260.f, 200.f, 80.f);
    // A copy under another parent without a position keeps its layout there.
    RectTransform* holder = MakeRect("Holder", *canvas, {0.f, 0.f}, {100.f, 100.f}, {200.f, 200.f});
    GameObject* second = Instantiate(proto->gameObject(), &holder->transform());
    // The holder spans 0 to 200 both ways, so the card's centred anchor lands at (100, 100). Half
    // of its 200 by 80 size is then taken off, which gives (0, 60).
    ExpectRectNear(second->GetComponent<RectTransform>()->WorldRect(), 100.f - 100.f, 100.f - 40.f, 200.f, 80.f);
}

TEST_F(Layout, WidgetsFromContentKeepTheirFieldsInCopies) {
    // Several values need more than plain copying: 12.5 on a whole-number slider, a fill of 3, and
    // a colour with its own alpha. fillRect and group refer to other objects by their path under
    // the root, so they can be resolved only against the built tree.
    const Json hud = Json::parse(R"({
      "name": "Hud",
      "components": [ { "type": "Canvas", "sortingOrder": 3, "matchWidthOrHeight": 1 } ],
      "children": [
        { "name": "Health", "components": [
            { "type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
              "anchoredPosition": [20, -20], "sizeDelta": [400, 30] },
            { "type": "Slider", "minValue": 0, "maxValue": 50, "wholeNumbers": true, "value": 12.5,
              "fillRect": "Health/Fill", "direction": "LeftToRight" } ],
          "children": [
            { "name": "Fill", "components": [ { "type": "RectTransform", "sizeDelta": [0, 0] },
                { "type": "Image", "sprite": "greenBar", "imageType": "Filled", "fillAmount": 3,
                  "color": "#FF000080", "fillMethod": "Horizontal" } ] } ] },
        { "name": "Label", "components": [ { "type": "Text", "text": "GO!", "fontSize": 48,
            "alignment": "MiddleCenter", "raycastTarget": false } ] },
        { "name": "Modes", "components": [ { "type": "ToggleGroup", "allowSwitchOff": false } ],
          "children": [
            { "name": "A", "components": [ { "type": "Toggle", "group": "Modes", "isOn": true } ] },
            { "name": "B", "components": [ { "type": "Toggle", "group": "Modes" } ] } ] },
        { "name": "Pause", "components": [ { "type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": false },
            { "type": "Button", "interactable": false } ] } ] })");
    std::string error;
    GameObject* built = BuildObject(hud, "inline", nullptr, &error);
    ASSERT_NE(built, nullptr) << error;
    // The copy is made before the loop body first runs, so it starts from the untouched original.
    // The toggle switched on in the first round does not reach it.
    for (GameObject* root : {built, Instantiate(*built)}) {
        SCOPED_TRACE(root->name);
        EXPECT_EQ(root->GetComponent<Canvas>()->sortingOrder, 3);
        auto* slider = root->transform().Find("Health")->gameObject().GetComponent<Slider>();
        EXPECT_FLOAT_EQ(slider->maxValue(), 50.f);
        EXPECT_FLOAT_EQ(slider->value(), 12.f) << "whole numbers round halves to even";
        ASSERT_TRUE(slider->fillRect);
        // Comparing against the child found under this same root matters for the copy: its
        // fillRect must point to its own Fill and not to the original's.
        EXPECT_EQ(&slider->fillRect->gameObject(), &root->transform().Find("Health/Fill")->gameObject());
        EXPECT_FLOAT_EQ(slider->fillRect->anchorMax.x, 12.f / 50.f) << "the fill shows the value";
        auto* fill = root->transform().Find("Health/Fill")->gameObject().GetComponent<Image>();
        EXPECT_EQ(fill->sprite, "greenBar");
        EXPECT_EQ(fill->type, ImageType::Filled);
        EXPECT_FLOAT_EQ(fill->fillAmount(), 1.f) << "clamped";
        // The last two hex digits are the alpha: 80 in hex is 128, so 128 / 255.
        EXPECT_NEAR(fill->color.a, 128.f / 255.f, 1e-4f);
        // Matched by height, the scale is 1 at the fixture's window. The upper-left corner sits 20
        // units below the top, so the bottom is 1080 - 20 - 30 = 1030.
        ExpectRectNear(slider->rectTransform()->WorldRect(), 20.f, 1080.f - 50.f, 400.f, 30.f);
        auto* label = root->transform().Find("Label")->gameObject().GetComponent<Text>();
        EXPECT_EQ(label->text, "GO!");
        EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
        EXPECT_FALSE(label->raycastTarget);
        EXPECT_NE(label->GetComponent<RectTransform>(), nullptr) << "a graphic brings its rectangle";
        auto* a = root->transform().Find("Modes/A")->gameObject().GetComponent<Toggle>();
        auto* b = root->transform().Find("Modes/B")->gameObject().GetComponent<Toggle>();
        EXPECT_TRUE(a->isOn());
        // As with the fill, the group must be the one in the same tree, or the copy's toggles
        // would join the original's group.
        EXPECT_EQ(a->group.get(), root->transform().Find("Modes")->gameObject().GetComponent<ToggleGroup>());
        b->SetIsOn(true);
        EXPECT_FALSE(a->isOn()) << "the group joined from content works";
        auto* pause = root->transform().Find("Pause")->gameObject().GetComponent<CanvasGroup>();
        EXPECT_FLOAT_EQ(pause->alpha, 0.5f);
        EXPECT_FALSE(pause->blocksRaycasts);
        EXPECT_FALSE(pause->GetComponent<Button>()->interactable);
    }
}

TEST_F(Layout, BadWidgetContentNamesTheField) {
    const Json bad = Json::parse(R"({ "name": "Hud", "components": [ { "type": "Image", "imageType": "Stretchy" } ] })");
    std::string error;
    testing::internal::CaptureStderr();
    // One bad value makes the whole build return null, not an object with that component left out.
    EXPECT_EQ(BuildObject(bad, "inline", nullptr, &error), nullptr);
    // The capture keeps the expected complaint out of the test output, and this call ends it. The
    // check itself uses the error string.
    testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("Stretchy"), std::string::npos) << error;
}

}  // namespace
