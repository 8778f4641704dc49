/*
 * Gives the widget tests a common base: a fixture with its own engine and a 1920x1080 window,
 * short builders for canvases, rectangles and buttons, and a rectangle comparison. A scene starts
 * with MakeCanvas, and the other builders hang their objects under a given parent. A fixture that
 * overrides SetUp or TearDown has to call this one's too, because the window size is shared and is
 * set and put back there.
 */
#pragma once
// A small widget scene builder for the widget-layer tests.

#include <string>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"

namespace cytest {

struct UiFixture : ::testing::Test {
    // As a member, the engine exists before SetUp and lasts until after TearDown, so both may
    // still touch the scene. GoogleTest makes a new fixture object for each test, and so a new
    // engine.
    cy::Engine engine;

    // This is the size the default canvas is laid out for, so one canvas unit equals one pixel
    // unless a test changes the window.
    void SetUp() override { cy::Screen::SetSize(1920, 1080); }
    void TearDown() override { cy::Screen::SetSize(1280, 720); }

    static cy::Canvas* MakeCanvas(const std::string& name, int sortingOrder = 0) {
        cy::GameObject* go = cy::CreateGameObject(name);
        auto* canvas = go->AddComponent<cy::Canvas>();
        canvas->sortingOrder = sortingOrder;
        return canvas;
    }

    /// A rectangle under `parent` with fixed anchors at `anchor`, placed at `pos`, sized `size`.
    static cy::RectTransform* MakeRect(const std::string& name, cy::Component& parent, glm::vec2 anchor, glm::vec2 pos,
                                       glm::vec2 size, glm::vec2 pivot = {0.5f, 0.5f}) {
        cy::GameObject* go = cy::CreateGameObject(name, &parent.transform());
        auto* rt = go->AddComponent<cy::RectTransform>();
        // With both anchors at one point, sizeDelta is the size itself. A caller that wants
        // stretching moves anchorMax afterwards.
        rt->anchorMin = rt->anchorMax = anchor;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        rt->pivot = pivot;
        return rt;
    }

    /// A button with a picture of `size` centred at canvas point `pos` (from the lower-left).
    static cy::Button* MakeButton(const std::string& name, cy::Component& parent, glm::vec2 pos,
                                  glm::vec2 size = {100.f, 100.f}) {
        cy::RectTransform* rt = MakeRect(name, parent, {0.f, 0.f}, pos, size);
        rt->gameObject().AddComponent<cy::Image>();
        return rt->gameObject().AddComponent<cy::Button>();
    }
};

// `what` is added to each failure message, to tell several rectangles in one test apart.
inline void ExpectRectNear(const cy::UiRect& r, float x, float y, float w, float h, const std::string& what = "") {
    constexpr float eps = 1e-3f;
    EXPECT_NEAR(r.x, x, eps) << what;
    EXPECT_NEAR(r.y, y, eps) << what;
    EXPECT_NEAR(r.width, w, eps) << what;
    EXPECT_NEAR(r.height, h, eps) << what;
}

}  // namespace cytest
