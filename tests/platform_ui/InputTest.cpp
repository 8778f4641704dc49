/*
 * Checks how events, buttons, groups, sliders and toggles react to input, mostly by calling Tap or
 * the pointer methods directly on a widget. Listeners record what they hear, so the tests can tell
 * a changed state from a reported change. The event test needs no scene, while the others build
 * widgets under a canvas from the shared fixture. Several tests carry one widget through a series
 * of changes, so the order of their steps matters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/ui/Event.h"

using namespace cy;

namespace {

struct Input : cytest::UiFixture {};

TEST(UiEvent, ListenersRunOnceInOrderAndMayChangeTheListWhileRunning) {
    Event<int> e;
    std::vector<std::string> calls;
    // Both listeners need this id to exist early: the first captures it by reference and it gets
    // its real value only after the first has been added.
    ListenerId second = 0;
    const ListenerId first = e.AddListener([&](int v) {
        calls.push_back("first " + std::to_string(v));
        e.RemoveListener(second);  // not called any more in this round
        e.AddListener([&](int w) { calls.push_back("late " + std::to_string(w)); });
    });
    second = e.AddListener([&](int) { calls.push_back("second"); });
    // The first listener removes the second before its turn and adds a late one. The removal
    // counts at once and the addition waits for the next round, so only "first 1" is heard.
    e.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1"}));
    EXPECT_TRUE(e.RemoveListener(first));
    // An id that has already been removed is reported as not found.
    EXPECT_FALSE(e.RemoveListener(first));
    e.Invoke(2);
    EXPECT_EQ(calls.back(), "late 2");
    // A null listener is refused and gets id 0.
    EXPECT_EQ(e.AddListener(nullptr), 0u);
    // Clears the list from within the call, including the listener that is running.
    e.AddListener([&](int) { e.RemoveAllListeners(); });
    e.Invoke(3);
    EXPECT_EQ(e.listenerCount(), 0u);
}

// Every way a tap must not reach a button's listeners, and the one way it must.
TEST_F(Input, ButtonTapRunsListenersOnlyWhenTheButtonCanBeTapped) {
    // Each case changes one live button setup and states how often each listener must run. The
    // setup is a plain function pointer, so its lambdas cannot capture anything.
    struct Case {
        const char* what;
        void (*setup)(Button& b, CanvasGroup& outer, CanvasGroup& inner);
        int expected;
    };
    const Case cases[] = {
        {"live", [](Button&, CanvasGroup&, CanvasGroup&) {}, 1},
        {"not interactable", [](Button& b, CanvasGroup&, CanvasGroup&) { b.interactable = false; }, 0},
        {"object inactive", [](Button& b, CanvasGroup&, CanvasGroup&) { b.gameObject().SetActive(false); }, 0},
        {"parent inactive", [](Button&, CanvasGroup&, CanvasGroup& inner) { inner.gameObject().SetActive(false); }, 0},
        {"component disabled", [](Button& b, CanvasGroup&, CanvasGroup&) { b.SetEnabled(false); }, 0},
        {"group not interactable", [](Button&, CanvasGroup& outer, CanvasGroup&) { outer.interactable = false; }, 0},
        {"group lets taps through", [](Button&, CanvasGroup&, CanvasGroup& inner) { inner.blocksRaycasts = false; }, 0},
        {"locked group switched off", [](Button&, CanvasGroup& outer, CanvasGroup&) {
             // The lock belongs to a disabled component, so it no longer counts and the tap gets
             // through.
             outer.interactable = false;
             outer.SetEnabled(false);
         }, 1},
        {"inner group ignores the locked outer one", [](Button&, CanvasGroup& outer, CanvasGroup& inner) {
             // The inner group stops the search upwards, so the outer lock does not reach the
             // button.
             outer.interactable = false;
             inner.ignoreParentGroups = true;
         }, 1},
        {"alpha zero still taps", [](Button&, CanvasGroup& outer, CanvasGroup&) { outer.alpha = 0.f; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas* canvas = MakeCanvas("Hud");
        auto* outer = CreateGameObject("Views", &canvas->transform())->AddComponent<CanvasGroup>();
        auto* inner = CreateGameObject("Pause", &outer->transform())->AddComponent<CanvasGroup>();
        Button* button = MakeButton("Resume", *inner, {500.f, 500.f});
        int first = 0, second = 0;
        // Two listeners, to show that a tap reaches both or neither.
        button->onClick.AddListener([&] { ++first; });
        button->onClick.AddListener([&] { ++second; });
        c.setup(*button, *outer, *inner);
        // Tap returns whether the press was accepted, which must agree with the listener counts.
        EXPECT_EQ(button->Tap(), c.expected == 1);
        EXPECT_EQ(first, c.expected);
        EXPECT_EQ(second, c.expected);
        // The whole tree goes and a frame is run, so that no case inherits the changes of the one
        // before.
        Destroy(&canvas->gameObject());
        engine.RunFrames(1);
    }
}

TEST_F(Input, CanvasGroupAlphaMultipliesDownTheTree) {
    Canvas* canvas = MakeCanvas("Hud");
    auto* outer = CreateGameObject("Views", &canvas->transform())->AddComponent<CanvasGroup>();
    auto* inner = CreateGameObject("Pause", &outer->transform())->AddComponent<CanvasGroup>();
    auto* leaf = CreateGameObject("Leaf", &inner->transform())->AddComponent<CanvasGroup>();
    outer->alpha = 0.5f;
    inner->alpha = 0.4f;
    // 0.5 * 0.4 = 0.2. The leaf keeps its default alpha of 1, so it has the same result.
    EXPECT_FLOAT_EQ(inner->EffectiveAlpha(), 0.2f);
    EXPECT_FLOAT_EQ(leaf->EffectiveAlpha(), 0.2f);
    // Without the clamp the leaf would come out at 0.5 * 3 = 1.5.
    inner->alpha = 3.f;  // clamped to 1
    EXPECT_FLOAT_EQ(leaf->EffectiveAlpha(), 0.5f);
    leaf->ignoreParentGroups = true;
    // Ignoring the parents leaves just the leaf's own alpha of 1.
    EXPECT_FLOAT_EQ(leaf->EffectiveAlpha(), 1.f);
    leaf->ignoreParentGroups = false;
    outer->SetEnabled(false);
    EXPECT_FLOAT_EQ(leaf->EffectiveAlpha(), 1.f) << "a switched-off group has no say";
}

TEST_F(Input, SliderClampsRoundsAndNotifiesOnlyOnChange) {
    Canvas* canvas = MakeCanvas("Hud");
    RectTransform* rt = MakeRect("Health", *canvas, {0.f, 0.f}, {300.f, 100.f}, {400.f, 20.f});
    RectTransform* fill = MakeRect("Fill", *rt, {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f});
    auto* slider = rt->gameObject().AddComponent<Slider>();
    slider->fillRect = Ref<RectTransform>(fill);
    std::vector<float> heard;
    slider->onValueChanged.AddListener([&](float v) { heard.push_back(v); });

    // The range is still 0 to 1, so 5 is stored as 1 and -2 as 0. Listeners hear the clamped
    // values, not the ones passed in.
    slider->SetValue(5.f);
    EXPECT_FLOAT_EQ(slider->value(), 1.f);
    slider->SetValue(7.f);  // clamps to the same value: no news
    slider->SetValue(-2.f);
    EXPECT_EQ(heard, (std::vector<float>{1.f, 0.f}));

    slider->SetMaxValue(100.f);
    // Moves the value and the fill but tells no listener, so the heard list stays at two entries.
    slider->SetValueWithoutNotify(62.5f);
    EXPECT_FLOAT_EQ(slider->value(), 62.5f);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_FLOAT_EQ(fill->anchorMax.x, 0.625f) << "the fill follows the value";
    // 62.5 of 100 is 0.625 of the slider's width of 400, which makes 250.
    EXPECT_FLOAT_EQ(fill->WorldRect().width, 250.f);

    slider->SetWholeNumbers(true);  // 62.5 rounds to 62: halves go to the even neighbour
    EXPECT_FLOAT_EQ(slider->value(), 62.f);
    // Also halfway, but here the even neighbour is the upper one, 64.
    slider->SetValue(63.5f);
    EXPECT_FLOAT_EQ(slider->value(), 64.f);
    slider->SetMaxValue(40.f);  // shrinking the range pulls the value in and says so
    EXPECT_FLOAT_EQ(slider->value(), 40.f);
    EXPECT_EQ(heard.back(), 40.f);
    // NaN compares false with everything, so a plain clamp could let it through. It has to end up
    // as a usable number, here 0, which is the minimum.
    slider->SetValue(std::nanf(""));
    EXPECT_FLOAT_EQ(slider->value(), 0.f);
    // The maximum is still 40, so the range is inverted. The minimum wins, and the normalised
    // value reads 0.
    slider->SetMinValue(50.f);  // min above max: the value sits at the minimum, no crash
    EXPECT_FLOAT_EQ(slider->value(), 50.f);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.f);
}

TEST_F(Input, SliderTapJumpsToThePlaceTapped) {
    Canvas* canvas = MakeCanvas("Tuning");
    RectTransform* rt = MakeRect("Grip", *canvas, {0.f, 0.f}, {500.f, 100.f}, {400.f, 20.f});  // x 300..700
    rt->gameObject().AddComponent<Image>();
    auto* slider = rt->gameObject().AddComponent<Slider>();
    slider->SetMinValue(10.f);
    slider->SetMaxValue(20.f);
    // 400 is a quarter of the way from 300 to 700, so the value is 10 + 0.25 * 10 = 12.5.
    slider->OnPointerTap({400.f, 100.f});
    EXPECT_FLOAT_EQ(slider->value(), 12.5f);
    slider->direction = SliderDirection::RightToLeft;
    // From the right the same point is three quarters along, which gives 17.5.
    slider->OnPointerDrag({400.f, 100.f});
    EXPECT_FLOAT_EQ(slider->value(), 17.5f);
    // Past the right edge the position is held at that edge, which in this direction is the
    // minimum.
    slider->OnPointerDrag({900.f, 100.f});
    EXPECT_FLOAT_EQ(slider->value(), 10.f);
    slider->interactable = false;
    slider->OnPointerTap({700.f, 100.f});
    EXPECT_FLOAT_EQ(slider->value(), 10.f);
}

TEST_F(Input, ToggleGroupKeepsOneOn) {
    Canvas* canvas = MakeCanvas("Menu");
    auto* group = CreateGameObject("Controls", &canvas->transform())->AddComponent<ToggleGroup>();
    auto makeToggle = [&](const char* name) {
        RectTransform* rt = MakeRect(name, *group, {0.f, 0.f}, {0.f, 0.f}, {50.f, 50.f});
        auto* t = rt->gameObject().AddComponent<Toggle>();
        // Membership is set explicitly here, besides the toggle being placed under the group's
        // object.
        t->SetGroup(group);
        return t;
    };
    Toggle* wheel = makeToggle("Wheel");
    Toggle* arrows = makeToggle("Arrows");
    std::vector<bool> wheelHeard;
    wheel->onValueChanged.AddListener([&](bool on) { wheelHeard.push_back(on); });
    EXPECT_TRUE(wheel->Tap());
    // Turning Arrows on turns Wheel off through the group, and Wheel's listener hears that as
    // false.
    EXPECT_TRUE(arrows->Tap());
    EXPECT_FALSE(wheel->isOn());
    EXPECT_EQ(wheelHeard, (std::vector<bool>{true, false}));
    // Tap returns false because the group refuses to lose its last active toggle; allowing
    // switch-off below makes the same tap succeed.
    EXPECT_FALSE(arrows->Tap()) << "the last one on stays on";
    EXPECT_TRUE(arrows->isOn());
    group->allowSwitchOff = true;
    EXPECT_TRUE(arrows->Tap());
    EXPECT_EQ(group->ActiveToggle(), nullptr);
    wheel->SetIsOn(true);
    group->SetAllTogglesOff();
    EXPECT_FALSE(group->AnyTogglesOn());

    // Outside a group a toggle flips both ways; a destroyed group leaves it free.
    wheel->SetIsOn(true);
    // Wheel and Arrows sit on children of this object, so neither pointer is used from here on.
    Destroy(&group->gameObject());
    engine.RunFrames(1);
    GameObject* loose = CreateGameObject("Loose", &canvas->transform());
    auto* t = loose->AddComponent<Toggle>();
    // The first tap turns it on and the second off again, with no group to refuse it.
    EXPECT_TRUE(t->Tap());
    EXPECT_TRUE(t->Tap());
    EXPECT_FALSE(t->isOn());
}

}  // namespace
