/*
 * Owns the SDL window, its OpenGL context, the renderers, the sound and the controls, and runs the
 * game's main loop. InitVideo comes first, then Open, then Run; Close takes everything down and
 * also cleans up after an Open that failed half-way. Each turn of the loop feeds events to the
 * controls, ticks the engine, hands the results to camera and sound, draws the scene and then the
 * widgets, swaps and waits for the next frame's time. Size, full-screen and minimised state are
 * shared between the event handling and the drawing, and size changes reach the settings file only
 * when Run ends.
 */
#include "platform/frontend/GameWindow.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "platform/core/Engine.h"
#include "platform/frontend/GlApi.h"
#include "platform/frontend/GlProgram.h"
#include "platform/frontend/Screenshot.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Input.h"
#include "platform/storage/DataDirectory.h"
#include "platform/ui/Screen.h"

namespace cy {

namespace {

using WallClock = std::chrono::steady_clock;

float MsSince(WallClock::time_point t) { return std::chrono::duration<float, std::milli>(WallClock::now() - t).count(); }

// Asks for a 3.3 core context, or ES 3.0. The attributes are global to SDL and must be set before
// the context is created. A failure leaves the pointer null, so the caller can try again with the
// same window.
bool MakeContext(SDL_Window* window, bool es, void** context) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    *context = SDL_GL_CreateContext(window);
    return *context != nullptr;
}

}  // namespace

GameWindow::GameWindow() = default;
GameWindow::~GameWindow() { Close(); }

bool GameWindow::InitVideo(std::string* why) {
    // Video is left out here so that its driver can be picked below and tried on its own.
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        if (why) *why = SDL_GetError();
        return false;
    }
#if defined(__linux__) && !defined(__ANDROID__)
    // Left to itself SDL falls back to its invisible "offscreen" driver when there is no
    // display, and the game would run unseen. Only real displays are tried, unless the
    // player names a driver in SDL_VIDEODRIVER.
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as no choice. With a driver named, the loop is
    // skipped and the plain start further down lets SDL honour it.
    if (!chosen || !*chosen) {
        const char* candidates[3] = {};
        int n = 0;
        // Wayland goes first: with both variables set, x11 is tried only after wayland has failed.
        if (const char* w = SDL_getenv("WAYLAND_DISPLAY"); w && *w) candidates[n++] = "wayland";
        if (const char* x = SDL_getenv("DISPLAY"); x && *x) candidates[n++] = "x11";
        if (n == 0) candidates[n++] = "KMSDRM";  // the text console of a machine without a desktop
        std::string errors;
        for (int i = 0; i < n; ++i) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, candidates[i]);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
            // SDL keeps only its latest error, so each driver's message is collected before the
            // next attempt replaces it.
            errors += std::string(errors.empty() ? "" : "; ") + candidates[i] + ": " + SDL_GetError();
        }
        if (why) *why = (SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY")) ? errors : "DISPLAY is not set";
        return false;
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (why) *why = SDL_GetError();
        return false;
    }
    return true;
}

// Takes things down in reverse order of dependence: the renderers while the OpenGL context still
// exists, the context before its window, and SDL last. Null checks let it run at any stage of a
// failed Open, and the handles are cleared so that a second call does not free them twice.
void GameWindow::Close() {
    ui_.reset();
    scene_.reset();
    audio_.Close();
    input_.CloseControllers();
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
}

