// Widget pictures in the window: tinted by the widget colour, cut by Filled images,
// fitted by preserveAspect, plain rectangles where a picture is missing, and the game's own
// HUD finding every picture it names.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "WindowHarness.h"

namespace cy::test {
namespace {

namespace fs = std::filesystem;

// The first test copies this folder into its temporary content and the second looks for named
// pictures in it, so both work on the same files.
const std::string kSprites = std::string(CRASHYARD_CONTENT_DIR) + "/sprites";

// This has to be a macro used straight in a test body: GTEST_SKIP returns from the function it
// stands in, so inside a helper it would leave the helper and the test would run on. The text that
// Get leaves in why_ becomes the skip message.
#define REQUIRE_DISPLAY()                                             \
    do {                                                              \
        std::string why_;                                             \
        if (VirtualDisplay::Get(&why_).empty()) GTEST_SKIP() << why_; \
    } while (0)

constexpr int kW = 1280, kH = 720;
constexpr float kScale = kW / 1920.f;  // the test canvas is 1920 units wide

/// A widget placed from the canvas's lower-left corner: `x`, `y`, `size` in canvas units.
struct Place {
    // Canvas units with y going up; Pixels turns them into screenshot pixels with y going down.
    // The edges x1 and y1 lie just outside the rectangle, so its area is (x1 - x0) * (y1 - y0).
    float x, y, w, h;
    PixelRect Pixels(int inset = 0) const {
        // Each edge is rounded by itself, not the width. kRim gives x from 60 * 2/3 = 40 to 480 *
        // 2/3 = 320.
        const int x0 = static_cast<int>(std::lround(x * kScale)), x1 = static_cast<int>(std::lround((x + w) * kScale));
        // The upper canvas edge becomes the smaller row: kRim spans 540 to 960 units, so y0 = 720
        // - 640 = 80 and y1 = 720 - 360 = 360.
        const int y1 = kH - static_cast<int>(std::lround(y * kScale)), y0 = kH - static_cast<int>(std::lround((y + h) * kScale));
        return {x0 + inset, y0 + inset, x1 - inset, y1 - inset};
    }
};

ojson SpriteWidget(const std::string& name, const std::string& sprite, const std::string& colour, const Place& at,
              ojson extra = ojson::object()) {
    ojson image = {{"type", "Image"}, {"sprite", sprite}, {"color", colour}, {"raycastTarget", false}};
    // Keys in extra are written last, so they add to the image and also replace a default of the
    // same name.
    for (auto it = extra.begin(); it != extra.end(); ++it) image[it.key()] = it.value();
    return {{"name", name},
            {"components",
             {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}},
               {"anchoredPosition", {at.x, at.y}}, {"sizeDelta", {at.w, at.h}}},
              image}}};
}

// These tests take the red, green and blue bytes of one pixel. The dark backdrop, 32 in each
// channel, passes none of them, so a hit has to come from a widget.
bool Magenta(const std::uint8_t* p) { return p[0] > 200 && p[1] < 80 && p[2] > 200; }
bool Red(const std::uint8_t* p) { return p[0] > 140 && p[1] < 70 && p[2] < 70; }
bool Yellow(const std::uint8_t* p) { return p[0] > 190 && p[1] > 190 && p[2] < 80; }
bool Green(const std::uint8_t* p) { return p[1] > 170 && p[0] < 90 && p[2] < 90; }
bool Cyan(const std::uint8_t* p) { return p[0] < 60 && p[1] > 200 && p[2] > 200; }
bool White(const std::uint8_t* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; }

// Counts matching lines, not matches: a line that holds the text twice still adds one.
int Lines(const std::string& text, const std::string& containing) {
    std::stringstream ss(text);
    std::string line;
    int n = 0;
    while (std::getline(ss, line)) n += line.find(containing) != std::string::npos ? 1 : 0;
    return n;
}

// The canvas is 1920 by 1080 units at this window size. The six places do not overlap, so a colour
// counted inside one of them comes from its own widget.
const Place kRim{60, 540, 420, 420}, kLamp{540, 540, 420, 420}, kCard{1020, 540, 420, 420};
const Place kMissing{1500, 600, 300, 300}, kOutside{1500, 150, 300, 300}, kBar{60, 150, 900, 90};

