// The game window as a player gets it: the real executable on a virtual display, checked
// through its screenshots, its settings file, its log and its sound output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WindowHarness.h"

namespace cy::test {
namespace {

namespace fs = std::filesystem;

// Put this first in a test, before the temporary folder and the game run, since a skip leaves the
// test at once.
#define REQUIRE_DISPLAY()                                           \
    do {                                                            \
        std::string why_;                                           \
        if (VirtualDisplay::Get(&why_).empty()) GTEST_SKIP() << why_; \
    } while (0)

/// Where a widget laid out on the test canvas (1920 wide, scaled to the window's width) lands
/// in a `w` × `h` screenshot; `grow` widens it on every side.
PixelRect CanvasRect(std::vector<float> anchor, std::vector<float> offset, std::vector<float> size, int w, int h, int grow = 0) {
    // The scale follows the width alone, so the canvas height varies with the window's shape: 1280
    // by 720 gives 1080 units, 800 by 600 gives 1440.
    const float scale = static_cast<float>(w) / 1920.f;
    const float cw = 1920.f, ch = static_cast<float>(h) / scale;
    // The anchor serves as the pivot too, as ImageWidget sets it; that is why its share of the
    // size is taken off. For the cash label at 1280 by 720, left = 40 and bottom = 1080 - 40 - 110
    // = 930.
    const float left = anchor[0] * cw + offset[0] - anchor[0] * size[0];
    const float bottom = anchor[1] * ch + offset[1] - anchor[1] * size[1];
    // Rounding goes outwards so that partly covered edge pixels are inside. The cash label runs
    // from 26.67 to 360 pixels, which gives x0 = 26 and x1 = 360.
    const int x0 = static_cast<int>(std::floor(left * scale)) - grow;
    const int x1 = static_cast<int>(std::ceil((left + size[0]) * scale)) + grow;
    // Canvas y goes up and picture rows go down, so the top edge gives y0: 720 - ceil(693.33) = 26
    // for the cash label, and its bottom edge gives y1 = 720 - 620 = 100.
    const int y0 = h - static_cast<int>(std::ceil((bottom + size[1]) * scale)) - grow;
    const int y1 = h - static_cast<int>(std::floor(bottom * scale)) + grow;
    return {x0, y0, x1, y1};
}

int Area(const PixelRect& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }

// The car paint is 224, 16, 16, so the bound of 140 leaves room for faces that the light leaves
// darker. The bounds of these tests keep the scene's colours apart: no pixel can pass two of them.
bool Red(const std::uint8_t* p) { return p[0] > 140 && p[1] < 70 && p[2] < 70; }
bool Blue(const std::uint8_t* p) { return p[2] > 140 && p[0] < 70 && p[1] < 90; }
bool Green(const std::uint8_t* p) { return p[1] > 180 && p[0] < 90 && p[2] < 90; }
bool CashYellow(const std::uint8_t* p) { return p[0] > 200 && p[1] > 170 && p[2] < 90; }
bool TimeCyan(const std::uint8_t* p) { return p[0] < 90 && p[1] > 190 && p[2] > 190; }
bool Magenta(const std::uint8_t* p) { return p[0] > 200 && p[1] < 80 && p[2] > 200; }
// Green between 90 and 170 separates the lamp's orange from the red paint below it and the cash
// label's yellow above it.
bool Glow(const std::uint8_t* p) { return p[0] > 200 && p[1] > 90 && p[1] < 170 && p[2] < 60; }
// Red between 90 and 170 separates the particles from the blue paint below it and the magenta bar
// above it.
bool Violet(const std::uint8_t* p) { return p[0] > 90 && p[0] < 170 && p[1] < 50 && p[2] > 200; }

// Keeps the lines in the order of the text; the test of key conflicts relies on that.
std::vector<std::string> Lines(const std::string& text, const std::string& containing) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line))
        if (line.find(containing) != std::string::npos) out.push_back(line);
    return out;
}

// --- the scene with two cars and a HUD ----------------------------------------------------------

