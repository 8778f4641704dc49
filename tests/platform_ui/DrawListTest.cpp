/*
 * Builds small canvases, collects them into a flat list of draw items and checks the order, the
 * filtering, the values carried and the cost of collecting. The item list belongs to the fixture
 * and is refilled by each collection, so references into it hold only until the next one. Most
 * checks compare names, which works because an image's object name is also its sprite. The last
 * test relies on the replaced operator new to prove that refilling a list of steady size allocates
 * nothing.
 */
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "UiFixture.h"
#include "platform/ui/UiDrawList.h"

using namespace cy;

namespace {

struct DrawList : cytest::UiFixture {
    std::vector<UiDrawItem> items;
    // Labels are named by their text and images by their sprite. The names are views that own no
    // characters, so compare them before the items or widgets change.
    std::vector<std::string_view> Collect() {
        CollectUiDrawList(items);
        std::vector<std::string_view> names;
        for (const auto& i : items) names.push_back(i.kind == UiDrawKind::Text ? i.text : i.sprite);
        return names;
    }
    // The parent is any component, so an image can be nested under another image as well as under
    // a canvas or group.
    static Image* MakeImage(const char* sprite, Component& parent, glm::vec2 pos = {100.f, 100.f}) {
        RectTransform* rt = MakeRect(sprite, parent, {0.f, 0.f}, pos, {50.f, 50.f});
        auto* img = rt->gameObject().AddComponent<Image>();
        img->sprite = sprite;
        return img;
    }
};

using Names = std::vector<std::string_view>;

// Overlay is made first but has the higher order, so its card comes last. Within Hud, fill follows
// its parent bar and precedes bar's sibling icon.
TEST_F(DrawList, DrawOrderIsCanvasOrderThenParentsBeforeChildren) {
    Canvas* top = MakeCanvas("Overlay", 5);
    Canvas* hud = MakeCanvas("Hud", 0);
    Image* bar = MakeImage("bar", *hud);
    MakeImage("fill", *bar);
    MakeImage("icon", *hud);
    MakeImage("card", *top);
    EXPECT_EQ(Collect(), (Names{"bar", "fill", "icon", "card"}));
}

TEST_F(DrawList, LeavesOutWhatCannotBeSeen) {
    Canvas* hud = MakeCanvas("Hud");
    auto* views = CreateGameObject("Views", &hud->transform())->AddComponent<CanvasGroup>();
    Image* shown = MakeImage("shown", *views);
    Image* hiddenObject = MakeImage("inactive", *views);
    Image* childOfHidden = MakeImage("childOfInactive", *hiddenObject);
    Image* off = MakeImage("disabled", *views);
    Image* clear = MakeImage("clear", *views);
    auto* fadedGroup = CreateGameObject("Faded", &views->transform())->AddComponent<CanvasGroup>();
    MakeImage("underFaded", *fadedGroup);
    // Zero width leaves no area to draw, even with a height of 50.
    MakeImage("flat", *views)->rectTransform()->sizeDelta = {0.f, 50.f};
    RectTransform* labelRect = MakeRect("Label", *views, {0.f, 0.f}, {0.f, 0.f}, {100.f, 30.f});
    labelRect->gameObject().AddComponent<Text>();  // no text yet

    // The child of this object stays active itself and must vanish through its parent.
    hiddenObject->gameObject().SetActive(false);
    off->SetEnabled(false);
    clear->color.a = 0.f;
    fadedGroup->alpha = 0.f;
    EXPECT_EQ(Collect(), (Names{"shown"}));
    (void)childOfHidden;

    // Raising the group's alpha brings underFaded back as the second item. Its alpha is 0.5 * 0.5
    // = 0.25, and shown has 0.8 * 0.5 = 0.4.
    fadedGroup->alpha = 0.5f;
    views->alpha = 0.5f;
    shown->color = {1.f, 0.f, 0.f, 0.8f};
    CollectUiDrawList(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].source, shown);
    EXPECT_FLOAT_EQ(items[0].color.a, 0.4f) << "colour alpha times group alpha";
    EXPECT_FLOAT_EQ(items[0].color.r, 1.f);
    EXPECT_FLOAT_EQ(items[1].color.a, 0.25f) << "groups multiply";