TEST(WindowSprites, PicturesAreTintedCutAndFittedAndMissingOnesArePlainRectangles) {
    REQUIRE_DISPLAY();
    TempDir dir("sprites");
    // Anchors at opposite corners with a zero sizeDelta stretch this over the whole canvas. It
    // goes first in the list because the checks need the other widgets drawn over it, and it names
    // no sprite, so it must not cause a warning.
    const ojson backdrop = {{"name", "Backdrop"},
                            {"components",
                             {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
                              {{"type", "Image"}, {"color", "#202020"}, {"raycastTarget", false}}}}};
    const ojson hud = Canvas(
        {backdrop, SpriteWidget("Rim", "MinimapRim", "#FF00FF", kRim),
         SpriteWidget("Lamp", "Light", "#FF0000", kLamp,
                 {{"imageType", "Filled"}, {"fillMethod", "Radial360"}, {"fillOrigin", 0}, {"fillClockwise", true},
                  {"fillAmount", 0.5}}),
         SpriteWidget("Card", "Card", "#FFFF00", kCard, {{"preserveAspect", true}}),
         SpriteWidget("Missing", "NoSuchSprite", "#00FFFF", kMissing),
         SpriteWidget("Outside", "../sprites/MinimapRim", "#FFFFFF", kOutside),
         SpriteWidget("Bar", "BarFill", "#00FF00", kBar, {{"imageType", "Filled"}, {"fillMethod", "Horizontal"}, {"fillAmount", 0.5}})});
    // The pictures are copied after this call because fs::copy creates the last folder of its
    // target but not the folders above it.
    WriteContent(dir / "content", ojson::array({Light(), FixedCamera({0, 6, -12}, {20, 0, 0}), hud}));
    fs::copy(kSprites, dir / "content/sprites");
    const std::string png = dir / "shot.png";
    const GameRun run = RunGame(Plan({"--data-dir", dir / "data", "--content-dir", dir / "content", "--windowed", "--width",
                                      std::to_string(kW), "--height", std::to_string(kH), "--screenshot", png,
                                      "--after-seconds", "2"}));
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    Picture pic;
    ASSERT_TRUE(pic.Load(png));
    ASSERT_EQ(pic.width, kW);

    // The - 1 keeps u = 1 on the last pixel inside. In the 280-pixel rim, u = 0.5 is int(0.5 *
    // 279) = 139 pixels from the left edge.
    auto at = [&](const PixelRect& r, float u, float v) {  // u, v: 0..1 across the rectangle, v from the top
        return pic.At(r.x0 + static_cast<int>(u * static_cast<float>(r.x1 - r.x0 - 1)),
                      r.y0 + static_cast<int>(v * static_cast<float>(r.y1 - r.y0 - 1)));
    };

    // The rim: a magenta ring; its middle and its rectangle's corners show the backdrop.
    const PixelRect rim = kRim.Pixels();
    // Eight points, each about 132 pixels from the centre of the 280-pixel box, which is some 7
    // pixels inside its edge.
    for (int deg = 0; deg < 360; deg += 45) {
        const float a = static_cast<float>(deg) * 3.14159265f / 180.f;
        EXPECT_TRUE(Magenta(at(rim, 0.5f + 0.475f * std::cos(a), 0.5f + 0.475f * std::sin(a)))) << "ring at " << deg << " degrees";
    }
    for (auto [u, v] : {std::pair{0.5f, 0.5f}, {0.3f, 0.5f}, {0.01f, 0.01f}, {0.99f, 0.99f}})
        EXPECT_FALSE(Magenta(at(rim, u, v))) << "inside or outside the ring at " << u << ", " << v;
    // The box holds 280 * 280 = 78400 pixels, so the limit is 19600. An untextured square would
    // count all of them.
    const int rimArea = (rim.x1 - rim.x0) * (rim.y1 - rim.y0);
    EXPECT_LT(CountIn(pic, rim, Magenta), rimArea / 4) << "a ring, not a square";

    // The lamp, half filled clockwise from the bottom: the left half of a red disc.
    const PixelRect lamp = kLamp.Pixels();
    for (float v : {0.3f, 0.5f, 0.7f}) EXPECT_TRUE(Red(at(lamp, 0.25f, v))) << "left half at " << v;
    // The 3 extra pixels skip the blended seam at the cut: the lamp spans 360 to 640, so the count
    // starts at 503.
    const PixelRect lampRight{(lamp.x0 + lamp.x1) / 2 + 3, lamp.y0, lamp.x1, lamp.y1};
    EXPECT_EQ(CountIn(pic, lampRight, Red), 0) << "the unfilled half";
    // This corner lies in the filled half, so the cut cannot explain its being clear; the
    // picture's own transparency has to.
    EXPECT_FALSE(Red(at(lamp, 0.02f, 0.02f))) << "the picture's clear corner";

    // The card keeps its wide shape in a square box: a yellow band across the middle only.
    const PixelRect card = kCard.Pixels();
    EXPECT_TRUE(Yellow(at(card, 0.5f, 0.5f)));
    // The box is 280 pixels high, so a third is 93. A card stretched to the box would put yellow
    // into both outer thirds.
    const int third = (card.y1 - card.y0) / 3;
    EXPECT_EQ(CountIn(pic, {card.x0, card.y0, card.x1, card.y0 + third}, Yellow), 0) << "above the fitted card";
    EXPECT_EQ(CountIn(pic, {card.x0, card.y1 - third, card.x1, card.y1}, Yellow), 0) << "below it";

    // The bar, half filled from the left: green up to the middle with a round left end.
    const PixelRect bar = kBar.Pixels();
    const int mid = (bar.x0 + bar.x1) / 2, row = (bar.y0 + bar.y1) / 2;
    // The bar spans x 40 to 640 and y 560 to 620. Starting 40 pixels in passes the round end,
    // whose radius can be at most half the height, 30. That leaves 80 to 336 by 4 rows, 1024
    // pixels, and each one must be green.
    const PixelRect filled{bar.x0 + 40, row - 2, mid - 4, row + 2};
    EXPECT_EQ(CountIn(pic, filled, Green), (filled.x1 - filled.x0) * (filled.y1 - filled.y0));
    EXPECT_EQ(CountIn(pic, {mid + 3, bar.y0, bar.x1, bar.y1}, Green), 0);
    EXPECT_FALSE(Green(pic.At(bar.x0 + 2, bar.y0 + 2))) << "the capsule's rounded corner";

    // No picture, or a name reaching out of the sprites folder: a plain rectangle, warned once.
    const std::string log = ReadFile(dir / "data/crashyard.log");
    struct Plain {
        // The reference is to a constant at namespace scope, so it outlives the loop.
        const Place& place;
        bool (*colour)(const std::uint8_t*);
        const char* name;
    };
    // The second name leads back to a picture that does exist, so a plain white rectangle shows
    // that the name itself was refused, not that the file was missing.
    for (const Plain& c : {Plain{kMissing, Cyan, "NoSuchSprite"}, Plain{kOutside, White, "'../sprites/MinimapRim'"}}) {
        // The inset of 3 keeps blended edges out. It leaves 194 by 194 pixels, and one pixel of
        // another colour fails the check.
        const PixelRect r = c.place.Pixels(3);
        EXPECT_EQ(CountIn(pic, r, c.colour), (r.x1 - r.x0) * (r.y1 - r.y0)) << c.name;
        EXPECT_EQ(Lines(log, c.name), 1) << log;
    }
    // The total also catches a warning about a good picture or about the backdrop, which the two
    // counts by name would miss.
    EXPECT_EQ(Lines(log, "a plain rectangle"), 2) << "only the two bad names are reported\n" << log;
}