const std::vector<float> kCashAnchor{0, 1}, kCashOffset{40, -40}, kCashSize{500, 110};
// These constants place the widgets in the scene and also give the rectangles to check, so a
// change moves both together. Offsets from a right or top anchor are negative to pull the widget
// inwards.
const std::vector<float> kTimeAnchor{1, 1}, kTimeOffset{-40, -40}, kTimeSize{400, 110};
const std::vector<float> kBarAnchor{0.5f, 0}, kBarOffset{0, 40}, kBarSize{600, 40};
const std::vector<float> kVeilAnchor{0, 0}, kVeilOffset{60, 220}, kVeilSize{200, 100};

// One anchor is used for both anchors and the pivot, so the widget has a fixed size and hangs from
// that point. CanvasRect depends on this.
ojson ImageWidget(const std::string& name, const std::string& colour, std::vector<float> anchor, std::vector<float> offset,
                  std::vector<float> size, ojson extra = ojson::object()) {
    ojson image = {{"type", "Image"}, {"color", colour}, {"raycastTarget", false}};
    // Written after the defaults, so extra can replace them as well as add keys.
    for (auto it = extra.begin(); it != extra.end(); ++it) image[it.key()] = it.value();
    return {{"name", name},
            {"components",
             {{{"type", "RectTransform"}, {"anchorMin", anchor}, {"anchorMax", anchor}, {"pivot", anchor},
               {"anchoredPosition", offset}, {"sizeDelta", size}},
              image}}};
}

ojson TwoCarScene() {
    // A green sphere in the middle of the view, with its renderer disabled. Green is used for the
    // things that must not show, and for nothing else in the scene, so one count of green pixels
    // covers them all.
    ojson hidden = {{"name", "Hidden"},
                    {"position", {0, 1.5, 3}},
                    {"components",
                     {{{"type", "MeshFilter"}, {"mesh", "Sphere(radius=1.5)"}},
                      {{"type", "MeshRenderer"}, {"enabled", false}, {"materials", {{{"name", "Green"}, {"color", "#00FF00"}}}}}}}};
    // The second hidden thing: its image is solid green, but the CanvasGroup added below has alpha
    // 0.
    ojson faded = ImageWidget("Faded", "#00FF00", {0.5f, 0.5f}, {0, 0}, {300, 300});
    faded["components"].push_back({{"type", "CanvasGroup"}, {"alpha", 0.0}});
    ojson hud = Canvas({Label("Cash", "$ 1500", "#FFEB04", kCashAnchor, kCashOffset, kCashSize, 80, "MiddleLeft"),
                        Label("Time", "01:30", "#00FFFF", kTimeAnchor, kTimeOffset, kTimeSize, 80, "MiddleRight"),
                        ImageWidget("Health", "#FF00FF", kBarAnchor, kBarOffset, kBarSize,
                                    {{"imageType", "Filled"}, {"fillMethod", "Horizontal"}, {"fillAmount", 0.5}}),
                        ImageWidget("Veil", "#FFFFFF80", kVeilAnchor, kVeilOffset, kVeilSize), faded});
    // Two dark lamps with an orange glow: only the one whose "_EMISSION" keyword is on shows it.
    auto lamp = [](const char* name, float x, bool on) {
        // The base colour is nearly black, so orange on screen can come only from the emission.
        ojson material = {{"name", name}, {"color", "#101010"}, {"emissionColor", "#FF8000"}};
        if (on) material["keywords"] = {"_EMISSION"};
        return ojson{{"name", name},
                     {"position", {x, 0.5, -5}},
                     {"components",
                      {{{"type", "MeshFilter"}, {"mesh", "Cube(size=0.8)"}}, {{"type", "MeshRenderer"}, {"materials", {material}}}}}};
    };
    // A single burst of three particles at time 0, with no speed and a life of 30 seconds, so they
    // are all still in place when the picture is taken after 2 seconds.
    const ojson sparks = {{"name", "Sparks"},
                          {"position", {0, 3.5, 4}},
                          {"components",
                           {{{"type", "ParticleSystem"},
                             {"main", {{"startLifetime", 30}, {"startSpeed", 0}, {"startSize", 1.2}, {"startColor", "#8000FF"}}},
                             {"emission", {{"rateOverTime", 0}, {"bursts", {{{"time", 0}, {"minCount", 3}, {"maxCount", 3}}}}}},
                             {"shape", {{"shapeType", "Sphere"}, {"radius", 1.0}}}}}}};
    // The lamps stand at x = -1.5 and 1.5, on either side of the middle, so the position of the
    // glow tells which one is lit.
    return ojson::array({Light(), FixedCamera({0, 6, -12}, {20, 0, 0}), Floor(40, "#808080"),
                         BoxCar("RedCar", {-3, 0.65f, 0}, 0, "#E01010"), BoxCar("BlueCar", {3, 0.65f, 0}, 30, "#1030E0"),
                         hidden, lamp("LampOn", -1.5f, true), lamp("LampOff", 1.5f, false), sparks, hud});
}

