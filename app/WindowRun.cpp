// The game in a window: command-line options, the settings file, the display check, then
// the window's loop on the real clock. Compiled only with the window front-end.

#ifdef CRASHYARD_HAS_WINDOW

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "RunOptions.h"
#include "WindowOptions.h"
#include "modes/MatchAutoplay.h"
#include "platform/core/Clock.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/frontend/AudioMixer.h"
#include "platform/frontend/FrontendSettings.h"
#include "platform/frontend/GameWindow.h"
#include "platform/frontend/Synth.h"
#include "platform/render/RenderSystem.h"
#include "platform/storage/DataDirectory.h"

namespace crashyard {

namespace {

/// One line on standard error, the way the player reads it in a terminal.
void Say(const std::string& text) { std::cerr << "crashyard: " << text << std::endl; }

// Stops at the first file that fails and returns 1; the sounds written before it stay in the
// folder.
int ExportSounds(const std::string& dir) {
    if (!cy::CreateDirectories(dir)) {
        Say("cannot create " + dir);
        return 1;
    }
    // Samples per second. Synthesis and WAV writer must get the same rate, or the files would play
    // at the wrong pitch and speed.
    constexpr int kRate = 44100;
    const std::vector<cy::SynthClipInfo> clips = cy::SynthClips();
    // An empty table counts as a failure; otherwise the loop would do nothing and the export would
    // report 0 sounds as a success.
    if (clips.empty()) {
        Say("the clip table lists no sound the game makes (see the line above)");
        return 1;
    }
    for (const cy::SynthClipInfo& clip : clips) {
        const std::string file = dir + "/" + clip.name + ".wav";
        if (!cy::WriteWav(file, cy::SynthesiseClip(clip, kRate), kRate)) {
            Say("cannot write " + file);
            return 1;
        }
    }
    std::cout << clips.size() << " sounds written to " << dir << std::endl;
    return 0;
}

// Lays the given options over the loaded settings. A field still at its default (0, empty or below
// 0) leaves the setting alone. Volumes and dead zone start at -1 because 0 is a real choice there:
// --music-volume 0 mutes the music, while leaving the option out keeps the saved volume.
void ApplyCommandLine(const WindowOptions& w, cy::FrontendSettings& s) {
    // A size implies a window, but an explicit --fullscreen is applied after it and wins: `--width
    // 1280 --fullscreen` ends full screen, with the width still set to 1280.
    if (w.width > 0 || w.height > 0 || w.windowed) s.fullscreen = false;
    if (w.fullscreen) s.fullscreen = true;
    if (w.width > 0) s.width = w.width;
    if (w.height > 0) s.height = w.height;
    // Any text but "on" would switch it off; the option's check lets only "on" and "off" through.
    if (!w.vsync.empty()) s.vsync = w.vsync == "on";
    if (auto q = cy::QualityFromName(w.quality)) s.quality = *q;
    if (w.renderScale > 0.f) s.renderScale = w.renderScale;
    if (w.masterVolume >= 0.f) s.masterVolume = w.masterVolume;
    if (w.musicVolume >= 0.f) s.musicVolume = w.musicVolume;
    if (w.effectsVolume >= 0.f) s.effectsVolume = w.effectsVolume;
    if (w.deadZone >= 0.f) s.deadZone = w.deadZone;
    if (w.frameRateLimit >= 0) s.frameRateLimit = w.frameRateLimit;
}

}  // namespace

// One static object, made at the first call. The parser writes into its fields through references,
// so it has to outlive the parse, and RunWindow later reads the same object.
WindowOptions& DefaultWindowOptions() {
    static WindowOptions options;
    return options;
}

// Call this once --headless, --arena and --match-seconds are registered: --autoplay looks up
// --headless by name at once, and the match-length rule below is changed only if it finds all
// three. It must also come before AddDeviceClassOption, which shares the --quality added here.
void AddWindowOptions(CLI::App& app, WindowOptions& w) {
    app.add_flag("--windowed", w.windowed, "Play in a window instead of borderless full screen");
    app.add_flag("--fullscreen", w.fullscreen, "Play in borderless full screen (the default)")->excludes("--windowed");
    app.add_option("--width", w.width, "Window width in pixels (implies --windowed)")->check(CLI::Range(320, 16384));
    app.add_option("--height", w.height, "Window height in pixels (implies --windowed)")->check(CLI::Range(240, 16384));
    app.add_option("--vsync", w.vsync, "Wait for the display's refresh: on or off")->check(CLI::IsMember({"on", "off"}));
    app.add_option("--quality", w.quality, "Picture quality preset: auto, low, mid or high")
        ->check(CLI::IsMember({"auto", "low", "mid", "high"}));
    app.add_option("--render-scale", w.renderScale, "Share of the window's pixels the 3D view is drawn at (0.25 to 1)")
        ->check(CLI::Range(0.25f, 1.f));
    app.add_option("--master-volume", w.masterVolume, "Volume of everything (0 to 1)")->check(CLI::Range(0.f, 1.f));
    app.add_option("--music-volume", w.musicVolume, "Volume of music (0 to 1)")->check(CLI::Range(0.f, 1.f));
    app.add_option("--effects-volume", w.effectsVolume, "Volume of sound effects (0 to 1)")->check(CLI::Range(0.f, 1.f));
    app.add_option("--dead-zone", w.deadZone, "Game controller stick dead zone (0 to 0.9)")->check(CLI::Range(0.f, 0.9f));
    app.add_option("--fps-limit", w.frameRateLimit, "Frames per second at most (0: what the game asks for)")
        ->check(CLI::Range(0, 1000));
    auto* shot = app.add_option("--screenshot", w.screenshot, "Write a PNG of the window to FILE and quit");
    app.add_option("--after-seconds", w.afterSeconds, "Seconds of play before --screenshot (default 3)")
        ->check(CLI::NonNegativeNumber)
        ->needs(shot);
    app.add_option("--frame-stats", w.frameStats, "Write frame-time statistics (JSON) to FILE at the end");
    app.add_option("--content-dir", w.contentDir, "Play the scenes and templates of another content folder")
        ->check(CLI::ExistingDirectory);
    app.add_option("--export-sounds", w.exportSounds, "Write the game's built-in sounds as WAV files to DIR and quit");
    app.add_flag("--autoplay", w.autoplay,
                 "Tap play in every arena and let the autopilot drive the player's car (demos); restarting stays yours")
        ->excludes("--headless");

    // The match length serves the window too (every arena it opens); a headless run still
    // plays a match only with --arena, so there it keeps needing one.
    CLI::Option* length = app.get_option_no_throw("--match-seconds");
    CLI::Option* arena = app.get_option_no_throw("--arena");
    CLI::Option* headless = app.get_option_no_throw("--headless");
    // If one of the three is not registered, the match length keeps the rule it was registered
    // with.
    if (length && arena && headless) {
        length->remove_needs(arena);
        length->description("Match length in seconds instead of the arena's (headless: with --arena)");
        // Replaces the dropped rule with one that looks at the whole command line once it is
        // parsed. `--match-seconds 20` alone passes and serves the window; `--headless
        // --match-seconds 20` without --arena throws, which main reports with exit code 2. The
        // pointers stay valid because the app owns its options.
        app.parse_complete_callback([length, arena, headless] {
            if (headless->count() > 0 && length->count() > 0 && arena->count() == 0)
                throw CLI::RequiresError(length->get_name(), arena->get_name());
        });
    }
}

// Returns the process exit code: 1 when the display, the data directory or the window fails,
// otherwise what the export or the window's loop returns.
int RunWindow(const RunOptions& opt, const WindowOptions& w) {
    // Made absolute, so that a later change of working directory cannot point it elsewhere.
    if (!w.contentDir.empty()) cy::SetContentRoot(std::filesystem::absolute(w.contentDir).string());
    // The export needs neither display nor data directory, so it leaves before both are set up.
    if (!w.exportSounds.empty()) return ExportSounds(w.exportSounds);

    std::string why;
    // Checked before PrepareRun, so a machine without a display gets its message on the terminal
    // and no data directory or log file is created for a run that cannot start.
    if (!cy::GameWindow::InitVideo(&why)) {
        Say("no display to open a window on (" + why + "); run `crashyard --headless` to play without one");
        return 1;
    }
    if (!PrepareRun(opt)) return 1;

    // Read only after PrepareRun, which may just have pointed it at --data-dir.
    const std::string dataDir = cy::DataDirectory::Get();
    cy::SettingsFile settingsFile(dataDir);
    cy::GameWindowOptions options;
    options.settings = settingsFile.Load();
    // Taken before the command line is applied. With full screen saved and --windowed given, this
    // stays true while settings.fullscreen becomes false; swapping the two lines would lose the
    // saved choice.
    options.savedFullscreen = options.settings.fullscreen;
    ApplyCommandLine(w, options.settings);
    options.screenshotPath = w.screenshot;
    options.screenshotAfterSeconds = w.afterSeconds;
    options.screenshotDir = dataDir + "/screenshots";
    options.frameStatsPath = w.frameStats;
    options.controllerMappingsFile = dataDir + "/gamecontrollerdb.txt";

    cy::GameWindow window;
    if (!window.Open(options, &why)) {
        spdlog::error("Window :: {}", why);
        Say("cannot start the game window (" + why + "); run `crashyard --headless` to play without one");
        return 1;
    }
    // This engine is drawn: its particle effects work out their looks from the first frame.
    cy::RenderSystem::SetDrawnByDefault(true);
    // Declared after the window, so it is destroyed before the window when this function returns.
    cy::Engine engine(std::make_unique<cy::RealClock>());
    // Clip names and lengths first: the first scene's sources look them up as they wake.
    cy::AudioMixer::RegisterClips();
    if (opt.matchSeconds > 0) {
        // Each arena, also one restarted, gets the length before its first frame sets it up.
        const float seconds = static_cast<float>(opt.matchSeconds);
        // Subscribed before StartScenes, so that the first scene is covered as well. The length is
        // captured by value because the callback outlives this block.
        engine.scenes().Subscribe([seconds](cy::Scene&) { cy::SetArenaMatchLength(seconds); });
    }
    if (w.autoplay) cy::MatchAutoplay::Create();
    // Not fatal: the window still runs when the build list is empty or the scene fails to load.
    if (!StartScenes(engine, opt)) spdlog::error("Window :: no scene to start in; showing an empty world");
    return window.Run(engine, &settingsFile);
}

}  // namespace crashyard

#endif  // CRASHYARD_HAS_WINDOW
