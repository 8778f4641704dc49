// Frame time of the game window on Mesa's software renderer: a derby as the player sees it
// (the first arena's layout, the player's car in front of the follow camera and ten
// opponents, each car of about fifty parts trailing smoke) and a HUD, at 1280×720 for each
// quality preset. Runs the real `crashyard` next to this program on a virtual X display
// (CRASHYARD_TEST_DISPLAY, else its own Xvfb) and reports its frame statistics; one
// benchmark iteration is one frame. Target: 30 frames per second.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// Passed to the game as --after-seconds. A longer run records more frames, and with them more
// benchmark iterations.
constexpr double kSecondsPerPreset = 8.0;

// Returns the first executable match in PATH order, or an empty string when there is none. Empty
// PATH entries are skipped, and an unset PATH falls back to the two standard directories.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
    return {};
}

/// Starts Xvfb on a free display; returns its name (":N") and pid, or "" when it cannot.
std::string StartXvfb(pid_t* pid) {
    const std::string xvfb = FindOnPath("Xvfb");
    int fds[2];
    // On this early return *pid is left untouched, so the caller's -1 still says that there is no
    // server to stop.
    if (xvfb.empty() || ::pipe(fds) != 0) return {};
    *pid = ::fork();
    // The child keeps the write end of the pipe. With -displayfd, Xvfb picks a free display itself
    // and writes its number to that descriptor, which stays open across exec.
    if (*pid == 0) {
        ::close(fds[0]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        const std::string fd = std::to_string(fds[1]);
        ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Blocks until the server reports its number, so the display is usable on return: "99" and a
    // newline become ":99". The parent has closed its own write end, so if the child dies first
    // the read sees end of file and the result is empty instead of a hang.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

// Material description that Renderer turns into scene JSON. The text pointers are not copied, so
// they must outlive the Paint; string literals do.
struct Paint {
    const char* name;
    // Red, green, blue and alpha, each from 0 to 1.
    std::vector<float> rgba;
    float metallic, smoothness;
    const char* emission;  // null: none
    // Null selects "Standard".
    const char* shader;
};

// Builds the two components that make a mesh visible. The JSON library turns a braced list into an
// object only when every element is a pair starting with a string, and into an array otherwise, so
// the number of braces matters; ojson::array forces an array.
ojson Renderer(const std::string& mesh, const Paint& p) {
    ojson material = {{"name", p.name}, {"shader", p.shader ? p.shader : "Standard"}, {"color", p.rgba},
                      {"metallic", p.metallic}, {"smoothness", p.smoothness}};
    // The comma puts both assignments under the one if, so the emission colour and the keyword are
    // written together or not at all. The braces make the keyword a one-element array.
    if (p.emission) material["emissionColor"] = p.emission, material["keywords"] = {"_EMISSION"};
    return ojson::array({{{"type", "MeshFilter"}, {"mesh", mesh}}, {{"type", "MeshRenderer"}, {"materials", {material}}}});
}

// One scene node with a pose relative to its parent and a single mesh. Rotations are in degrees
// about x, y and z.
ojson Part(const char* name, const std::string& mesh, const Paint& p, std::vector<float> pos, std::vector<float> rot = {0, 0, 0}) {
    return {{"name", name}, {"position", pos}, {"rotation", rot}, {"components", Renderer(mesh, p)}};
}

/// A car the way the game's vehicle templates build one: about fifty small parts in ten
/// materials (each part with its own copy of its material), four wheels of tyre, disc and
/// hub cap, a see-through blob shadow, and smoke trailing from the back.
ojson Car(int i, std::vector<float> position, float yaw) {
    static const std::vector<std::vector<float>> paints = {{0.88f, 0.06f, 0.06f, 1}, {0.06f, 0.19f, 0.88f, 1},
                                                           {0.06f, 0.63f, 0.19f, 1}, {0.88f, 0.63f, 0.06f, 1},
                                                           {0.5f, 0.12f, 0.75f, 1}};
    // Five colours are handed out in turn by car number, so cars 0, 5 and 10 are all red.
    const Paint paint{"CarPaint", paints[static_cast<std::size_t>(i) % paints.size()], 0.55f, 0.85f, nullptr, "Car Paint"};
    const Paint accent{"CarAccent", {0.1f, 0.1f, 0.12f, 1}, 0.3f, 0.6f, nullptr, "Car Paint"};
    const Paint trim{"TrimPlastic", {0.07f, 0.07f, 0.075f, 1}, 0.f, 0.3f, nullptr, nullptr};
    const Paint chrome{"Chrome", {0.86f, 0.87f, 0.9f, 1}, 1.f, 0.92f, nullptr, nullptr};
    const Paint glass{"Glass", {0.08f, 0.11f, 0.14f, 1}, 0.2f, 0.95f, nullptr, nullptr};
    // The only paint here with an emission colour, so it alone takes the emission branch in
    // Renderer.
    const Paint head{"HeadLight", {1.f, 0.98f, 0.9f, 1}, 0.f, 0.9f, "#E6E0BF", nullptr};
    const Paint tail{"TailLight", {0.55f, 0.03f, 0.03f, 1}, 0.f, 0.8f, nullptr, nullptr};
    const Paint tyre{"TyreRubber", {0.06f, 0.06f, 0.065f, 1}, 0.f, 0.15f, nullptr, nullptr};
    const Paint rim{"RimSteel", {0.55f, 0.56f, 0.58f, 1}, 0.8f, 0.5f, nullptr, nullptr};
    // The one see-through material: alpha is 0.45 and the shader is a transparent one. Every other
    // paint, the glass included, has alpha 1.
    const Paint shadow{"BlobShadow", {0, 0, 0, 0.45f}, 0.f, 0.f, nullptr, "Unlit/Transparent"};
    // The same mesh text serves all four fenders.
    const std::string panel = "RoundedBox(size=0.375x0.105x0.936, radius=0.042, segments=2)";
    // Positions are relative to the car's root on the ground: x to the right, y up and z towards
    // the headlights. These 38 parts and the 12 wheel parts added below make 50 per car, or 550
    // for the eleven cars. The blob shadow lies at y = 0.03, just above the floor's top at 0, so
    // the two surfaces do not coincide.
    ojson c = ojson::array({
        Part("Body", "RoundedBox(size=1.69x0.7x1.866, radius=0.105, segments=3)", paint, {0, 0.6f, 0.044f}),
        Part("Nose", "RoundedBox(size=1.69x0.602x1.244, radius=0.126, segments=3)", paint, {0, 0.55f, 1.555f}),
        Part("Tail", "RoundedBox(size=1.69x0.63x1.333, radius=0.105, segments=3)", paint, {0, 0.565f, -1.599f}),
        Part("Underbody", "Cube(size=1.622x0.06x4.265)", trim, {0, 0.28f, -0.044f}),
        Part("Cabin", "RoundedBox(size=1.453x0.56x1.55, radius=0.063, segments=2)", glass, {0, 1.23f, 0.106f}),
        Part("Windscreen", "Wedge(size=1.453x0.56x0.381)", glass, {0, 1.23f, 1.07f}),
        Part("RearWindow", "Wedge(size=1.453x0.56x0.3)", glass, {0, 1.23f, -0.82f}, {0, 180, 0}),
        Part("PillarL", "Cube(size=0.063x0.56x0.063)", paint, {-0.712f, 1.23f, 0.88f}),
        Part("PillarR", "Cube(size=0.063x0.56x0.063)", paint, {0.712f, 1.23f, 0.88f}),
        Part("Roof", "RoundedBox(size=1.497x0.07x1.67, radius=0.03, segments=2)", paint, {0, 1.545f, 0.106f}),
        Part("Antenna", "Cylinder(radius=0.01, height=0.463, segments=6)", trim, {0.436f, 1.78f, -0.36f}),
        Part("Snorkel", "Cylinder(radius=0.063, height=0.84, segments=10)", trim, {0.908f, 1.23f, 1.17f}),
        Part("Grille", "Cube(size=0.777x0.181x0.02)", trim, {0, 0.62f, 2.185f}),
        Part("HeadLightL", "RoundedBox(size=0.304x0.096x0.03, radius=0.01, segments=2)", head, {-0.608f, 0.65f, 2.189f}),
        Part("HeadLightR", "RoundedBox(size=0.304x0.096x0.03, radius=0.01, segments=2)", head, {0.608f, 0.65f, 2.189f}),
        Part("TailLightL", "RoundedBox(size=0.304x0.101x0.03, radius=0.01, segments=2)", tail, {-0.625f, 0.69f, -2.278f}),
        Part("TailLightR", "RoundedBox(size=0.304x0.101x0.03, radius=0.01, segments=2)", tail, {0.625f, 0.69f, -2.278f}),
        Part("ExhaustL", "Cylinder(radius=0.047, height=0.25, segments=10)", chrome, {-0.507f, 0.29f, -2.373f}, {90, 0, 0}),
        Part("ExhaustR", "Cylinder(radius=0.047, height=0.25, segments=10)", chrome, {0.507f, 0.29f, -2.373f}, {90, 0, 0}),
        Part("Hood", "RoundedBox(size=1.61x0.05x1.184, radius=0.02, segments=2)", paint, {0, 0.882f, 1.599f}),
        Part("RaceStripe", "Cube(size=0.304x0.012x1.12)", accent, {0, 0.912f, 1.599f}),
        Part("Trunk", "RoundedBox(size=1.61x0.05x1.273, radius=0.02, segments=2)", paint, {0, 0.91f, -1.555f}),
        Part("DuckTail", "Wedge(size=1.555x0.084x0.21)", paint, {0, 0.95f, -2.15f}),
        Part("DoorLeft", "RoundedBox(size=0.05x0.504x1.24, radius=0.02, segments=2)", paint, {-0.875f, 0.6f, 0.15f}),
        Part("HandleL", "Cube(size=0.02x0.03x0.147)", chrome, {-0.91f, 0.7f, -0.22f}),
        Part("DoorRight", "RoundedBox(size=0.05x0.504x1.24, radius=0.02, segments=2)", paint, {0.875f, 0.6f, 0.15f}),
        Part("HandleR", "Cube(size=0.02x0.03x0.147)", chrome, {0.91f, 0.7f, -0.22f}),
        Part("BumperFront", "RoundedBox(size=1.697x0.266x0.179, radius=0.042, segments=2)", trim, {0, 0.46f, 2.311f}),
        Part("LipFront", "RoundedBox(size=1.575x0.053x0.126, radius=0.02, segments=2)", trim, {0, 0.32f, 2.33f}),
        Part("BumperRear", "RoundedBox(size=1.697x0.266x0.179, radius=0.042, segments=2)", trim, {0, 0.46f, -2.311f}),
        Part("LipRear", "RoundedBox(size=1.575x0.053x0.126, radius=0.02, segments=2)", trim, {0, 0.32f, -2.33f}),
        Part("FenderFL", panel, paint, {-0.875f, 0.812f, 1.45f}),
        Part("FenderFR", panel, paint, {0.875f, 0.812f, 1.45f}),
        Part("FenderRL", panel, paint, {-0.875f, 0.812f, -1.45f}),
        Part("FenderRR", panel, paint, {0.875f, 0.812f, -1.45f}),
        Part("MirrorLeft", "RoundedBox(size=0.168x0.105x0.084, radius=0.02, segments=2)", paint, {-0.992f, 1.01f, 0.67f}),
        Part("MirrorRight", "RoundedBox(size=0.168x0.105x0.084, radius=0.02, segments=2)", paint, {0.992f, 1.01f, 0.67f}),
        Part("BlobShadow", "Plane(size=2.152x5.04, subdivisions=1)", shadow, {0, 0.03f, 0}),
    });
    // Wheel centres in the order front left, front right, rear left, rear right.
    const float wx[4] = {-0.95f, 0.95f, -0.95f, 0.95f}, wz[4] = {1.35f, 1.35f, -1.35f, -1.35f};
    for (int w = 0; w < 4; ++w) {
        // The height equals the tyre's radius, 0.39, so the tyres just touch the ground. The 90
        // degree turn about z lays a cylinder's axis along x, the axle's direction; the tyre mesh
        // is placed without it.
        const std::vector<float> at{wx[w], 0.39f, wz[w]}, side{0, 0, 90};
        c.push_back(Part("Tyre", "Wheel(radius=0.39, width=0.3, rim=0.234, segments=24)", tyre, at));
        // The disc is slightly smaller than the 0.234 rim opening and 0.27 deep in a 0.3 wide
        // tyre, so it sits 0.015 inside each face. The hub cap is 0.306 long and stands out 0.003
        // on each side, which keeps the faces from overlapping.
        c.push_back(Part("Disc", "Cylinder(radius=0.227, height=0.27, segments=20)", rim, at, side));
        c.push_back(Part("HubCap", "Cylinder(radius=0.055, height=0.306, segments=12)", chrome, at, side));
    }
    // At 40 particles a second, each living 1.5 to 2.5 s, a car settles at about 80 live
    // particles, below the cap of 200; eleven cars make roughly 880. They grow and fade to alpha 0
    // over their life, and world space leaves them behind if the emitter moves.
    ojson smoke = {{"type", "ParticleSystem"},
                   {"main",
                    {{"startLifetime", {1.5, 2.5}}, {"startSpeed", {0.5, 1.5}}, {"startSize", {0.6, 1.4}},
                     {"startColor", "#60606080"}, {"gravityModifier", -0.05}, {"simulationSpace", "World"},
                     {"maxParticles", 200}}},
                   {"emission", {{"rateOverTime", 40}}},
                   {"sizeOverLifetime", {{"enabled", true}, {"start", 0.6}, {"end", 2.0}}},
                   {"colorOverLifetime", {{"enabled", true}, {"start", "#FFFFFFFF"}, {"end", "#FFFFFF00"}}}};
    // Placed behind the rear bumper; the -90 degrees about x turn the node's +z axis straight up.
    c.push_back({{"name", "Smoke"}, {"position", {0, 0.6f, -2.4f}}, {"rotation", {-90, 0, 0}}, {"components", {smoke}}});
    // The root carries only the pose, so position and yaw move and turn all the parts together.
    return {{"name", "Car" + std::to_string(i)}, {"position", position}, {"rotation", {0, yaw, 0}}, {"children", c}};
}

// Both anchors and the pivot are the same point, which pins a box of fixed size to that point of
// the parent. Anchor {0, 1} with offset {40, -40}, for example, places it 40 right of and 40 below
// the top left corner. The text doubles as the node's name.
ojson Label(const char* text, const char* colour, std::vector<float> anchor, std::vector<float> offset) {
    return {{"name", text},
            {"components",
             {{{"type", "RectTransform"}, {"anchorMin", anchor}, {"anchorMax", anchor}, {"pivot", anchor},
               {"anchoredPosition", offset}, {"sizeDelta", {500, 110}}},
              {{"type", "Text"}, {"text", text}, {"fontSize", 80}, {"color", colour}, {"alignment", "MiddleCenter"}}}}};
}

// A Part with a plain matt material of its own; the name is used for both the node and the
// material.
ojson Block(const char* name, const std::string& mesh, std::vector<float> rgba, std::vector<float> pos, std::vector<float> rot) {
    return Part(name, mesh, Paint{name, std::move(rgba), 0.f, 0.2f, nullptr, nullptr}, std::move(pos), std::move(rot));
}

/// The first arena's layout (floor, walls, ramps, blocks, tyre stacks, containers) with the
/// player's car in front of a chase camera and ten opponents spread out ahead of it.
void WriteArena(const std::string& content) {
    // Creates the missing parent directories as well, so the work directory itself comes into
    // being here.
    fs::create_directories(content + "/scenes");
    std::ofstream(content + "/scenes/BuildList.json") << R"([{"name": "Bench", "path": "scenes/Bench.json"}])";
    ojson objects = ojson::array();
    objects.push_back({{"name", "Sun"}, {"rotation", {50, -35, 0}},
                       {"components", {{{"type", "Light"}, {"lightType", "Directional"}, {"color", {1.0, 0.96, 0.88, 1.0}},
                                        {"intensity", 1.1}}}}});
    // Where the game's follow camera sits: 6.5 m behind and 2.4 m above the player's car.
    objects.push_back({{"name", "Main Camera"}, {"tag", "MainCamera"}, {"position", {0, 2.9f, -22.5f}}, {"rotation", {10, 0, 0}},
                       {"components", {{{"type", "Camera"}, {"fieldOfView", 60}, {"farClipPlane", 600}}}}});
    const std::vector<float> none{0, 0, 0};
    // The floor's top is at y = 0, and the heights below count on it: a block 1.2 high has its
    // centre at 0.6, a container 2.6 high at 1.3.
    objects.push_back(Block("Floor", "Cube(size=124x1x124)", {0.24f, 0.24f, 0.26f, 1}, {0, -0.5f, 0}, none));
    const std::vector<float> wallColour{0.55f, 0.53f, 0.5f, 1};
    // The walls are 2 thick and centred at 61, so their inner faces are at 60. The east and west
    // walls are 120 long and fit exactly between the other two without overlapping them.
    objects.push_back(Block("WallNorth", "Cube(size=124x3x2)", wallColour, {0, 1.5f, 61}, none));
    objects.push_back(Block("WallSouth", "Cube(size=124x3x2)", wallColour, {0, 1.5f, -61}, none));
    objects.push_back(Block("WallEast", "Cube(size=2x3x120)", wallColour, {61, 1.5f, 0}, none));
    objects.push_back(Block("WallWest", "Cube(size=2x3x120)", wallColour, {-61, 1.5f, 0}, none));
    // Each row is x, z and yaw in degrees. The height 0.954 makes the low end meet the floor: over
    // half the length of 12, a 12 degree tilt drops the surface by 1.247, and half the thickness
    // adds 0.293 back, so 0.954 - 1.247 + 0.293 = 0.
    const float ramps[4][3] = {{0, -32, 180}, {32, 0, 90}, {0, 32, 0}, {-32, 0, 270}};
    for (const auto& r : ramps)
        objects.push_back(Block("Ramp", "Cube(size=8x0.6x12)", {0.62f, 0.42f, 0.12f, 1}, {r[0], 0.954f, r[1]}, {-12, r[2], 0}));
    // Also x, z and yaw. A yaw above 360 simply wraps, so 414 is the same as 54.
    const float blocks[8][3] = {{22, 22, 35}, {-22, 22, -35}, {22, -22, -35}, {-22, -22, 35},
                                {22.3f, 30.7f, 126}, {22.3f, -30.7f, 234}, {-22.3f, -30.7f, 306}, {-22.3f, 30.7f, 414}};
    for (const auto& b : blocks)
        objects.push_back(Block("Block", "Cube(size=4x1.2x2)", {0.68f, 0.68f, 0.64f, 1}, {b[0], 0.6f, b[1]}, {0, b[2], 0}));
    const float stacks[4][2] = {{43.7f, 14.2f}, {43.7f, -14.2f}, {-43.7f, -14.2f}, {-43.7f, 14.2f}};
    for (const auto& t : stacks)
        objects.push_back(Block("TyreStack", "Cylinder(radius=1, height=1.2, segments=20)", {0.06f, 0.06f, 0.06f, 1},
                                {t[0], 0.6f, t[1]}, none));
    objects.push_back(Block("Container", "Cube(size=2.6x2.6x12)", {0.12f, 0.35f, 0.55f, 1}, {-50, 1.3f, 30}, none));
    objects.push_back(Block("Container", "Cube(size=2.6x2.6x12)", {0.12f, 0.35f, 0.55f, 1}, {50, 1.3f, -30}, none));
    // Car 0 is the player's: unturned, and 6.5 m ahead of the camera at z = -22.5.
    objects.push_back(Car(0, {0, 0, -16}, 0));
    for (int i = 1; i <= 10; ++i) {
        // Two rows of five, 10 m apart in x, at z = 0 and z = 14. For i = 7 this gives x = -10, z
        // = 14. The yaw grows by 23 degrees per car, so each one shows the camera a different
        // side.
        const float x = -20.f + 10.f * static_cast<float>((i - 1) % 5);
        const float z = i <= 5 ? 0.f : 14.f;
        objects.push_back(Car(i, {x, 0, z}, 23.f * static_cast<float>(i)));
    }
    // Three widgets under one canvas: two corner labels and a health bar pinned to the bottom
    // centre and 70 % filled. The extra braces around a lone component make it an array of one, as
    // the other nodes have.
    objects.push_back({{"name", "Hud"},
                       {"components", {{{"type", "Canvas"}}}},
                       {"children",
                        {Label("$ 1500", "#FFEB04", {0, 1}, {40, -40}), Label("01:30", "#00FFFF", {1, 1}, {-40, -40}),
                         {{"name", "Health"},
                          {"components",
                           {{{"type", "RectTransform"}, {"anchorMin", {0.5, 0}}, {"anchorMax", {0.5, 0}}, {"pivot", {0.5, 0}},
                             {"anchoredPosition", {0, 40}}, {"sizeDelta", {600, 40}}},
                            {{"type", "Image"}, {"imageType", "Filled"}, {"fillMethod", "Horizontal"}, {"fillAmount", 0.7},
                             {"color", "#30D030"}}}}}}}});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any game process reads it.
    std::ofstream(content + "/scenes/Bench.json") << ojson{{"objects", objects}}.dump(1);
}

/// Runs the game once; returns its frame statistics, or null with a message.
ojson RunGame(const std::string& app, const std::string& display, const std::string& work, const std::string& quality) {
    // Named after the preset, so results and screenshots of different runs do not overwrite each
    // other.
    const std::string stats = work + "/stats-" + quality + ".json";
    const pid_t pid = ::fork();
    // Output redirection and environment changes happen in the child and leave this program as it
    // was. The variables select the virtual display, Mesa's software rendering and a silent audio
    // driver. If exec fails, the exit code 127 reaches the parent as a failed run.
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Held in a named string because execl needs the characters to stay valid until the call.
        const std::string seconds = std::to_string(kSecondsPerPreset);
        ::execl(app.c_str(), app.c_str(), "--data-dir", (work + "/data").c_str(), "--content-dir", (work + "/content").c_str(),
                "--windowed", "--width", "1280", "--height", "720", "--vsync", "off", "--fps-limit", "0", "--quality",
                quality.c_str(), "--screenshot", (work + "/shot-" + quality + ".png").c_str(), "--after-seconds",
                seconds.c_str(), "--frame-stats", stats.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(stats);
    // A crash, a non-zero exit code and a missing statistics file all end as null.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !in) return nullptr;
    // With exceptions turned off, malformed JSON comes back as a discarded value. That is neither
    // null nor an object, which is why main also tests is_object.
    return ojson::parse(in, nullptr, false);
}

}  // namespace

int main(int argc, char** argv) {
    // Removes the benchmark library's own flags from argv and applies them.
    benchmark::Initialize(&argc, argv);
    // Resolves the link to this running program, so the game is looked for beside it whatever the
    // current directory is.
    const std::string app = (fs::read_symlink("/proc/self/exe").parent_path() / "crashyard").string();
    if (!fs::exists(app)) {
        std::cerr << "bench_frame_time: skipped: no crashyard executable at " << app << std::endl;
        // A missing executable or display counts as a skip and not as a failure, hence the exit
        // code 0.
        return 0;
    }
    // Becomes positive only when StartXvfb forks a server. With a display given from outside it
    // stays -1, and the clean-up leaves that display alone.
    pid_t xvfb = -1;
    std::string display;
    if (const char* given = std::getenv("CRASHYARD_TEST_DISPLAY"); given && *given)
        display = given;
    else
        display = StartXvfb(&xvfb);
    if (display.empty()) {
        std::cerr << "bench_frame_time: skipped: no virtual display (install the Debian package xvfb)" << std::endl;
        return 0;
    }
    // The process id keeps simultaneous runs in separate directories.
    const std::string work = (fs::temp_directory_path() / ("cy_bench_frame_" + std::to_string(::getpid()))).string();
    WriteArena(work + "/content");

    std::vector<ojson> results;
    // The games run here, one after another over the same arena; the benchmarks registered in this
    // loop only replay the recorded times later.
    for (const char* quality : {"low", "mid", "high"}) {
        ojson stats = RunGame(app, display, work, quality);
        // The tests run from left to right, so "frames" is read only from a real object. A run
        // without frames is dropped too, since there would be nothing to replay, and a failed
        // preset does not stop the others.
        if (stats.is_null() || !stats.is_object() || stats["frames"].get<int>() == 0) {
            std::cerr << "bench_frame_time: the " << quality << " run failed" << std::endl;
            continue;
        }
        std::vector<double> frames = stats["frameMsList"].get<std::vector<double>>();
        const std::string name = std::string("FrameTime/derby11cars/1280x720/") + quality;
        // The lambda captures copies because it runs in RunSpecifiedBenchmarks, after this
        // iteration's local variables are gone.
        benchmark::RegisterBenchmark(name.c_str(),
                                     [frames, stats](benchmark::State& state) {
                                         std::size_t i = 0;
                                         // No work is done here: each iteration reports one
                                         // recorded frame, converted from milliseconds to the
                                         // seconds the library expects, so 25 ms becomes 0.025.
                                         // UseManualTime makes these the reported times, and with
                                         // as many iterations as frames each frame counts once.
                                         for (auto _ : state) state.SetIterationTime(frames[i++ % frames.size()] / 1000.0);
                                         state.counters["fps"] = stats["fps"].get<double>();
                                         state.counters["p95_ms"] = stats["p95Ms"].get<double>();
                                         state.counters["scene_ms"] = stats["sceneMs"].get<double>();
                                         state.counters["widgets_ms"] = stats["widgetsMs"].get<double>();
                                         state.counters["sim_ms"] = stats["simulationMs"].get<double>();
                                         state.counters["draw_calls"] = stats["drawCalls"].get<double>();
                                         state.counters["triangles"] = stats["triangles"].get<double>();
                                         state.counters["particles"] = stats["particles"].get<double>();
                                     })
            ->UseManualTime()
            ->Iterations(static_cast<benchmark::IterationCount>(frames.size()))
            ->Unit(benchmark::kMillisecond);
        // Kept only so that the renderer's name can be printed from the first successful run.
        results.push_back(stats);
    }
    if (!results.empty()) std::cout << "renderer: " << results.front()["renderer"].get<std::string>() << std::endl;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server is stopped only if this program started it, and then waited for so that no zombie
    // process remains.
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    // CRASHYARD_BENCH_KEEP=1 keeps the arena, screenshots and statistics for a look.
    if (const char* keep = std::getenv("CRASHYARD_BENCH_KEEP"); keep && *keep == '1') {
        std::cout << "kept " << work << std::endl;
    } else {
        // Takes the error code, so a failed delete does not throw at the end of an otherwise
        // finished run.
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    return 0;
}
