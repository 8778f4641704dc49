#pragma once
// Runs the real `crashyard` executable in a window on a virtual X display (Xvfb with Mesa's
// software renderer), with a content folder the test writes, and reads back what it drew.
//
// The display: the one named by CRASHYARD_TEST_DISPLAY (CI starts one), else an Xvfb the
// harness starts itself; tests skip with a message when Xvfb is not installed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cy::test {

using ojson = nlohmann::ordered_json;

/// A virtual X display for the tests, shared by every test of the binary.
class VirtualDisplay {
public:
    /// The display name (":99"), or "" with `why` set when none can be had. An `isolated`
    /// display is always this process's own Xvfb: tests that send key presses and clicks
    /// must not reach another test's window.
    static std::string Get(std::string* why, bool isolated = false);
    static void Shutdown();
};

struct GameRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    bool timedOut = false;
    int stepsDone = 0;  ///< steps of RunPlan::steps that ran
};

/// One thing to do while the game runs, once a file holds a text often enough.
struct RunStep {
    std::string waitForFile;
    std::string waitForText;    ///< empty: the file existing is enough
    int occurrences = 1;        ///< ... at least this many times
    double delaySeconds = 0.0;  ///< then wait this long before acting
    std::function<void()> action;
};

struct RunPlan {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  ///< added to (or, with an empty value, removed from) the environment
    std::vector<std::string> unset;          ///< removed from the environment
    bool isolatedDisplay = false;            ///< run on this process's own Xvfb
    double timeoutSeconds = 90.0;
    /// Called while the game runs, once `waitForFile` exists (when set); then the harness
    /// waits for the game to end.
    std::function<void()> whileRunning;
    std::string waitForFile;
    std::string waitForText;  ///< ... and contains this text
    /// Run in order after `whileRunning`; each waits for its own text.
    std::vector<RunStep> steps;
    /// Once the last step has run, end the game as a window manager would (SIGTERM, which
    /// the game takes as the window being closed) instead of waiting for it to end.
    bool stopAfterSteps = false;
};

inline RunPlan Plan(std::vector<std::string> args) {
    RunPlan s;
    s.args = std::move(args);
    return s;
}

/// Runs CRASHYARD_APP with `plan` and waits for it (killing it after the time-out).
GameRun RunGame(const RunPlan& plan);

/// A fresh folder under the temporary directory, removed when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& name);
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& child) const { return path_ + "/" + child; }

private:
    std::string path_;
};

/// A content folder with one scene (build index 0) made of `objects`.
void WriteContent(const std::string& contentDir, const ojson& objects);
std::string ReadFile(const std::string& path);
/// Times `text` occurs in `haystack`.
int CountOf(const std::string& haystack, const std::string& text);
void WriteFile(const std::string& path, const std::string& text);

/// An RGB picture read from a PNG file; (0, 0) is the top-left pixel.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool Load(const std::string& pngFile);
    const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

/// A rectangle in picture pixels (top-left origin).
struct PixelRect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
};

using PixelTest = std::function<bool(const std::uint8_t*)>;
/// Pixels inside `r` passing `test`.
int CountIn(const Picture& p, const PixelRect& r, const PixelTest& test);
/// Pixels of the whole picture passing `test`, and their mean position.
int CountAll(const Picture& p, const PixelTest& test, double* meanX = nullptr, double* meanY = nullptr);
int DistinctColours(const Picture& p);

// --- keys and clicks ---------------------------------------------------------------------------

/// Key presses and mouse clicks sent to an X display through its test extension (the way a
/// person's reach the window). libX11 and libXtst are loaded at run time, so the test
/// binary needs no X libraries to build.
class DisplayInput {
public:
    DisplayInput();
    ~DisplayInput();
    DisplayInput(const DisplayInput&) = delete;
    DisplayInput& operator=(const DisplayInput&) = delete;
    /// "" when connected, else why not (missing libraries or display).
    std::string Connect(const std::string& displayName);
    void MoveTo(int x, int y);
    /// A left click at screen pixel (x, y), top-left origin.
    void Click(int x, int y);
    /// Holds (true) or lets go of the left mouse button where the pointer is.
    void Button(bool down);
    void Key(unsigned long keysym, bool down);
    /// Press and release.
    void Tap(unsigned long keysym);

private:
    struct Api;
    std::unique_ptr<Api> api_;
};

constexpr unsigned long kKeyF12 = 0xffc9;  // XK_F12

// --- content pieces ------------------------------------------------------------------------

ojson Light();
ojson FixedCamera(const std::vector<float>& position, const std::vector<float>& eulerDegrees, float fov = 60.f);
ojson Floor(float size, const std::string& colour, bool withCollider = false);
/// A box car: a body and four wheels, painted `colour`.
ojson BoxCar(const std::string& name, const std::vector<float>& position, float yawDegrees, const std::string& colour);
/// A canvas laid out for 1920×1080 scaled to the window's width, with `children`.
ojson Canvas(const ojson& children);
/// A label anchored at a corner: `anchor` (0..1, 0..1), pivot the same, offset and size in
/// canvas units.
ojson Label(const std::string& name, const std::string& text, const std::string& colour, std::vector<float> anchor,
            std::vector<float> offset, std::vector<float> size, float fontSize, const std::string& alignment);

}  // namespace cy::test
