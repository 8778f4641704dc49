#pragma once
// What the command line chose, shared by the headless run and the window.

#include <string>

namespace CLI {
class App;
}

namespace crashyard {

struct RunOptions {
    bool headless = false;
    unsigned long long seed = 1;
    std::string dataDir;
    long frames = 0;       // headless: stop after this many frames (0: no frame limit)
    double seconds = 0;    // headless: stop after this many simulated seconds (0: no limit)
};

/// Data directory, log file, analytics file and random seed, the same for every run.
bool PrepareRun(const RunOptions& options);

int RunHeadless(const RunOptions& options);

/// The window front-end adds its own options and runs the game in a window.
struct WindowOptions;
WindowOptions& DefaultWindowOptions();
void AddWindowOptions(CLI::App& app, WindowOptions& options);
int RunWindow(const RunOptions& options, const WindowOptions& window);

}  // namespace crashyard
