/*
 * Launches the game as a child process on an Xvfb display, feeds it input, and turns its output
 * files and screenshots into values a test can assert on. A test writes content with the JSON
 * builders, hands a plan to RunGame, and afterwards loads the PNG and counts pixels. RunGame gets
 * its display from VirtualDisplay, whose two process-wide states (shared and isolated) outlive
 * single runs and are shut down when the test program ends. DisplayInput is a separate X client on
 * the same display, so its events arrive while RunGame is polling, from callbacks that run on the
 * polling thread.
 */
#include "WindowHarness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

extern char** environ;

namespace cy::test {

namespace fs = std::filesystem;

// --- the virtual display ---------------------------------------------------------------------

namespace {

// One display slot. `tried` records that setup ran, whatever its outcome; `pid` stays -1 unless
// this process started the server itself, which is what Shutdown goes by.
struct DisplayState {
    bool tried = false;
    std::string name;
    std::string why;
    pid_t pid = -1;
};
// Both slots are function-local statics, so they are built on first use and each keeps its result
// for the whole process.
DisplayState& Display(bool isolated) {
    static DisplayState shared, own;
    return isolated ? own : shared;
}

// Returns the first executable match in PATH order, or an empty string. Empty PATH entries, which
// a shell reads as the current folder, are skipped.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
    return {};
}

class DisplayEnvironment : public ::testing::Environment {
public:
    void TearDown() override { VirtualDisplay::Shutdown(); }
};
// Registration happens during static initialisation, before RUN_ALL_TESTS. GoogleTest takes
// ownership of the environment, so nothing here deletes it; the pointer exists just to give the
// call a place to run.
[[maybe_unused]] const auto* g_environment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace

// The first call for a slot does the work and later calls repeat its answer, a failure included,
// so a missing Xvfb costs one search rather than one per test.
std::string VirtualDisplay::Get(std::string* why, bool isolated) {
    DisplayState& d = Display(isolated);
    if (!d.tried) {
        d.tried = true;
        // An isolated display ignores the variable, because the display it names may be in use by
        // other processes.
        const char* given = isolated ? nullptr : std::getenv("CRASHYARD_TEST_DISPLAY");
        if (given && *given) {
            d.name = given;
        } else if (const std::string xvfb = FindOnPath("Xvfb"); xvfb.empty()) {
            d.why = "Xvfb is not installed (Debian package xvfb); the window tests need a virtual display";
        } else {
            // -displayfd: Xvfb picks a free display number and writes it once it accepts clients.
            int fds[2];
            if (::pipe(fds) != 0) {
                d.why = "cannot make a pipe for Xvfb";
            } else {
                // The child keeps the write end open across exec, and Xvfb reports through it. The
                // parent has to close its own copy before reading: otherwise the pipe would never
                // reach end of file if Xvfb died, and the read loop would hang.
                const pid_t pid = ::fork();
                if (pid == 0) {
                    ::close(fds[0]);
                    const int devnull = ::open("/dev/null", O_WRONLY);
                    ::dup2(devnull, 1);
                    ::dup2(devnull, 2);
                    // Xvfb takes the descriptor as decimal text. The `-noreset` below keeps the
                    // server from resetting when its last client leaves, which happens between two
                    // game runs on the same display.
                    const std::string fd = std::to_string(fds[1]);
                    ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                            "-noreset", static_cast<char*>(nullptr));
                    ::_exit(127);
                }
                ::close(fds[1]);
                d.pid = pid;
                std::string number;
                char c;
                // Reads until the newline Xvfb writes after the number (or until it dies).
                while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
                ::close(fds[0]);
                // No digits means the pipe closed early, as it does when exec fails and the child
                // leaves with 127. The child is then reaped so that no zombie remains.
                if (number.empty()) {
                    d.why = "Xvfb did not start";
                    ::kill(d.pid, SIGTERM);
                    ::waitpid(d.pid, nullptr, 0);
                    d.pid = -1;
                } else {
                    // If Xvfb writes "99" and a newline, the name becomes ":99".
                    d.name = ":" + number;
                }
            }
        }
    }
    // On success this stores an empty string, so callers should test the returned name and use
    // `why` for the message.
    if (why) *why = d.why;
    return d.name;
}

