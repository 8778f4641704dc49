// Frame time of the game window on Mesa's software renderer: an arena floor with walls, ten
// cars (body, cabin, four wheels) each trailing smoke, and a HUD, at 1280×720 for each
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

constexpr double kSecondsPerPreset = 8.0;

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
    if (xvfb.empty() || ::pipe(fds) != 0) return {};
    *pid = ::fork();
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
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

ojson Renderer(const char* mesh, const std::string& colour) {
    return ojson::array({{{"type", "MeshFilter"}, {"mesh", mesh}},
                         {{"type", "MeshRenderer"}, {"materials", {{{"name", colour}, {"color", colour}, {"smoothness", 0.6}}}}}});
}

ojson Car(int i) {
    static const char* paints[] = {"#E01010", "#1030E0", "#10A030", "#E0A010", "#8020C0"};
    const float x = -12.f + 6.f * static_cast<float>(i % 5);
    const float z = i < 5 ? 4.f : -6.f;
    ojson children = ojson::array();
    const float wx[4] = {-0.95f, 0.95f, -0.95f, 0.95f}, wz[4] = {1.35f, 1.35f, -1.35f, -1.35f};
    for (int w = 0; w < 4; ++w)
        children.push_back({{"name", "Wheel"}, {"position", {wx[w], -0.25f, wz[w]}},
                            {"components", Renderer("Wheel(radius=0.38, width=0.3)", "#1A1A1A")}});
    children.push_back({{"name", "Cabin"}, {"position", {0, 0.65f, -0.3f}},
                        {"components", Renderer("RoundedBox(size=1.6x0.6x2, radius=0.15, segments=2)", "#202833")}});
    ojson smoke = {{"type", "ParticleSystem"},
                   {"main",
                    {{"startLifetime", {1.5, 2.5}}, {"startSpeed", {0.5, 1.5}}, {"startSize", {0.6, 1.4}},
                     {"startColor", "#60606080"}, {"gravityModifier", -0.05}, {"simulationSpace", "World"},
                     {"maxParticles", 200}}},
                   {"emission", {{"rateOverTime", 40}}},
                   {"sizeOverLifetime", {{"enabled", true}, {"start", 0.6}, {"end", 2.0}}},
                   {"colorOverLifetime", {{"enabled", true}, {"start", "#FFFFFFFF"}, {"end", "#FFFFFF00"}}}};
    children.push_back({{"name", "Smoke"}, {"position", {0, 0.6f, -2.2f}}, {"rotation", {-90, 0, 0}}, {"components", {smoke}}});
    ojson components = Renderer("RoundedBox(size=2x0.8x4.4, radius=0.2, segments=3)", paints[i % 5]);
    return {{"name", "Car" + std::to_string(i)}, {"position", {x, 0.65f, z}}, {"rotation", {0, 17.f * i, 0}},
            {"components", components}, {"children", children}};
}

ojson Label(const char* text, const char* colour, std::vector<float> anchor, std::vector<float> offset) {
    return {{"name", text},
            {"components",
             {{{"type", "RectTransform"}, {"anchorMin", anchor}, {"anchorMax", anchor}, {"pivot", anchor},
               {"anchoredPosition", offset}, {"sizeDelta", {500, 110}}},
              {{"type", "Text"}, {"text", text}, {"fontSize", 80}, {"color", colour}, {"alignment", "MiddleCenter"}}}}};
}

void WriteArena(const std::string& content) {
    fs::create_directories(content + "/scenes");
    std::ofstream(content + "/scenes/BuildList.json") << R"([{"name": "Bench", "path": "scenes/Bench.json"}])";
    ojson objects = ojson::array();
    objects.push_back({{"name", "Sun"}, {"rotation", {50, 30, 0}}, {"components", {{{"type", "Light"}, {"lightType", "Directional"}}}}});
    objects.push_back({{"name", "Main Camera"}, {"tag", "MainCamera"}, {"position", {0, 14, -28}}, {"rotation", {25, 0, 0}},
                       {"components", {{{"type", "Camera"}, {"fieldOfView", 60}}}}});
    objects.push_back({{"name", "Floor"}, {"components", Renderer("Plane(size=60x60, subdivisions=10)", "#7A7A78")}});
    const float walls[4][5] = {{0, 1, 30, 60, 1}, {0, 1, -30, 60, 1}, {30, 1, 0, 1, 60}, {-30, 1, 0, 1, 60}};
    for (const auto& w : walls) {
        const std::string mesh = "Cube(size=" + std::to_string(int(w[3])) + "x2x" + std::to_string(int(w[4])) + ")";
        ojson wall = {{"name", "Wall"}, {"position", {w[0], w[1], w[2]}}, {"components", Renderer(mesh.c_str(), "#A05A2C")}};
        objects.push_back(wall);
    }
    for (int i = 0; i < 10; ++i) objects.push_back(Car(i));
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
    std::ofstream(content + "/scenes/Bench.json") << ojson{{"objects", objects}}.dump(1);
}

/// Runs the game once; returns its frame statistics, or null with a message.
ojson RunGame(const std::string& app, const std::string& display, const std::string& work, const std::string& quality) {
    const std::string stats = work + "/stats-" + quality + ".json";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !in) return nullptr;
    return ojson::parse(in, nullptr, false);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string app = (fs::read_symlink("/proc/self/exe").parent_path() / "crashyard").string();
    if (!fs::exists(app)) {
        std::cerr << "bench_frame_time: skipped: no crashyard executable at " << app << std::endl;
        return 0;
    }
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
    const std::string work = (fs::temp_directory_path() / ("cy_bench_frame_" + std::to_string(::getpid()))).string();
    WriteArena(work + "/content");

    std::vector<ojson> results;
    for (const char* quality : {"low", "mid", "high"}) {
        ojson stats = RunGame(app, display, work, quality);
        if (stats.is_null() || !stats.is_object() || stats["frames"].get<int>() == 0) {
            std::cerr << "bench_frame_time: the " << quality << " run failed" << std::endl;
            continue;
        }
        std::vector<double> frames = stats["frameMsList"].get<std::vector<double>>();
        const std::string name = std::string("FrameTime/10cars/1280x720/") + quality;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [frames, stats](benchmark::State& state) {
                                         std::size_t i = 0;
                                         for (auto _ : state) state.SetIterationTime(frames[i++ % frames.size()] / 1000.0);
                                         state.counters["fps"] = stats["fps"].get<double>();
                                         state.counters["p95_ms"] = stats["p95Ms"].get<double>();
                                         state.counters["scene_ms"] = stats["sceneMs"].get<double>();
                                         state.counters["widgets_ms"] = stats["widgetsMs"].get<double>();
                                         state.counters["sim_ms"] = stats["simulationMs"].get<double>();
                                         state.counters["draw_calls"] = stats["drawCalls"].get<double>();
                                         state.counters["particles"] = stats["particles"].get<double>();
                                     })
            ->UseManualTime()
            ->Iterations(static_cast<benchmark::IterationCount>(frames.size()))
            ->Unit(benchmark::kMillisecond);
        results.push_back(stats);
    }
    if (!results.empty()) std::cout << "renderer: " << results.front()["renderer"].get<std::string>() << std::endl;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    // CRASHYARD_BENCH_KEEP=1 keeps the arena, screenshots and statistics for a look.
    if (const char* keep = std::getenv("CRASHYARD_BENCH_KEEP"); keep && *keep == '1') {
        std::cout << "kept " << work << std::endl;
    } else {
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    return 0;
}
