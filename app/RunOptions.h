#pragma once
// What the command line chose, shared by the headless run and the window.

#include <string>

namespace CLI {
class App;
}
namespace cy {
class Engine;
}

namespace crashyard {

struct RunOptions {
    bool headless = false;
    unsigned long long seed = 1;
    std::string dataDir;
    long frames = 0;       // headless: stop after this many frames (0: no frame limit)
    double seconds = 0;    // headless: stop after this many simulated seconds (0: no limit)
    // Opening an arena directly, without the menu (headless: one match for the autopilot).
    std::string arena;           // scene name in the build list; empty: start at the boot scene
    std::string mode = "Derby";  // game mode name
    int vehicle = 0;             // index in the mode's vehicle list
    double matchSeconds = 0;     // replaces the mode's match length, seconds (0: the arena's)
    std::string quality;         // forces the device class "Low", "Mid" or "High" (empty: by memory)
    // Baking the navigation meshes of a scene instead of playing.
    std::string bakeNavMesh;  // scene name in the build list (empty: no baking)
    std::string bakeOut;      // folder the meshes go to (empty: the content's navmeshes folder)
};

/// Data directory, log file, analytics file and random seed, the same for every run.
bool PrepareRun(const RunOptions& options);

/// Reads the build list and opens the scene the run starts in; the headless run and the
/// window both start here, so a choice made on the command line applies to either. False
/// (logged) when the build list is missing or empty.
bool StartScenes(cy::Engine& engine, const RunOptions& options);

int RunHeadless(const RunOptions& options);

/// Builds the navigation meshes of the scene `options.bakeNavMesh` afresh and writes them
/// where runs look first. Exit codes: 0 written, 1 failed (logged), 2 no such scene.
int RunBakeNavMesh(const RunOptions& options);

/// The window front-end adds its own options and runs the game in a window.
struct WindowOptions;
WindowOptions& DefaultWindowOptions();
void AddWindowOptions(CLI::App& app, WindowOptions& options);
int RunWindow(const RunOptions& options, const WindowOptions& window);

}  // namespace crashyard