bool GameWindow::Open(const GameWindowOptions& options, std::string* why) {
    options_ = options;
    // A reference into options_, not a copy: when the automatic quality is settled further down,
    // the later reads through s see the chosen preset.
    const FrontendSettings& s = options_.settings;
    fullscreen_ = s.fullscreen;
    windowedW_ = s.width;
    windowedH_ = s.height;

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // With high-DPI allowed, the drawing area can have more pixels than the window's nominal size,
    // which is why UpdateSizes asks for both.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowedW_, windowedH_, flags);
    if (!window_) {
        if (why) *why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    bool es = false;
    if (!MakeContext(window_, false, &context_)) {
        // Saved before the ES attempt, which would overwrite SDL's error text; the desktop failure
        // is the one reported.
        const std::string desktopError = SDL_GetError();
        es = MakeContext(window_, true, &context_);
        if (!es) {
            if (why) *why = "cannot create an OpenGL 3.3 or OpenGL ES 3.0 context: " + desktopError;
            return false;
        }
    }
    // The context must be current before the driver's functions are looked up and used.
    SDL_GL_MakeCurrent(window_, context_);
    const char* missing = nullptr;
    if (!gl::Load(&missing)) {
        if (why) *why = std::string("the OpenGL driver lacks ") + (missing ? missing : "a needed function");
        return false;
    }
    SetGlslForEs(es);
    const auto* renderer = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    glRenderer_ = renderer ? renderer : "unknown";
    spdlog::info("Window :: OpenGL {} on {}", version ? version : "?", glRenderer_);
    // Only Auto is decided here; a preset the player named is kept even on a software renderer.
    // The choice changes this run's copy of the settings, so the file goes on saying "auto". With
    // a software renderer, 4 cores give Low and 8 give Mid.
    if (s.quality == QualityPreset::Auto) {
        // Multisampling and full-size drawing cost a software renderer its frame rate.
        const bool software = glRenderer_.find("llvmpipe") != std::string::npos ||
                              glRenderer_.find("softpipe") != std::string::npos ||
                              glRenderer_.find("SwiftShader") != std::string::npos ||
                              glRenderer_.find("Software") != std::string::npos;
        // A software renderer draws with the processor's cores: with a few it keeps 30 frames
        // per second only on the low preset.
        options_.settings.quality =
            !software ? QualityPreset::High : DeviceInfo::ProcessorCount() <= 4 ? QualityPreset::Low : QualityPreset::Mid;
        spdlog::info("Window :: quality auto: {} ({})", QualityName(options_.settings.quality),
                     software ? "software renderer" : "graphics card");
    }
    // A refusal is worth a line only when vsync was asked for; it does not stop the window from
    // opening.
    if (SDL_GL_SetSwapInterval(s.vsync ? 1 : 0) != 0 && s.vsync)
        spdlog::info("Window :: vsync is not available here ({})", SDL_GetError());

    scene_ = std::make_unique<SceneRenderer>();
    std::string error;
    if (!scene_->Init(&error)) {
        if (why) *why = "cannot build the renderer: " + error;
        return false;
    }
    scene_->SetQuality(QualityFor(s.quality), s.EffectiveRenderScale());
    ui_ = std::make_unique<UiRenderer>();
    if (!ui_->Init(&error)) {
        if (why) *why = error;
        return false;
    }
    if (ui_->fontFile().empty()) spdlog::info("Ui :: no system font found; labels use ImGui's built-in font");
    scene_->textures().PreloadSprites();

    // From here on failures are only logged: the game can be played without a controller or sound,
    // unlike without a window or renderer.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        spdlog::warn("Controls :: game controllers are not available ({})", SDL_GetError());
    input_.LoadMappings(options_.controllerMappingsFile);
    input_.SetBindings(s.keyboard, s.gamepad, s.deadZone);

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        audio_.Open();
    else
        spdlog::warn("Audio :: no audio ({}); playing without sound", SDL_GetError());
    audio_.SetVolumes({s.masterVolume, s.musicVolume, s.effectsVolume});

    // Gives the first frame valid sizes without waiting for a resize event. If the system granted
    // a windowed size other than the one requested, this already marks it for saving.
    UpdateSizes();
    spdlog::info("Window :: {}x{} pixels, {}, quality {}, render scale {}", drawW_, drawH_,
                 fullscreen_ ? "full screen" : "windowed", QualityName(s.quality), s.EffectiveRenderScale());
    return true;
}

// Window size is in the system's units and drawable size in pixels: a 1280x720 window on a display
// scaled by two can draw 2560x1440. The pointer gets both so that positions can be converted.
void GameWindow::UpdateSizes() {
    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
    // Kept at 1 or more, so that nothing using the size has to deal with a zero width or height.
    drawW_ = std::max(1, drawW_);
    drawH_ = std::max(1, drawH_);
    Screen::SetSize(drawW_, drawH_);
    pointer_.SetWindowSize(windowW_, windowH_, drawW_, drawH_);
    // Remembers only a size the window has as a normal window. Dragging from 1280x720 to 1600x900
    // stores the new size; maximising or going full screen after that leaves 1600x900 as the size
    // to return to.
    if (!fullscreen_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) && windowW_ > 0 && windowH_ > 0 &&
        (windowW_ != windowedW_ || windowH_ != windowedH_)) {
        windowedW_ = windowW_;
        windowedH_ = windowH_;
        displayChanged_ = true;
    }
}

