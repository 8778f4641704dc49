#pragma once
// The window's command-line options. Each one given overrides the settings file for this
// run only (the file keeps what the player saved).

#include <string>

namespace crashyard {

struct WindowOptions {
    bool windowed = false;
    bool fullscreen = false;
    int width = 0;   ///< pixels; 0: from the settings
    int height = 0;
    std::string vsync;    ///< "on", "off" or "" (settings)
    std::string quality;  ///< "low", "mid", "high" or "" (settings)
    float renderScale = 0.f;
    float masterVolume = -1.f;  ///< 0..1; below 0: from the settings
    float musicVolume = -1.f;
    float effectsVolume = -1.f;
    float deadZone = -1.f;
    int frameRateLimit = -1;  ///< frames per second; 0 follows the game; below 0: settings

    std::string screenshot;     ///< write a PNG here and stop
    double afterSeconds = 3.0;  ///< real seconds before the screenshot
    std::string frameStats;     ///< write frame-time statistics (JSON) here at the end
    std::string contentDir;     ///< another content folder (scenes, templates, sounds)
    std::string exportSounds;   ///< write the game's made sounds as WAV files here and stop
    bool autoplay = false;      ///< tap play in every arena and let the autopilot drive
};

}  // namespace crashyard