struct WindowSize {
    int width, height;
    bool es;  // a driver that offers OpenGL ES 3 only (as phones do)
};

// Holds no state of its own; it gives the test its window size and driver choice through GetParam.
class WindowScreenshot : public ::testing::TestWithParam<WindowSize> {};

TEST_P(WindowScreenshot, ShowsTheFloorBothCarsAndTheHudAtTheirPlaces) {
    REQUIRE_DISPLAY();
    const WindowSize size = GetParam();
    TempDir dir("shot");
    WriteContent(dir / "content", TwoCarScene());
    const std::string png = dir / "shot.png";
    // --windowed is needed for the width and height to count, because a run without settings goes
    // full screen.
    RunPlan plan = Plan({"--data-dir", dir / "data", "--content-dir", dir / "content", "--windowed", "--width",
                         std::to_string(size.width), "--height", std::to_string(size.height), "--screenshot", png,
                         "--after-seconds", "2", "--quality", "mid", "--frame-stats", dir / "stats.json"});
    if (size.es) plan.env = {{"MESA_GL_VERSION_OVERRIDE", "3.0"}};  // no desktop 3.3 core: the ES 3 path
    const GameRun run = RunGame(plan);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    // Compares two booleans, so it fails both when the ES run does not report OpenGL ES and when a
    // desktop run does.
    EXPECT_EQ(run.err.find("OpenGL ES") != std::string::npos, size.es) << run.err;
    Picture pic;
    ASSERT_TRUE(pic.Load(png)) << "no PNG written";
    ASSERT_EQ(pic.width, size.width);
    ASSERT_EQ(pic.height, size.height);
    const int w = pic.width, h = pic.height;

    EXPECT_GT(DistinctColours(pic), 200) << "a blank or flat picture";

    double redX = 0, blueX = 0;
    // CountAll also reports where along x the colour lies, which is compared with the middle of
    // the picture below.
    const int red = CountAll(pic, Red, &redX);
    const int blue = CountAll(pic, Blue, &blueX);
    // The limit grows with the picture: 1843 pixels at 1280 by 720, 960 at 800 by 600.
    EXPECT_GT(red, w * h / 500) << "the red car's paint";
    EXPECT_GT(blue, w * h / 500) << "the blue car's paint";
    EXPECT_LT(redX, w / 2.0) << "the car at x = -3 is on the left (+x is to the right)";
    EXPECT_GT(blueX, w / 2.0);
    EXPECT_EQ(CountAll(pic, Green), 0) << "a switched-off renderer and a fully faded widget stay hidden";

    double glowX = 0;
    // The glow would lie near the middle if both lamps were lit, and to the right if the wrong one
    // were.
    EXPECT_GT(CountAll(pic, Glow, &glowX), 20) << "the lamp with emission on glows";
    EXPECT_LT(glowX, w / 2.0) << "... and only that one (the other is on the right)";
    EXPECT_GT(CountAll(pic, Violet), 50) << "particles are drawn";

    // Both cars draw the same body, cabin and wheel meshes: each goes to the card once.
    const auto stats = nlohmann::json::parse(ReadFile(dir / "stats.json"));
    // One floor, three meshes shared by the two cars and one cube shared by the two lamps. The
    // sphere with its renderer off must not be uploaded, or the count would be 6.
    EXPECT_EQ(stats["meshUploads"], 5) << "floor, body, cabin, wheel, lamp cube";

    // Labels: their colour inside their rectangles and nowhere else.
    const float scale = static_cast<float>(w) / 1920.f;
    // Glyph area shrinks with the square of the scale: 177 pixels at a width of 1280, 100 at 960
    // and 69 at 800.
    const int minGlyphPixels = static_cast<int>(400 * scale * scale);
    const PixelRect cash = CanvasRect(kCashAnchor, kCashOffset, kCashSize, w, h);
    const PixelRect time = CanvasRect(kTimeAnchor, kTimeOffset, kTimeSize, w, h);
    EXPECT_GT(CountIn(pic, cash, CashYellow), minGlyphPixels);
    // All pixels of the colour, less those in the rectangle grown by 3, leaves those elsewhere.
    // The margin allows for glyph edges that reach slightly over the border.
    EXPECT_EQ(CountAll(pic, CashYellow) - CountIn(pic, CanvasRect(kCashAnchor, kCashOffset, kCashSize, w, h, 3), CashYellow), 0);
    EXPECT_GT(CountIn(pic, time, TimeCyan), minGlyphPixels);
    EXPECT_EQ(CountAll(pic, TimeCyan) - CountIn(pic, CanvasRect(kTimeAnchor, kTimeOffset, kTimeSize, w, h, 3), TimeCyan), 0);

    // The health bar is filled to one half, from the left.
    const PixelRect bar = CanvasRect(kBarAnchor, kBarOffset, kBarSize, w, h);
    // At 1280 by 720 the bar spans x 440 to 840, so the cut is at 640.
    const int mid = (bar.x0 + bar.x1) / 2;
    // Two pixels are left out at each edge and on both sides of the cut, where colours blend.
    const PixelRect leftHalf{bar.x0 + 2, bar.y0 + 2, mid - 2, bar.y1 - 2}, rightHalf{mid + 2, bar.y0 + 2, bar.x1 - 2, bar.y1 - 2};
    // The left part is 196 by 24 pixels here, 4704 in all, so more than 4233 must be magenta.
    EXPECT_GT(CountIn(pic, leftHalf, Magenta), Area(leftHalf) * 9 / 10);
    EXPECT_EQ(CountIn(pic, rightHalf, Magenta), 0);

    // A half-transparent white veil: halfway between what is behind it and white.
    const PixelRect veil = CanvasRect(kVeilAnchor, kVeilOffset, kVeilSize, w, h);
    const std::uint8_t* inside = pic.At((veil.x0 + veil.x1) / 2, (veil.y0 + veil.y1) / 2);
    // What lies under the veil cannot be read from the same picture, so a pixel 6 to the right of
    // it stands for it.
    const std::uint8_t* behind = pic.At(veil.x1 + 6, (veil.y0 + veil.y1) / 2);
    // Alpha 80 in hexadecimal is 128 of 255, about one half. A background value of 100 should give
    // about 177.5 under the veil; the tolerance of 16 covers the difference between the two
    // places.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(inside[c], (behind[c] + 255) / 2.0, 16.0) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowScreenshot,
                         ::testing::Values(WindowSize{1280, 720, false}, WindowSize{800, 600, false}, WindowSize{960, 540, true}),
                         [](const auto& info) {
                             // The text becomes part of the test name, where GoogleTest takes
                             // letters, digits and underscores, and it has to differ for each
                             // entry.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    (info.param.es ? "_OpenGlEs3" : "");
                         });

