#pragma once
// Frame and game-time read-outs for game code. All values come from the engine in use.

namespace cy {

struct Time {
    /// Scaled frame time in seconds; the fixed step while inside a physics step.
    static float deltaTime();
    /// Frame time in seconds, not scaled by the time scale.
    static float unscaledDeltaTime();
    /// Game seconds since start (scaled).
    static float time();
    /// Real seconds since start (virtual clock in headless runs).
    static float unscaledTime();
    /// Physics step length in game seconds (0.02).
    static float fixedDeltaTime();
    static float timeScale();
    static void SetTimeScale(float scale);
    static long frameCount();
};

struct Application {
    /// Frames per second the loop aims for; 0 or less means "as fast as the clock allows".
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
};

}  // namespace cy
