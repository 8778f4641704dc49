#pragma once
// The player's window, picture, sound and control settings, kept as "settings.json" in the
// data directory. The file is the player's: it is read at start, missing keys are added with
// their defaults, bad values are reported (one log line each) and replaced for this run
// only, and unknown keys are left alone. The window writes it back (atomically) when the
// player toggles full screen or resizes the window.
//
//   { "display":  { "fullscreen": true, "width": 1280, "height": 720, "vsync": true,
//                   "frameRateLimit": 0 },
//     "graphics": { "quality": "auto", "renderScale": 0 },
//     "audio":    { "master": 1.0, "music": 0.7, "effects": 1.0 },
//     "controls": { "deadZone": 0.2,
//                   "keyboard": { "SteerLeft": ["Left", "A"], ... },
//                   "gamepad":  { "SteerLeft": ["leftx-", "dpleft"], ... } } }

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace cy {

/// What a key or pad control does in the game.
enum class InputAction : int {
    SteerLeft,
    SteerRight,
    Throttle,
    Brake,
    Handbrake,
    Boost,
    Shoot,
    Pause,
    Camera,
    Reset,
    Count
};
inline constexpr int kInputActionCount = static_cast<int>(InputAction::Count);

/// The settings-file name of an action ("SteerLeft").
std::string_view InputActionName(InputAction a);
std::optional<InputAction> InputActionFromName(std::string_view name);

/// Auto: High on a graphics card; on a software renderer Mid, or Low with four cores or fewer
/// (decided when the window opens).
enum class QualityPreset { Auto, Low, Mid, High };

/// What a quality preset changes.
struct QualityLevel {
    /// Share of the window's pixels the 3D view is drawn at (0.25..1).
    float renderScale = 1.f;
    /// Multisample anti-aliasing samples of the 3D view (0 = off).
    int msaaSamples = 0;
    /// Most particles drawn per frame.
    int maxParticles = 20000;
    /// Most skid-mark quads drawn per frame.
    int maxSkidQuads = 8192;
    /// Light worked out at every pixel (else at the corners of the faces, much cheaper on a
    /// software renderer).
    bool pixelLighting = true;
    /// Meshes whose bounds span fewer pixels of the 3D view than this are left out (0: none).
    float minPixelSize = 0.f;
    /// Round parts are drawn from the coarsest build of their shape whose surface strays at
    /// most this many pixels of the 3D view from the full one (0: always the full build).
    float lodErrorPixels = 0.f;
};
/// What `preset` changes (Auto counts as High until it is decided).
QualityLevel QualityFor(QualityPreset preset);
std::string_view QualityName(QualityPreset preset);
std::optional<QualityPreset> QualityFromName(std::string_view name);

/// The names bound to each action, in the file's order.
using BindingTable = std::array<std::vector<std::string>, kInputActionCount>;

struct FrontendSettings {
    // display
    bool fullscreen = true;  ///< borderless full screen at the desktop's size
    int width = 1280;        ///< windowed size, pixels
    int height = 720;
    bool vsync = true;
    /// Frames per second at most; 0 follows what the game asks for (Application target).
    int frameRateLimit = 0;
    // graphics
    QualityPreset quality = QualityPreset::Auto;
    /// 0 uses the preset's render scale; else 0.25..1.
    float renderScale = 0.f;
    // audio, 0..1
    float masterVolume = 1.f;
    float musicVolume = 0.7f;
    float effectsVolume = 1.f;
    // controls
    /// Share of a stick's travel around the centre that reads as zero (0..0.9).
    float deadZone = 0.2f;
    BindingTable keyboard = DefaultKeyboard();
    BindingTable gamepad = DefaultGamepad();

    /// The render scale in use: the explicit one, else the preset's.
    float EffectiveRenderScale() const;

    static BindingTable DefaultKeyboard();
    static BindingTable DefaultGamepad();
};

/// The settings as the file stores them.
nlohmann::ordered_json SettingsToJson(const FrontendSettings& s);

/// Reads what `json` sets over `out`; each value that is missing keeps `out`'s, each bad one
/// keeps it too and is reported in one log line naming the key (`source` names the file).
void SettingsFromJson(const nlohmann::ordered_json& json, FrontendSettings& out, std::string_view source);

/// Adds to `target` every key of `defaults` it lacks (recursively into objects); returns
/// whether anything was added. Values already there, bad or not, and unknown keys stay.
bool AddMissingKeys(nlohmann::ordered_json& target, const nlohmann::ordered_json& defaults);

/// The settings file of a data directory and what was read from it.
class SettingsFile {
public:
    /// `<dataDir>/settings.json`.
    explicit SettingsFile(std::string dataDir);

    /// Reads the file (a missing file gives the defaults; an unparsable one is set aside by
    /// the JSON reader and replaced), completes it with missing keys and writes it back when
    /// anything was added. Never throws; problems are logged.
    FrontendSettings Load();
    /// Writes the values the window changes at run time (full screen, window size) into the
    /// file, keeping everything else the player wrote. False (logged) when writing failed.
    bool SaveDisplay(bool fullscreen, int width, int height);

    const std::string& path() const { return path_; }

private:
    std::string path_;
    nlohmann::ordered_json document_ = nlohmann::ordered_json::object();
    bool mayWrite_ = true;
};

}  // namespace cy