void GameWindow::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    // The flag is flipped before the switch and put back if SDL refuses, so it ends up matching
    // the real state.
    if (SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        spdlog::warn("Window :: cannot switch full screen: {}", SDL_GetError());
        fullscreen_ = !fullscreen_;
        return;
    }
    if (!fullscreen_) SDL_SetWindowSize(window_, windowedW_, windowedH_);
    // Kept apart from fullscreen_: only a toggle changes it, so saving after a mere resize does
    // not record a start mode that differed from the stored one.
    options_.savedFullscreen = fullscreen_;
    displayChanged_ = true;
    UpdateSizes();
}

void GameWindow::SaveRequestedScreenshot() {
    // Cleared before any step that can fail, so a failed attempt is not repeated every frame.
    screenshotRequested_ = false;
    const std::string& dir = options_.screenshotDir;
    if (!CreateDirectories(dir)) {
        spdlog::warn("Screenshot :: cannot create {}", dir);
        return;
    }
    std::string path;
    // The empty path forces the first pass; then the number rises until no such file exists. With
    // 1 and 2 taken it writes 3, and a gap left by a deleted file is filled.
    for (int n = 1; path.empty() || std::filesystem::exists(path); ++n) path = dir + "/screenshot-" + std::to_string(n) + ".png";
    if (SaveFramebufferPng(path, drawW_, drawH_)) spdlog::info("Screenshot :: wrote {} ({}x{})", path, drawW_, drawH_);
}

