/*
 * Runs widget tweens on the engine's clock and checks the values they reach part way and at the
 * end. The tests cover fades, fills, colours, sizes and slider values, and tweens on unscaled time
 * while the game is almost stopped. They also check that killing a tween by its widget, or
 * destroying the widget, ends it with no later calls.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/core/Time.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/UiDrawList.h"
#include "platform/ui/UiTweens.h"

using namespace cy;

namespace {

struct WidgetTweens : cytest::UiFixture {};

TEST_F(WidgetTweens, FadesRunOverTheGivenTime) {
    Canvas* hud = MakeCanvas("Hud");
    // The bar sits under this group, so fading the group to zero must also take the bar out of the
    // draw list.
    auto* view = CreateGameObject("View", &hud->transform())->AddComponent<CanvasGroup>();
    RectTransform* rt = MakeRect("Bar", *view, {0.f, 0.f}, {100.f, 100.f}, {50.f, 50.f});
    auto* bar = rt->gameObject().AddComponent<Image>();
    bar->color = {0.f, 0.f, 1.f, 1.f};
    bar->SetFillAmount(0.f);

    DOFade(*view, 0.f, 1.f).SetEase(Ease::Linear);
    DOFade(*bar, 0.2f, 0.5f).SetEase(Ease::Linear);
    DOFillAmount(*bar, 7.f, 2.f).SetEase(Ease::Linear);
    // A quarter second in, the view is at 1 - 0.25 = 0.75 and the bar is half way from 1 to 0.2,
    // which is 0.6. The fill is at 0.25 / 2 = 0.125, while a target of 7 would give 0.875.
    engine.RunFor(0.25f);
    EXPECT_NEAR(view->alpha, 0.75f, 0.03f);
    EXPECT_NEAR(bar->color.a, 0.6f, 0.05f);
    EXPECT_FLOAT_EQ(bar->color.b, 1.f) << "a fade leaves the colour";
    EXPECT_NEAR(bar->fillAmount(), 0.125f, 0.02f) << "the fill heads for 1, not 7";
    // That makes 1.05 seconds in all, past the end of both fades but not of the two-second fill.
    engine.RunFor(0.8f);
    EXPECT_FLOAT_EQ(bar->color.a, 0.2f);
    EXPECT_NEAR(view->alpha, 0.f, 1e-6f);
    EXPECT_FALSE(Tweens::IsTweening(view));
    std::vector<UiDrawItem> items;
    CollectUiDrawList(items);
    EXPECT_TRUE(items.empty()) << "a faded-out view is not drawn";
    engine.RunFor(1.1f);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1.f);
}

TEST_F(WidgetTweens, UnscaledFadesRunWhileTheGameIsPaused) {
    Canvas* hud = MakeCanvas("Hud");
    auto* pause = CreateGameObject("Pause", &hud->transform())->AddComponent<CanvasGroup>();
    pause->alpha = 0.f;
    // SetUpdate(true) puts this tween on unscaled time, while the colour tween below stays on game
    // time.
    DOFade(*pause, 1.f, 0.3f).SetUpdate(true);
    RectTransform* rt = MakeRect("Flash", *hud, {0.f, 0.f}, {0.f, 0.f}, {10.f, 10.f});
    auto* flash = rt->gameObject().AddComponent<Image>();
    DOColor(*flash, Color::Cyan(), 0.3f);  // game time
    // At this scale the 30 frames advance game time by only about 0.0005 seconds, so the red
    // channel stays close to its start.
    Time::SetTimeScale(0.001f);
    engine.RunFrames(30);  // half a real second
    EXPECT_FLOAT_EQ(pause->alpha, 1.f);
    EXPECT_GT(flash->color.r, 0.99f) << "the game-time tween has hardly moved";
    // Game time runs normally again, and 0.4 seconds are enough for the 0.3-second colour tween to
    // finish.
    Time::SetTimeScale(1.f);
    engine.RunFor(0.4f);
    EXPECT_EQ(flash->color, Color::Cyan());
}

TEST_F(WidgetTweens, KillingByWidgetOrDestroyingItEndsItsTweens) {
    Canvas* hud = MakeCanvas("Hud");
    RectTransform* rt = MakeRect("Blip", *hud, {0.5f, 0.5f}, {0.f, 0.f}, {0.f, 0.f});
    auto* blip = rt->gameObject().AddComponent<Image>();
    auto* view = CreateGameObject("View", &hud->transform())->AddComponent<CanvasGroup>();
    // Each tween has a different target: the rectangle, the image and the group. Killing by `view`
    // therefore counts one and leaves the other two running.
    Tween grow = DOSizeDelta(*rt, {15.f, 15.f}, 0.5f);
    Tween grey = DOColor(*blip, Color::Gray(), 0.5f);
    Tween fade = DOFade(*view, 0.f, 1.f);
    engine.RunFor(0.1f);
    EXPECT_EQ(Tweens::Kill(view), 1);
    EXPECT_FALSE(fade.IsActive());
    // Read after the kill, so the last check shows that the fade stopped where it was and did not
    // jump to its end.
    const float alphaAtKill = view->alpha;

    Destroy(&rt->gameObject());
    engine.RunFrames(2);  // gone at the end of the first frame; its tweens end at their next step
    EXPECT_FALSE(grow.IsActive()) << "the rectangle's tween ended with it";
    EXPECT_FALSE(grey.IsActive()) << "the image's tween ended with it";
    engine.RunFor(1.f);  // nothing left calls into the destroyed widgets
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
    EXPECT_FLOAT_EQ(view->alpha, alphaAtKill);
}

TEST_F(WidgetTweens, ASliderValueTweenIsHeardByItsListeners) {
    Canvas* hud = MakeCanvas("Hud");
    RectTransform* rt = MakeRect("Health", *hud, {0.f, 0.f}, {0.f, 0.f}, {100.f, 10.f});
    auto* slider = rt->gameObject().AddComponent<Slider>();
    // The range is widened first, so that 100 lies inside it when the value is set.
    slider->SetMaxValue(100.f);
    slider->SetValue(100.f);
    int heard = 0;
    // Added after the starting value is set, so only changes made by the tween are counted.
    slider->onValueChanged.AddListener([&](float) { ++heard; });
    DOValue(*slider, 40.f, 0.35f);
    engine.RunFor(0.5f);
    EXPECT_FLOAT_EQ(slider->value(), 40.f);
    // The tween must report steps along the way and not just its end; 0.35 seconds is about 21
    // frames of 1/60 second.
    EXPECT_GT(heard, 5);
}

}  // namespace