void VirtualDisplay::Shutdown() {
    for (bool isolated : {false, true}) {
        DisplayState& d = Display(isolated);
        // A display taken from the environment has no pid here and is left running. `tried` and
        // `name` stay set, so a later Get starts no new server.
        if (d.pid > 0) {
            ::kill(d.pid, SIGTERM);
            ::waitpid(d.pid, nullptr, 0);
            d.pid = -1;
        }
    }
}

// --- running the game ---------------------------------------------------------------------------

GameRun RunGame(const RunPlan& plan) {
    GameRun r;
    // The names depend on the process id alone, so runs within one process must follow one
    // another; two at once would write to the same files.
    const std::string base = (fs::temp_directory_path() / ("cy_frontend_" + std::to_string(::getpid()))).string();
    const std::string outFile = base + ".out", errFile = base + ".err";

    // Building a map first gives each variable one value. The order of the edits sets the
    // priority: inherited values, then the harness defaults, then plan.env, and plan.unset last.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        // Splitting at the first '=' keeps later ones in the value: "A=b=c" becomes A with "b=c".
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    std::string why;
    const std::string display = VirtualDisplay::Get(&why, plan.isolatedDisplay);
    // When no virtual display could be had, an inherited DISPLAY stays as it was.
    if (!display.empty()) env["DISPLAY"] = display;
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    env["SDL_AUDIODRIVER"] = "dummy";
    // With this variable present SDL could open its window on a Wayland session instead of the X
    // display.
    env.erase("WAYLAND_DISPLAY");
    for (const auto& [k, v] : plan.env) env[k] = v;
    for (const std::string& k : plan.unset) env.erase(k);
    // These strings own the memory that envp points into, so they must live until execve has run
    // in the child.
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Output goes to files rather than pipes: the parent reads nothing until the game has
        // ended, and a full pipe would block the game.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(CRASHYARD_APP)};
        for (const std::string& a : plan.args) argv.push_back(const_cast<char*>(a.c_str()));
        // execve finds the end of both arrays by their null pointer.
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        ::execve(CRASHYARD_APP, argv.data(), envp.data());
        ::_exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    // Without a callback this phase counts as done, and the steps can start on the first pass.
    bool calledBack = !plan.whileRunning;
    std::size_t nextStep = 0;
    bool stopSent = false;
    int status = 0;
    for (;;) {
        // WNOHANG keeps the loop turning. The exit check comes first, so steps still pending when
        // the game ends are not run, and stepsDone shows how far it got.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Callbacks and step delays run on this thread, so the limit is checked between them, not
        // during them. After SIGKILL the blocking wait collects the child.
        if (elapsed > plan.timeoutSeconds) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        if (!calledBack) {
            // An empty waitForText is found at position 0, so the file existing is then enough.
            const bool ready = plan.waitForFile.empty() ||
                               (fs::exists(plan.waitForFile) && ReadFile(plan.waitForFile).find(plan.waitForText) != std::string::npos);
            if (ready) {
                calledBack = true;
                plan.whileRunning();
            }
        } else if (nextStep < plan.steps.size()) {
            const RunStep& step = plan.steps[nextStep];
            // Occurrences are counted from the start of the file, not from the previous step. To
            // wait for the second "driving" line a step asks for 2, even if an earlier step
            // already saw the first.
            const bool ready = fs::exists(step.waitForFile) &&
                               (step.waitForText.empty() || CountOf(ReadFile(step.waitForFile), step.waitForText) >= step.occurrences);
            if (ready) {
                if (step.delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(step.delaySeconds));
                if (step.action) step.action();
                ++nextStep;
                r.stepsDone = static_cast<int>(nextStep);
            }
        } else if (plan.stopAfterSteps && !stopSent) {
            ::kill(pid, SIGTERM);
            // The signal is sent once; the loop then goes on until the game exits or the time-out
            // strikes.
            stopSent = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A run that timed out or died from a signal gives -1; a failed execve gives 127.
    r.exitCode = !r.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(outFile);
    r.err = ReadFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return r;
}

// --- keys and clicks ----------------------------------------------------------------------------

struct DisplayInput::Api {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*open)(const char*) = nullptr;
    int (*close)(void*) = nullptr;
    int (*sync)(void*, int) = nullptr;
    unsigned char (*keycode)(void*, unsigned long) = nullptr;
    int (*key)(void*, unsigned, int, unsigned long) = nullptr;
    int (*button)(void*, unsigned, int, unsigned long) = nullptr;
    int (*motion)(void*, int, int, int, unsigned long) = nullptr;
};

DisplayInput::DisplayInput() : api_(std::make_unique<Api>()) {
    Api& a = *api_;
    a.x11 = ::dlopen("libX11.so.6", RTLD_NOW);
    a.xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
    // Leaves the function pointers null; Connect turns that into a message instead of calling
    // through them.
    if (!a.x11 || !a.xtst) return;
    a.open = reinterpret_cast<void* (*)(const char*)>(::dlsym(a.x11, "XOpenDisplay"));
    a.close = reinterpret_cast<int (*)(void*)>(::dlsym(a.x11, "XCloseDisplay"));
    a.sync = reinterpret_cast<int (*)(void*, int)>(::dlsym(a.x11, "XSync"));
    a.keycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(::dlsym(a.x11, "XKeysymToKeycode"));
    a.key = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(::dlsym(a.xtst, "XTestFakeKeyEvent"));
    a.button = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(::dlsym(a.xtst, "XTestFakeButtonEvent"));
    a.motion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(::dlsym(a.xtst, "XTestFakeMotionEvent"));
}

DisplayInput::~DisplayInput() {
    // The connection has to close before the libraries are unloaded, since `close` points into
    // libX11. A non-null display implies that Connect found `close`.
    if (api_->display) api_->close(api_->display);
    if (api_->xtst) ::dlclose(api_->xtst);
    if (api_->x11) ::dlclose(api_->x11);
}

// Must succeed before the other methods are used: they call through the pointers and the display
// without checking them.
std::string DisplayInput::Connect(const std::string& displayName) {
    Api& a = *api_;
    if (!a.x11 || !a.xtst || !a.open || !a.close || !a.sync || !a.keycode || !a.key || !a.button || !a.motion)
        return "libX11/libXtst are not installed (Debian packages libx11-6, libxtst6)";
    a.display = a.open(displayName.c_str());
    return a.display ? "" : "cannot connect to " + displayName;
}

// Moves to absolute coordinates on screen 0. XSync sends the buffered request and waits until the
// server has handled it; without it the event could sit in this client's buffer during the sleeps
// that follow.
void DisplayInput::MoveTo(int x, int y) {
    api_->motion(api_->display, 0, x, y, 0);
    api_->sync(api_->display, 0);
}

void DisplayInput::Click(int x, int y) {
    MoveTo(x, y);
    // The window sees the pointer arrive before the press, as with a hand on a mouse.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Button(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Button(false);
}

void DisplayInput::Button(bool down) {
    api_->button(api_->display, 1, down ? 1 : 0, 0);
    api_->sync(api_->display, 0);
}

void DisplayInput::Key(unsigned long keysym, bool down) {
    // The server takes key codes, so the keysym is looked up in its keyboard map. Just that one
    // key is pressed, with no modifiers.
    api_->key(api_->display, api_->keycode(api_->display, keysym), down ? 1 : 0, 0);
    api_->sync(api_->display, 0);
}

// The key stays down for 60 ms, which gives a program that samples key state once a frame time to
// notice it.
void DisplayInput::Tap(unsigned long keysym) {
    Key(keysym, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Key(keysym, false);
}

// --- files ----------------------------------------------------------------------------------------

TempDir::TempDir(const std::string& name) {
    path_ = (fs::temp_directory_path() / ("cy_fe_" + name + "_" + std::to_string(::getpid()))).string();
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // CRASHYARD_TEST_KEEP=1 keeps the folders (screenshots, logs) for a look after a failure.
    if (const char* keep = std::getenv("CRASHYARD_TEST_KEEP"); keep && *keep == '1') return;
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// A missing or unreadable file gives an empty string, so pollers can treat "not there yet" and
// "nothing in it" alike.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Matches do not overlap: "aa" occurs twice in "aaaa". The guard for empty text matters, because
// the search would otherwise find it at the same position for ever.
int CountOf(const std::string& haystack, const std::string& text) {
    if (text.empty()) return 0;
    int n = 0;
    for (std::size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) ++n;
    return n;
}

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // game started next reads it.
    std::ofstream(path, std::ios::binary) << text;
}

void WriteContent(const std::string& contentDir, const ojson& objects) {
    WriteFile(contentDir + "/scenes/BuildList.json", R"([{"name": "WindowTest", "path": "scenes/WindowTest.json"}])");
    ojson scene = {{"objects", objects}};
    WriteFile(contentDir + "/scenes/WindowTest.json", scene.dump(2));
}

// --- pictures ----------------------------------------------------------------------------------------

bool Picture::Load(const std::string& pngFile) {
    int n = 0;
    // The final 3 asks for RGB whatever the file holds, so the buffer has three bytes per pixel;
    // 1280x720 gives 2,764,800. `n` receives the file's own channel count and is not used.
    unsigned char* data = stbi_load(pngFile.c_str(), &width, &height, &n, 3);
    if (!data) return false;
    rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(data);
    return true;
}

// Clamps the rectangle to the picture, so parts outside add nothing: x from -5 to 3 visits columns
// 0, 1 and 2.
int CountIn(const Picture& p, const PixelRect& r, const PixelTest& test) {
    int n = 0;
    for (int y = std::max(0, r.y0); y < std::min(p.height, r.y1); ++y)
        for (int x = std::max(0, r.x0); x < std::min(p.width, r.x1); ++x) n += test(p.At(x, y)) ? 1 : 0;
    return n;
}

int CountAll(const Picture& p, const PixelTest& test, double* meanX, double* meanY) {
    int n = 0;
    double sx = 0, sy = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (test(p.At(x, y))) {
                ++n;
                sx += x;
                sy += y;
            }
    // With no match the mean is -1, a position no pixel has. Callers comparing means should check
    // the count first.
    if (meanX) *meanX = n ? sx / n : -1;
    if (meanY) *meanY = n ? sy / n : -1;
    return n;
}

// Packs each pixel into one integer, for example 12, 34, 56 in hex into 0x123456, and counts the
// different values.
int DistinctColours(const Picture& p) {
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        seen.insert(static_cast<std::uint32_t>(p.rgb[i]) << 16 | static_cast<std::uint32_t>(p.rgb[i + 1]) << 8 | p.rgb[i + 2]);
    return static_cast<int>(seen.size());
}

// --- content pieces ------------------------------------------------------------------------------------

ojson Light() {
    return {{"name", "Sun"},
            {"rotation", {50, 30, 0}},
            {"components", {{{"type", "Light"}, {"lightType", "Directional"}, {"intensity", 1.0}}}}};
}

ojson FixedCamera(const std::vector<float>& position, const std::vector<float>& eulerDegrees, float fov) {
    return {{"name", "Main Camera"},
            {"tag", "MainCamera"},
            {"position", position},
            {"rotation", eulerDegrees},
            {"components", {{{"type", "Camera"}, {"fieldOfView", fov}}}}};
}

// The mesh text uses whole units, so 20.5 is drawn as 20, while the collider keeps the fraction.
// The collider is 1 thick and centred at -0.5, which puts its top at height 0, level with the
// plane.
ojson Floor(float size, const std::string& colour, bool withCollider) {
    ojson components = {{{"type", "MeshFilter"}, {"mesh", "Plane(size=" + std::to_string(int(size)) + "x" + std::to_string(int(size)) + ")"}},
                        {{"type", "MeshRenderer"}, {"materials", {{{"name", "FloorPaint"}, {"color", colour}}}}}};
    if (withCollider)
        components.push_back({{"type", "BoxCollider"}, {"size", {size, 1.0, size}}, {"center", {0, -0.5, 0}}});
    return {{"name", "Floor"}, {"tag", "MapFloor"}, {"components", components}};
}

ojson BoxCar(const std::string& name, const std::vector<float>& position, float yawDegrees, const std::string& colour) {
    ojson wheels = ojson::array();
    // Wheels 0 and 1 are the front pair at z 1.35, with even indices on the negative x side. A
    // centre at -0.25 and a radius of 0.38 put the tyre bottoms 0.63 below the car's origin.
    const float wx[4] = {-0.95f, 0.95f, -0.95f, 0.95f}, wz[4] = {1.35f, 1.35f, -1.35f, -1.35f};
    for (int i = 0; i < 4; ++i)
        wheels.push_back({{"name", "Wheel" + std::to_string(i)},
                          {"position", {wx[i], -0.25f, wz[i]}},
                          {"components",
                           {{{"type", "MeshFilter"}, {"mesh", "Wheel(radius=0.38, width=0.3)"}},
                            {{"type", "MeshRenderer"}, {"materials", {{{"name", "Tyre"}, {"color", "#1A1A1A"}}}}}}}});
    wheels.push_back({{"name", "Cabin"},
                      {"position", {0, 0.65f, -0.3f}},
                      {"components",
                       {{{"type", "MeshFilter"}, {"mesh", "RoundedBox(size=1.6x0.6x2, radius=0.15, segments=2)"}},
                        {{"type", "MeshRenderer"}, {"materials", {{{"name", "Glass"}, {"color", "#202833"}, {"smoothness", 0.9}}}}}}}});
    return {{"name", name},
            {"position", position},
            {"rotation", {0, yawDegrees, 0}},
            {"components",
             {{{"type", "MeshFilter"}, {"mesh", "RoundedBox(size=2x0.8x4.4, radius=0.2, segments=3)"}},
              {{"type", "MeshRenderer"}, {"materials", {{{"name", name + "Paint"}, {"color", colour}, {"smoothness", 0.6}}}}}}},
            {"children", wheels}};
}

// The object's name is part of the widget paths, as in "Hud/Switch/Check", so renaming it breaks
// scenes that refer to their widgets that way.
ojson Canvas(const ojson& children) {
    return {{"name", "Hud"},
            {"components", {{{"type", "Canvas"}, {"referenceResolution", {1920, 1080}}, {"matchWidthOrHeight", 0}}}},
            {"children", children}};
}

// Both anchors are the same point, so sizeDelta is the label's full size rather than an inset.
// With anchor {1, 1} the label's own top-right corner is what the offset moves.
ojson Label(const std::string& name, const std::string& text, const std::string& colour, std::vector<float> anchor,
            std::vector<float> offset, std::vector<float> size, float fontSize, const std::string& alignment) {
    return {{"name", name},
            {"components",
             {{{"type", "RectTransform"}, {"anchorMin", anchor}, {"anchorMax", anchor}, {"pivot", anchor},
               {"anchoredPosition", offset}, {"sizeDelta", size}},
              {{"type", "Text"}, {"text", text}, {"fontSize", fontSize}, {"color", colour}, {"alignment", alignment},
               {"raycastTarget", false}}}}};
}

}  // namespace cy::test