// --- start-up without a display --------------------------------------------------------------------

TEST(WindowStart, WithoutADisplaySaysSoInOneLineAndPointsToHeadless) {
    // No REQUIRE_DISPLAY here: the test takes the display away itself, so it also runs on a
    // machine without one.
    TempDir dir("nodisplay");
    RunPlan plan = Plan({"--data-dir", dir / "data"});
    // All three have to go, as any one of them could still lead SDL to a video driver.
    plan.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    plan.timeoutSeconds = 20.0;
    const GameRun run = RunGame(plan);
    EXPECT_EQ(run.exitCode, 1);
    // Counts line ends in the whole error output, so a message from any other source fails this
    // too.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
}

TEST(WindowStart, WithoutAUsableOpenGlSaysSoInOneLineAndPointsToHeadless) {
    REQUIRE_DISPLAY();
    TempDir dir("nogl");
    RunPlan plan = Plan({"--data-dir", dir / "data", "--windowed"});
    // Both overrides are needed. Version 3.0 rules out the desktop 3.3 core, and with that alone
    // the game would take the ES 3 path, as the screenshot test shows; ES 2.0 closes that path as
    // well.
    plan.env = {{"MESA_GL_VERSION_OVERRIDE", "3.0"}, {"MESA_GLES_VERSION_OVERRIDE", "2.0"}};
    const GameRun run = RunGame(plan);
    EXPECT_EQ(run.exitCode, 1);
    // Only the game's own lines are counted, so that messages from the graphics driver on the same
    // output do no harm.
    const auto said = Lines(run.err, "crashyard:");
    ASSERT_EQ(said.size(), 1u) << run.err;
    EXPECT_NE(said[0].find("OpenGL"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("--headless"), std::string::npos) << said[0];
}

// --- the settings file ----------------------------------------------------------------------------

GameRun QuickRun(const TempDir& dir, std::vector<std::string> extra = {}) {
    // A second call with the same folder replaces the content and the screenshot but keeps the
    // data folder, so settings carry over from one run to the next. There is no --windowed, which
    // leaves the choice of full screen to the settings file.
    WriteContent(dir / "content", ojson::array({Light(), FixedCamera({0, 5, -10}, {20, 0, 0}), Floor(20, "#808080")}));
    std::vector<std::string> args{"--data-dir", dir / "data", "--content-dir", dir / "content", "--screenshot", dir / "s.png",
                                  "--after-seconds", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunGame(Plan(args));
}

TEST(WindowSettings, AFirstRunWritesTheDefaultsForThePlayerToEdit) {
    REQUIRE_DISPLAY();
    TempDir dir("settings_new");
    const GameRun run = QuickRun(dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The data folder held no settings file before the run, so what is read here was written by
    // the game.
    const auto j = nlohmann::json::parse(ReadFile(dir / "data/settings.json"));
    EXPECT_EQ(j["display"]["fullscreen"], true) << "borderless full screen unless asked otherwise";
    EXPECT_EQ(j["display"]["vsync"], true);
    EXPECT_EQ(j["graphics"]["quality"], "auto") << "decided by the renderer when the window opens";
    // An exact comparison works because both sides are the double nearest to 0.7. A value stored
    // as a float and widened on saving would read back as about 0.69999999 and fail.
    EXPECT_EQ(j["audio"]["music"], 0.7);
    EXPECT_EQ(j["controls"]["keyboard"]["SteerLeft"], nlohmann::json::array({"Left", "A"}));
    EXPECT_EQ(j["controls"]["keyboard"]["Boost"], nlohmann::json::array({"Left Shift"}));
    EXPECT_EQ(j["controls"]["gamepad"]["Throttle"], nlohmann::json::array({"righttrigger", "dpup"}));
    Picture pic;
    ASSERT_TRUE(pic.Load(dir / "s.png"));
    EXPECT_EQ(pic.width, 1280) << "full screen fills the (virtual) desktop";
    EXPECT_EQ(pic.height, 720);
}

TEST(WindowSettings, ThePlayersFileIsUsedAndKeptAndEachProblemIsReportedOnce) {
    REQUIRE_DISPLAY();
    TempDir dir("settings_edit");
    const std::string file = dir / "data/settings.json";
    // Good and bad values stand side by side in one section to show that each is judged by itself:
    // the width of 1000 is used although the height is not a number. Other keys are left out, so
    // that the run has to add them.
    WriteFile(file, R"({
  "display": {"fullscreen": false, "width": 1000, "height": "tall"},
  "graphics": {"quality": "ultra"},
  "controls": {"keyboard": {"Throttle": ["Up", "A"], "Shoot": ["A"], "Boost": ["Space"], "Jump": ["J"],
                            "Camera": ["NoSuchKey"]}},
  "myNote": "keep me"
})");
    const GameRun run = QuickRun(dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Picture pic;
    ASSERT_TRUE(pic.Load(dir / "s.png"));
    EXPECT_EQ(pic.width, 1000) << "the file's window width";
    EXPECT_EQ(pic.height, 720) << "a bad height falls back to the default";

    const std::string log = ReadFile(dir / "data/crashyard.log");
    // The size of 1 checks two things for each problem: it is reported, and it is not repeated.
    EXPECT_EQ(Lines(log, "display.height must be").size(), 1u) << log;
    EXPECT_EQ(Lines(log, "graphics.quality must be").size(), 1u) << log;
    EXPECT_EQ(Lines(log, "no action 'Jump'").size(), 1u) << log;
    EXPECT_EQ(Lines(log, "'NoSuchKey' for Camera is not a key name").size(), 1u) << log;
    // A (SteerLeft's) taken by Throttle and by Shoot, Space (Handbrake's) by Boost.
    const auto conflicts = Lines(log, "is bound to both");
    // Three actions share A, but each later one is reported against SteerLeft, the first holder,
    // so there is no fourth line for Throttle with Shoot. This must be an ASSERT because the lines
    // below index the list.
    ASSERT_EQ(conflicts.size(), 3u) << log;
    EXPECT_NE(conflicts[0].find("'A' is bound to both SteerLeft and Throttle"), std::string::npos) << conflicts[0];
    // Boost comes before Shoot, though the file lists Shoot first, so the order of the messages
    // does not follow the file.
    EXPECT_NE(conflicts[1].find("'Space' is bound to both Handbrake and Boost"), std::string::npos) << conflicts[1];
    EXPECT_NE(conflicts[2].find("'A' is bound to both SteerLeft and Shoot"), std::string::npos) << conflicts[2];

    const auto j = nlohmann::json::parse(ReadFile(file));
    EXPECT_EQ(j["myNote"], "keep me") << "keys the game does not know stay";
    // The fallback of 720 applies to the run alone; it must not be written back over what the
    // player typed.
    EXPECT_EQ(j["display"]["height"], "tall") << "the player's own value is not overwritten";
    EXPECT_EQ(j["graphics"]["quality"], "ultra");
    EXPECT_EQ(j["controls"]["keyboard"]["Shoot"], nlohmann::json::array({"A"}));
    EXPECT_EQ(j["display"]["vsync"], true) << "missing keys are added with their defaults";
    EXPECT_EQ(j["audio"]["effects"], 1.0);
    EXPECT_EQ(j["controls"]["keyboard"]["Pause"], nlohmann::json::array({"Escape"}));
}

TEST(WindowSettings, AnUnreadableFileIsSetAsideAndTheDefaultsAreWritten) {
    REQUIRE_DISPLAY();
    TempDir dir("settings_corrupt");
    const std::string file = dir / "data/settings.json";
    // JSON cut off in the middle of a word, as after an interrupted write, so no part of it can be
    // parsed as a whole document.
    WriteFile(file, "{ \"display\": { \"fullscreen\": fal");
    const GameRun run = QuickRun(dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int asideCount = 0;
    // The end of the new name is not known here, so the folder is searched. rfind with position 0
    // tests whether the name starts with the prefix.
    for (const auto& entry : fs::directory_iterator(dir / "data"))
        if (entry.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) {
            ++asideCount;
            // The old text must survive unchanged, so that a player can still recover settings
            // from it.
            EXPECT_EQ(ReadFile(entry.path().string()), "{ \"display\": { \"fullscreen\": fal");
        }
    EXPECT_EQ(asideCount, 1);
    // The fresh file takes the old name, so the next run finds valid settings.
    const auto j = nlohmann::json::parse(ReadFile(file));
    EXPECT_EQ(j["display"]["fullscreen"], true);
}

TEST(WindowSettings, CommandLineChoicesApplyToThisRunOnly) {
    REQUIRE_DISPLAY();
    TempDir dir("settings_cli");
    // This run creates the settings file, so the comparison at the end is with the defaults as the
    // game wrote them.
    ASSERT_EQ(QuickRun(dir).exitCode, 0);
    const std::string before = ReadFile(dir / "data/settings.json");
    // The file asks for full screen and no --windowed is given, yet the picture must be 640 by
    // 480: giving a size is enough to get a window.
    const GameRun run = QuickRun(dir, {"--width", "640", "--height", "480", "--quality", "low", "--master-volume", "0.2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Picture pic;
    ASSERT_TRUE(pic.Load(dir / "s.png"));
    EXPECT_EQ(pic.width, 640);
    EXPECT_EQ(pic.height, 480);
    // The whole text is compared, so even saving the same values in another layout would fail.
    EXPECT_EQ(ReadFile(dir / "data/settings.json"), before);
}

// --- sounds ----------------------------------------------------------------------------------------

struct Wav {
    // Load appends to samples and does not clear them, so use a new object for each file.
    int rate = 0, channels = 0, bits = 0;
    std::vector<float> samples;
    bool Load(const std::string& file) {
        const std::string d = ReadFile(file);
        // compare returns 0 when the text is equal, so any other result means a wrong tag. The
        // length check comes first because the fields below are read at fixed places within the
        // first 44 bytes.
        if (d.size() < 44 || d.compare(0, 4, "RIFF") || d.compare(8, 4, "WAVE")) return false;
        // WAV numbers have their low byte first. The casts to unsigned char stop a byte of 128 or
        // more from becoming negative and spoiling the upper bits: FF 7F gives 32767.
        auto u16 = [&d](std::size_t at) { return static_cast<int>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8); };
        auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16; };
        // These offsets hold for a plain 44-byte header with the sample data right behind it. A
        // file with further chunks before the data would be misread.
        channels = u16(22);
        rate = static_cast<int>(u32(24));
        bits = u16(34);
        const std::uint32_t bytes = u32(40);
        // Stops at the declared length or at the end of the file, whichever comes first, so a file
        // cut short is not read past its end. Samples are taken as 16-bit whatever bits says; the
        // test checks that field.
        for (std::size_t i = 44; i + 1 < 44 + bytes && i + 1 < d.size(); i += 2)
            samples.push_back(static_cast<float>(static_cast<std::int16_t>(u16(i))) / 32767.f);
        return true;
    }
};

TEST(WindowSounds, TheMadeSoundsExportAsCleanWavFiles) {
    TempDir dir("sounds");
    RunPlan plan = Plan({"--export-sounds", dir / "wav"});
    // Exporting needs no window, so this runs without a display and without REQUIRE_DISPLAY.
    plan.unset = {"DISPLAY"};
    const GameRun run = RunGame(plan);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"Engine", "Boost", "Impact", "ImpactHeavy", "Explosion", "CountdownBeep", "CountdownGo",
                             "ButtonTap", "CashRegister", "PowerUp", "Spray", "Screwdriver", "Oil", "Shot", "Splash"}) {
        SCOPED_TRACE(name);
        Wav wav;
        ASSERT_TRUE(wav.Load(dir / (std::string("wav/") + name + ".wav")));
        EXPECT_EQ(wav.rate, 44100);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.bits, 16);
        // 44100 / 20 = 2205 samples. As an ASSERT it also protects the calls of front and back
        // below, which need at least one sample.
        ASSERT_GT(wav.samples.size(), 44100u / 20) << "at least 50 ms";
        float peak = 0.f, maxStep = 0.f;
        for (std::size_t i = 0; i < wav.samples.size(); ++i) {
            peak = std::max(peak, std::abs(wav.samples[i]));
            // The largest jump between neighbouring samples, used as the measure for the join of
            // the loop. The first sample has no neighbour before it and is skipped.
            if (i) maxStep = std::max(maxStep, std::abs(wav.samples[i] - wav.samples[i - 1]));
        }
        EXPECT_GT(peak, 0.3f) << "audible";
        EXPECT_LE(peak, 0.91f) << "headroom: no clipping when a few play at once";
        if (std::string(name) == "Engine") {
            EXPECT_EQ(wav.samples.size(), 44100u) << "one-second loop";
            // When the loop repeats, the last sample is followed by the first. That jump may be no
            // larger than the ones the sound already contains.
            EXPECT_LE(std::abs(wav.samples.front() - wav.samples.back()), maxStep) << "the loop joins without a click";
        } else {
            // A sound played once starts from silence and returns to it, so both ends must be near
            // zero: 0.01 is about 327 of 32767.
            EXPECT_LT(std::abs(wav.samples.front()), 0.01f) << "starts without a click";
            EXPECT_LT(std::abs(wav.samples.back()), 0.01f) << "ends without a click";
        }
    }
}

// The root mean square of headerless 16-bit samples, low byte first. Silence gives 0, while a file
// without samples gives -1, so the caller can tell a quiet run from one that wrote no sound.
double RmsOfRaw(const std::string& file) {
    const std::string d = ReadFile(file);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < d.size(); i += 2, ++n) {
        const auto s = static_cast<std::int16_t>(static_cast<unsigned char>(d[i]) | static_cast<unsigned char>(d[i + 1]) << 8);
        sum += static_cast<double>(s) * s;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : -1.0;
}

TEST(WindowSounds, PlaysSourcesThroughTheMixerWithDistanceAndVolumes) {
    REQUIRE_DISPLAY();
    struct Case {
        const char* what;
        // Measured along x: the source has the same height and depth as the camera, which carries
        // the listener.
        float distance;  // of the source from the listener, m
        float spatialBlend;
        std::vector<std::string> args;
        bool audible;
    };
    // The far source, at 600, lies beyond the maxDistance of 500 set below. The two volume cases
    // repeat the first one with a single option added, so that option alone must make the
    // difference.
    const Case cases[] = {
        {"a flat source plays", 0.f, 0.f, {}, true},
        {"a positioned source nearby plays", 3.f, 1.f, {}, true},
        {"a positioned source beyond its range is silent", 600.f, 1.f, {}, false},
        {"master volume 0 silences everything", 0.f, 0.f, {"--master-volume", "0"}, false},
        {"effects volume 0 silences effects", 0.f, 0.f, {"--effects-volume", "0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so neither settings nor sound output from an earlier case
        // can be read by mistake.
        TempDir dir("mixer");
        ojson camera = FixedCamera({0, 2, -6}, {10, 0, 0});
        camera["components"].push_back({{"type", "AudioListener"}});
        // Looping and starting on awake keep the sound going for the whole run without any input,
        // so it takes up most of the recording.
        const ojson source = {{"name", "Hum"},
                              {"position", {c.distance, 2, -6}},
                              {"components",
                               {{{"type", "AudioSource"}, {"clip", "Engine"}, {"loop", true}, {"playOnAwake", true},
                                 {"spatialBlend", c.spatialBlend}, {"minDistance", 1.0}, {"maxDistance", 500.0}}}}};
        WriteContent(dir / "content", ojson::array({Light(), camera, Floor(20, "#808080"), source}));
        std::vector<std::string> args{"--data-dir", dir / "data", "--content-dir", dir / "content", "--windowed",
                                      "--width", "320", "--height", "240", "--screenshot", dir / "s.png", "--after-seconds", "1.5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string raw = dir / "out.raw";
        RunPlan plan = Plan(args);
        // SDL's disk driver writes the mixed output to this file instead of a sound card, so the
        // test measures what a player would hear, and no audio device is needed.
        plan.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw}};
        const GameRun run = RunGame(plan);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const double rms = RmsOfRaw(raw);
        // Checked first because -1 would also pass the test for silence below.
        ASSERT_GE(rms, 0.0) << "no sound output written";
        // The two limits lie far apart: 300 is about one percent of full scale, while below 1 is
        // less than one step of a 16-bit sample.
        if (c.audible)
            EXPECT_GT(rms, 300.0);
        else
            EXPECT_LT(rms, 1.0);
    }
}

}  // namespace
}  // namespace cy::test