    // Switching off the parent object or just the canvas component empties the list, and switching
    // the object on again lets the canvas be tested by itself.
    views->gameObject().SetActive(false);
    EXPECT_TRUE(Collect().empty());
    views->gameObject().SetActive(true);
    hud->SetEnabled(false);
    EXPECT_TRUE(Collect().empty());
}

TEST_F(DrawList, ItemsCarryWhatTheFrontEndDraws) {
    Screen::SetSize(960, 540);
    Canvas* hud = MakeCanvas("Hud");
    Image* nitro = MakeImage("nitroBar", *hud, {400.f, 200.f});
    nitro->type = ImageType::Filled;
    nitro->fillMethod = FillMethod::Horizontal;
    nitro->SetFillAmount(0.3f);
    RectTransform* labelRect = MakeRect("Speed", *hud, {0.5f, 0.5f}, {0.f, 0.f}, {200.f, 60.f});
    auto* label = labelRect->gameObject().AddComponent<Text>();
    label->text = "88";
    label->fontSize = 40.f;
    label->alignment = TextAnchor::MiddleCenter;
    labelRect->transform().SetLocalScale({1.25f, 1.25f, 1.f});
    // A toggle's checkmark shows only while the toggle is on.
    RectTransform* toggleRect = MakeRect("Toggle", *hud, {0.f, 0.f}, {600.f, 200.f}, {40.f, 40.f});
    auto* toggle = toggleRect->gameObject().AddComponent<Toggle>();
    toggle->graphic = Ref<Graphic>(MakeImage("check", *toggleRect, {20.f, 20.f}));
    toggle->SetIsOn(false);

    CollectUiDrawList(items);
    ASSERT_EQ(items.size(), 2u);
    const UiDrawItem& bar = items[0];
    EXPECT_EQ(bar.kind, UiDrawKind::Image);
    EXPECT_EQ(bar.sprite, "nitroBar");
    EXPECT_EQ(bar.imageType, ImageType::Filled);
    EXPECT_EQ(bar.fillMethod, FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(bar.fillAmount, 0.3f);
    // Everything is halved: the centre (400, 200) goes to (200, 100) and the 50-unit side to 25
    // pixels, so the corner is at 187.5, 87.5.
    cytest::ExpectRectNear(bar.rect, 187.5f, 87.5f, 25.f, 25.f, "half-size screen");
    const UiDrawItem& text = items[1];
    EXPECT_EQ(text.kind, UiDrawKind::Text);
    EXPECT_EQ(text.text, "88");
    EXPECT_EQ(text.alignment, TextAnchor::MiddleCenter);
    EXPECT_FLOAT_EQ(text.fontSize, 40.f * 0.5f * 1.25f) << "font size in screen pixels";
    // The label's own scale comes on top of the halving: 200 * 0.5 * 1.25 = 125 wide and 60 * 0.5
    // * 1.25 = 37.5 high, around the screen centre (480, 270).
    cytest::ExpectRectNear(text.rect, 480.f - 62.5f, 270.f - 18.75f, 125.f, 37.5f, "scaled about its pivot");

    toggle->SetIsOn(true);
    CollectUiDrawList(items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].sprite, "check");
}

TEST_F(DrawList, ASteadyHudCollectsWithoutAllocating) {
    Canvas* hud = MakeCanvas("Hud", 1);
    // Made after Hud but ordered below it, so creation order and draw order differ during the
    // measurement too.
    MakeCanvas("Overlay", 0);
    for (int i = 0; i < 40; ++i) {
        auto* group = CreateGameObject("View", &hud->transform())->AddComponent<CanvasGroup>();
        group->alpha = 0.5f;
        MakeImage("icon", *group, {10.f * i, 100.f});
        RectTransform* r = MakeRect("Label", *group, {0.5f, 1.f}, {0.f, -20.f * i}, {300.f, 40.f});
        r->gameObject().AddComponent<Text>()->text = "LABEL";
    }
    CollectUiDrawList(items);  // grows the buffers once
    // Forty groups with one image and one label each. The check comes before the first reading of
    // the counter, so nothing but collecting lies between the two readings.
    ASSERT_EQ(items.size(), 80u);
    const long before = cytest::AllocationCount();
    for (int frame = 0; frame < 5; ++frame) CollectUiDrawList(items);
    EXPECT_EQ(cytest::AllocationCount() - before, 0);
    EXPECT_EQ(items.size(), 80u);
}

}  // namespace