/// Every "sprite" and "...Sprite" string anywhere under `j`.
void SpriteNames(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            // The size check keeps out a key that is just "Sprite"; something has to stand before
            // the suffix.
            const bool named = key == "sprite" || (key.size() > 6 && key.compare(key.size() - 6, 6, "Sprite") == 0);
            if (named && it->is_string() && !it->get<std::string>().empty()) out.insert(it->get<std::string>());
            else SpriteNames(*it, out);
        }
    } else if (j.is_array()) {
        // Recursion ends at plain values, which are neither object nor array and add nothing.
        for (const auto& v : j) SpriteNames(v, out);
    }
}

TEST(WindowSprites, EveryPictureTheContentNamesIsInTheSpritesFolder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(CRASHYARD_CONTENT_DIR)) {
        if (e.path().extension() != ".json") continue;
        // With exceptions turned off, a broken file gives a discarded value, so the next line can
        // name the file that failed.
        const auto j = nlohmann::json::parse(ReadFile(e.path().string()), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << e.path();
        SpriteNames(j, names);
    }
    // Without this, a walk that found no names would pass the loop below without checking
    // anything.
    ASSERT_TRUE(names.count("MinimapRim") && names.count("BarRed")) << "the HUD and the global references are read";
    for (const std::string& n : names) EXPECT_TRUE(fs::exists(kSprites + "/" + n + ".png")) << "no picture for '" << n << "'";
}

TEST(WindowSprites, TheGamesHudFindsEveryPictureItAsksFor) {
    REQUIRE_DISPLAY();
    TempDir dir("sprites-hud");
    const std::string png = dir / "shot.png";
    // No --content-dir is given, so the run uses the game's own content, not a test scene.
    const GameRun run = RunGame(Plan({"--data-dir", dir / "data", "--windowed", "--width", std::to_string(kW), "--height",
                                      std::to_string(kH), "--autoplay", "--screenshot", png, "--after-seconds", "5"}));
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const std::string log = ReadFile(dir / "data/crashyard.log");
    EXPECT_EQ(Lines(log, "a plain rectangle"), 0) << log;
    EXPECT_TRUE(fs::exists(png));
}

}  // namespace
}  // namespace cy::test
