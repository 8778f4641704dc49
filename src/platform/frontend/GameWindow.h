#pragma once
// The game's window: an SDL window with an OpenGL 3.3 core context (OpenGL ES 3.0 where
// that is all there is), and the loop that runs the engine on the real clock and draws it.
//
// One loop pass: SDL events (window, keyboard, controllers, mouse and touch on the
// widgets) → named input → one engine frame (its fixed physics steps keep the game's speed
// whatever the frame rate or vsync) → sounds → 3D view → widgets → optional screenshot →
// swap → wait for the frame-rate limit (the settings' limit, else what the game asks for).
//
// F11 or Alt+Enter switch between borderless full screen and a window; the choice and the
// window's size are written back to the settings file. F12 saves what the window shows as
// "screenshot-<n>.png" in `screenshotDir` (the next free number) and logs its path.

#include <memory>
#include <string>

#include "platform/frontend/AudioMixer.h"
#include "platform/frontend/CameraRigSync.h"
#include "platform/frontend/FrameStats.h"
#include "platform/frontend/FrontendSettings.h"
#include "platform/frontend/InputMapper.h"
#include "platform/frontend/SceneRenderer.h"
#include "platform/frontend/UiPointer.h"
#include "platform/frontend/UiRenderer.h"

struct SDL_Window;

namespace cy {

class Engine;

struct GameWindowOptions {
    std::string title = "Crashyard";
    /// The settings as the player set them, with the command line's choices over them.
    FrontendSettings settings;
    /// Full screen as the settings file has it (what a toggle changes and saves).
    bool savedFullscreen = true;
    /// Write a PNG of the window once `screenshotAfterSeconds` of real time have passed,
    /// then stop. Empty: run until the window closes.
    std::string screenshotPath;
    double screenshotAfterSeconds = 0.0;
    /// Folder F12 saves screenshots in (empty: F12 does nothing).
    std::string screenshotDir;
    /// Write frame-time statistics here at the end (empty: none).
    std::string frameStatsPath;
    /// Extra controller mappings (SDL's text format), read when the file exists.
    std::string controllerMappingsFile;
};

class GameWindow {
public:
    GameWindow();
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    /// Starts SDL's video. False with SDL's reason when there is no display to open.
    static bool InitVideo(std::string* why);

    /// Opens the window, the GL context and the drawing parts. False with the reason.
    bool Open(const GameWindowOptions& options, std::string* why);
    /// Runs until the window is closed (0) or the screenshot is written (0, or 1 when it could
    /// not be written). `settings` receives display changes to keep (may be null).
    int Run(Engine& engine, SettingsFile* settings);

    int drawableWidth() const { return drawW_; }
    int drawableHeight() const { return drawH_; }

private:
    void UpdateSizes();
    void ToggleFullscreen();
    /// The F12 screenshot, taken from the frame just drawn.
    void SaveRequestedScreenshot();
    void Close();

    GameWindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = true;
    bool minimised_ = false;
    int windowW_ = 0, windowH_ = 0, drawW_ = 0, drawH_ = 0;
    int windowedW_ = 1280, windowedH_ = 720;
    bool displayChanged_ = false;
    bool screenshotRequested_ = false;
    std::string glRenderer_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    InputMapper input_;
    UiPointer pointer_;
    AudioMixer audio_;
    CameraRigSync rigs_;
    FrameStats stats_;
};

}  // namespace cy