// Returns 0 unless the timed screenshot could not be written, which gives 1. The settings pointer
// may be null, and then nothing is saved.
int GameWindow::Run(Engine& engine, SettingsFile* settings) {
    audio_.PreloadMadeClips();
    Input& input = Input::Get();
    bool quit = false;
    int exitCode = 0;
    long frame = 0;
    auto last = WallClock::now();
    auto nextFrame = WallClock::now();
    while (!quit) {
        const auto frameStart = WallClock::now();
        const float dt = std::chrono::duration<float>(frameStart - last).count();
        last = frameStart;

        SDL_Event e;
        // The queue is emptied before the tick, so the engine sees all input that has arrived. A
        // quit event does not cut the frame short: the loop ends after this frame is drawn.
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: quit = true; break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event) {
                        // One resize can bring both events. The second call finds the sizes
                        // unchanged, so handling both does no harm.
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_RESIZED: UpdateSizes(); break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            // Keys and touches held while the window loses focus never come up.
                            input_.ReleaseAll();
                            pointer_.CancelAll();
                            break;
                        case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_SHOWN:
                        case SDL_WINDOWEVENT_EXPOSED: minimised_ = false; break;
                        default: break;
                    }
                    break;
                case SDL_KEYDOWN:
                    // Repeats are excluded because holding the key would flip the mode back and
                    // forth. The break keeps the shortcut from the game, so Alt+Enter does not
                    // also count as Enter.
                    if (!e.key.repeat && (e.key.keysym.sym == SDLK_F11 ||
                                          (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
                        ToggleFullscreen();
                        break;
                    }
                    // Only notes the wish, since this frame's picture does not exist yet. Without
                    // a screenshot directory F12 goes to the game like any other key.
                    if (!e.key.repeat && e.key.keysym.sym == SDLK_F12 && !options_.screenshotDir.empty()) {
                        screenshotRequested_ = true;
                        break;
                    }
                    input_.HandleEvent(e);
                    break;
                default:
                    // The pointer sees only events the controls did not take, so one event is not
                    // handled twice.
                    if (!input_.HandleEvent(e)) pointer_.HandleEvent(e);
                    break;
            }
        }
        // Passed on once per frame, after all events and before the tick that reads it.
        input_.Apply(input);

        const auto simStart = WallClock::now();
        engine.Tick();
        // The engine ends the input frame itself at the end of Tick.
        rigs_.Apply(engine);
        // Follows the tick so that sound reflects the state just simulated. Its time, like that of
        // the camera copy, is counted as simulation.
        audio_.Update(engine);
        const float simMs = MsSince(simStart);

        float sceneMs = 0.f, uiMs = 0.f;
        // A minimised window skips drawing but keeps ticking, so the game goes on and the two
        // drawing times are recorded as 0.
        if (!minimised_) {
            const auto sceneStart = WallClock::now();
            scene_->Render(drawW_, drawH_, frame);
            sceneMs = MsSince(sceneStart);
            const auto uiStart = WallClock::now();
            // Drawn after the scene so that the widgets lie on top, sharing the scene's texture
            // store.
            ui_->Render(drawW_, drawH_, dt, scene_->textures());
            uiMs = MsSince(uiStart);
        }
        // Both kinds of screenshot are taken before the swap, because the contents of the back
        // buffer are undefined afterwards.
        if (screenshotRequested_ && !minimised_) SaveRequestedScreenshot();
        // Happens at most once, since it ends the run. If the time comes while minimised, it waits
        // until there is a picture again.
        if (!options_.screenshotPath.empty() && engine.unscaledTime() >= options_.screenshotAfterSeconds && !minimised_) {
            const bool ok = SaveFramebufferPng(options_.screenshotPath, drawW_, drawH_);
            if (ok) spdlog::info("Screenshot :: wrote {} ({}x{})", options_.screenshotPath, drawW_, drawH_);
            exitCode = ok ? 0 : 1;
            quit = true;
        }
        SDL_GL_SwapWindow(window_);
        // The time includes the swap, and so any wait for vsync there, but not the sleep of the
        // frame-rate limit below. Under a limit of 60, a frame with 5 ms of work is recorded as
        // about 5 ms, not 16.7.
        stats_.Add(MsSince(frameStart), simMs, sceneMs, uiMs);
        stats_.AddScene(scene_->stats().drawCalls, scene_->stats().triangles);
        ++frame;

        // Frame-rate limit: the player's, else the game's wish; a minimised window idles.
        int fps = options_.settings.frameRateLimit > 0 ? options_.settings.frameRateLimit : engine.targetFrameRate();
        if (minimised_) fps = 20;
        if (fps > 0) {
            // Moves on from the previous target and not from the present, so a sleep that ran
            // slightly long is made up in the next frame. At 60 frames the step is 1000000 / 60 =
            // 16666 microseconds.
            nextFrame += std::chrono::microseconds(1000000 / fps);
            const auto now = WallClock::now();
            // After a 300 ms stall at 60 frames the target lies about 283 ms back; without this,
            // some 17 frames would run with no sleep to catch up. Delays up to 100 ms are still
            // made up.
            if (nextFrame < now - std::chrono::milliseconds(100)) nextFrame = now;  // far behind: do not race
            std::this_thread::sleep_until(nextFrame);
        } else {
            // Keeps the target at the present while there is no limit, so one that starts later
            // does not begin with a backlog.
            nextFrame = WallClock::now();
        }
    }

    if (!options_.frameStatsPath.empty()) {
        const FrontendSettings& s = options_.settings;
        // These values are read once, after the loop, so they describe the state at the end of the
        // run; the means and maxima come from the summary itself.
        nlohmann::ordered_json extra = {{"width", drawW_},
                                        {"height", drawH_},
                                        {"quality", std::string(QualityName(s.quality))},
                                        {"renderScale", s.EffectiveRenderScale()},
                                        {"vsync", s.vsync},
                                        {"renderer", glRenderer_},
                                        {"drawCalls", scene_->stats().drawCalls},
                                        {"triangles", scene_->stats().triangles},
                                        {"particles", scene_->stats().particles},
                                        {"meshUploads", scene_->meshes().uploadCount()},
                                        {"widgetItems", ui_->itemCount()}};
        // A failure is logged by Write and leaves the exit code as it is.
        stats_.Write(options_.frameStatsPath, extra);
    }
    // Saved once on the way out and not at each resize event, since dragging a window edge can
    // bring many. The remembered windowed size is written even if the game ends in full screen.
    if (settings && displayChanged_) settings->SaveDisplay(options_.savedFullscreen, windowedW_, windowedH_);
    return exitCode;
}

}  // namespace cy
