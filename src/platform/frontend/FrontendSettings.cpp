/*
 * Turns the player's settings into JSON and back, and keeps the file that holds them. Load starts
 * from built-in defaults, lays the file's valid values over them, then completes the document with
 * the keys it lacks. The parsed document is kept beside the typed settings, so a later SaveDisplay
 * changes three values and writes the rest back as the player had it. A bad value costs only
 * itself: it is logged, the default is used for the run, and the text in the document stays.
 */
#include "platform/frontend/FrontendSettings.h"

#include <cmath>
#include <utility>

#include <spdlog/spdlog.h>

#include "platform/storage/JsonFile.h"

namespace cy {

using ojson = nlohmann::ordered_json;

namespace {

// Indexed by the value of InputAction, so the order must match the enumerators. These spellings
// are also the keys of the settings file: renaming one makes existing files report an unknown
// action.
constexpr std::array<std::string_view, kInputActionCount> kActionNames = {
    "SteerLeft", "SteerRight", "Throttle", "Brake", "Handbrake", "Boost", "Shoot", "Pause", "Camera", "Reset"};

// Settings floats are written with three decimals so the player reads 0.7, not 0.69999998.
double Tidy(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }

// Writes an entry for every action, even one with no keys, in enumerator order, which ordered_json
// preserves.
ojson BindingsToJson(const BindingTable& table) {
    ojson out = ojson::object();
    for (int i = 0; i < kInputActionCount; ++i) {
        ojson names = ojson::array();
        for (const std::string& n : table[static_cast<std::size_t>(i)]) names.push_back(n);
        out[std::string(kActionNames[static_cast<std::size_t>(i)])] = std::move(names);
    }
    return out;
}

// Typed access to one settings document. Each getter changes its output only when the value has
// the right type and range; a missing value is passed over silently and a bad one is logged. It
// holds a reference to the document, so it must not outlive it.
class Reader {
public:
    Reader(const ojson& root, std::string_view source) : root_(root), source_(source) {}

    // Null when the section is missing, is not an object, or lacks the key. A key explicitly set
    // to JSON null is found, so the getters report it as bad and do not treat it as missing.
    const ojson* Find(std::string_view section, std::string_view key) const {
        auto s = root_.find(std::string(section));
        if (s == root_.end() || !s->is_object()) return nullptr;
        auto k = s->find(std::string(key));
        return k == s->end() ? nullptr : &*k;
    }

    void Bool(std::string_view section, std::string_view key, bool& out) const {
        if (const ojson* v = Find(section, key)) {
            if (v->is_boolean())
                out = v->get<bool>();
            else
                Bad(section, key, "true or false", out ? "true" : "false");
        }
    }

    void Int(std::string_view section, std::string_view key, int lo, int hi, int& out) const {
        if (const ojson* v = Find(section, key)) {
            // The range is checked at long long width before narrowing, so 5000000000 is rejected
            // and not cut down to some int. A value written as 1280.0 is a floating-point number
            // to the JSON library and is refused too.
            if (v->is_number_integer() && v->get<long long>() >= lo && v->get<long long>() <= hi)
                out = static_cast<int>(v->get<long long>());
            else
                Bad(section, key, fmt::format("a whole number from {} to {}", lo, hi), std::to_string(out));
        }
    }

    void Float(std::string_view section, std::string_view key, float lo, float hi, float& out) const {
        if (const ojson* v = Find(section, key)) {
            // Anything that is not a number becomes NaN, which fails both comparisons below and so
            // lands in the same report as a value out of range.
            const double d = v->is_number() ? v->get<double>() : std::nan("");
            if (d >= lo && d <= hi)
                out = static_cast<float>(d);
            else
                Bad(section, key, fmt::format("a number from {} to {}", lo, hi), fmt::format("{}", Tidy(out)));
        }
    }

    void Bad(std::string_view section, std::string_view key, std::string_view expected, std::string_view kept) const {
        spdlog::warn("Settings :: {}: {}.{} must be {}; using {}", source_, section, key, expected, kept);
    }

    // Replaces the keys action by action: an action the block does not name keeps the keys already
    // in the table, and one with an empty list ends up with no keys at all. Nothing is merged, so
    // listing one key for Throttle drops both of its defaults.
    void Bindings(std::string_view key, BindingTable& table) const {
        const ojson* block = Find("controls", key);
        if (!block) return;
        if (!block->is_object()) {
            Bad("controls", key, "an object of action names and key lists", "the defaults");
            return;
        }
        for (auto it = block->begin(); it != block->end(); ++it) {
            const auto action = InputActionFromName(it.key());
            if (!action) {
                spdlog::warn("Settings :: {}: controls.{}: there is no action '{}' (actions: SteerLeft, SteerRight, "
                             "Throttle, Brake, Handbrake, Boost, Shoot, Pause, Camera, Reset)",
                             source_, key, it.key());
                continue;
            }
            const ojson& list = it.value();
            std::vector<std::string> names;
            // A lone string is accepted as a list of one, so "Space" means the same as ["Space"].
            bool ok = list.is_array() || list.is_string();
            if (list.is_string()) names.push_back(list.get<std::string>());
            if (list.is_array())
                for (const ojson& n : list) {
                    // One entry that is not a string discards the whole list, so an action never
                    // ends up with half of what was written.
                    if (!n.is_string()) {
                        ok = false;
                        break;
                    }
                    names.push_back(n.get<std::string>());
                }
            if (!ok) {
                Bad("controls", std::string(key) + "." + it.key(), "a list of key names", "its default keys");
                continue;
            }
            // Reached only with a complete list, so a rejected one leaves the table entry
            // untouched.
            table[static_cast<std::size_t>(*action)] = std::move(names);
        }
    }

private:
    const ojson& root_;
    std::string source_;
};

}  // namespace

// Gives "?" for Count or a value cast from outside the range, where indexing the table would read
// past its end.
std::string_view InputActionName(InputAction a) {
    const int i = static_cast<int>(a);
    return i >= 0 && i < kInputActionCount ? kActionNames[static_cast<std::size_t>(i)] : std::string_view("?");
}

// The match is exact, including case: "steerleft" finds nothing.
std::optional<InputAction> InputActionFromName(std::string_view name) {
    for (int i = 0; i < kInputActionCount; ++i)
        if (kActionNames[static_cast<std::size_t>(i)] == name) return static_cast<InputAction>(i);
    return std::nullopt;
}

// The values follow the member order of QualityLevel, so a field added in the middle there shifts
// them here. Auto shares High's values by leaving the switch and reaching the last return.
QualityLevel QualityFor(QualityPreset preset) {
    switch (preset) {
        case QualityPreset::Low: return {0.5f, 0, 2000, 1024, false, 2.f, 1.5f};
        case QualityPreset::Mid: return {0.6f, 0, 8000, 4096, false, 1.5f, 1.f};
        case QualityPreset::Auto:
        case QualityPreset::High: break;
    }
    return {1.f, 4, 20000, 8192, true, 0.f, 0.5f};
}

std::string_view QualityName(QualityPreset preset) {
    switch (preset) {
        case QualityPreset::Low: return "low";
        case QualityPreset::Mid: return "mid";
        case QualityPreset::Auto: return "auto";
        case QualityPreset::High: break;
    }
    return "high";
}

std::optional<QualityPreset> QualityFromName(std::string_view name) {
    if (name == "auto") return QualityPreset::Auto;
    if (name == "low") return QualityPreset::Low;
    if (name == "mid") return QualityPreset::Mid;
    if (name == "high") return QualityPreset::High;
    return std::nullopt;
}

float FrontendSettings::EffectiveRenderScale() const {
    return renderScale > 0.f ? renderScale : QualityFor(quality).renderScale;
}

// Each action gets an entry here; Bindings later overwrites only those the file names.
BindingTable FrontendSettings::DefaultKeyboard() {
    BindingTable t;
    auto set = [&t](InputAction a, std::vector<std::string> keys) { t[static_cast<std::size_t>(a)] = std::move(keys); };
    set(InputAction::SteerLeft, {"Left", "A"});
    set(InputAction::SteerRight, {"Right", "D"});
    set(InputAction::Throttle, {"Up", "W"});
    set(InputAction::Brake, {"Down", "S"});
    set(InputAction::Handbrake, {"Space"});
    set(InputAction::Boost, {"Left Shift"});
    set(InputAction::Shoot, {"X"});
    set(InputAction::Pause, {"Escape"});
    set(InputAction::Camera, {"C"});
    set(InputAction::Reset, {"R"});
    return t;
}

BindingTable FrontendSettings::DefaultGamepad() {
    BindingTable t;
    auto set = [&t](InputAction a, std::vector<std::string> keys) { t[static_cast<std::size_t>(a)] = std::move(keys); };
    set(InputAction::SteerLeft, {"leftx-", "dpleft"});
    set(InputAction::SteerRight, {"leftx+", "dpright"});
    set(InputAction::Throttle, {"righttrigger", "dpup"});
    set(InputAction::Brake, {"lefttrigger", "dpdown"});
    set(InputAction::Handbrake, {"a"});
    set(InputAction::Boost, {"b"});
    set(InputAction::Shoot, {"rightshoulder"});
    set(InputAction::Pause, {"start"});
    set(InputAction::Camera, {"y"});
    set(InputAction::Reset, {"back"});
    return t;
}

// Besides saving, this supplies the defaults that Load merges into the player's file, so a setting
// read in SettingsFromJson but not written here would never show up there. Section and key names
// must agree between the two functions.
ojson SettingsToJson(const FrontendSettings& s) {
    ojson j = ojson::object();
    j["display"] = {{"fullscreen", s.fullscreen},
                    {"width", s.width},
                    {"height", s.height},
                    {"vsync", s.vsync},
                    {"frameRateLimit", s.frameRateLimit}};
    j["graphics"] = {{"quality", std::string(QualityName(s.quality))}, {"renderScale", Tidy(s.renderScale)}};
    j["audio"] = {{"master", Tidy(s.masterVolume)}, {"music", Tidy(s.musicVolume)}, {"effects", Tidy(s.effectsVolume)}};
    ojson controls = ojson::object();
    controls["deadZone"] = Tidy(s.deadZone);
    controls["keyboard"] = BindingsToJson(s.keyboard);
    controls["gamepad"] = BindingsToJson(s.gamepad);
    j["controls"] = std::move(controls);
    return j;
}

// The caller passes settings already filled with defaults; whatever the document lacks or gets
// wrong stays at those.
void SettingsFromJson(const ojson& json, FrontendSettings& out, std::string_view source) {
    if (!json.is_object()) {
        spdlog::warn("Settings :: {}: expected an object of sections; using the defaults", source);
        return;
    }
    const Reader r(json, source);
    // Wrongly typed sections are reported once here, because Find returns null for each key in
    // them and the getters then stay quiet.
    for (const char* section : {"display", "graphics", "audio", "controls"}) {
        auto it = json.find(section);
        if (it != json.end() && !it->is_object())
            spdlog::warn("Settings :: {}: {} must be an object; using its defaults", source, section);
    }
    r.Bool("display", "fullscreen", out.fullscreen);
    r.Int("display", "width", 320, 16384, out.width);
    r.Int("display", "height", 240, 16384, out.height);
    r.Bool("display", "vsync", out.vsync);
    r.Int("display", "frameRateLimit", 0, 1000, out.frameRateLimit);
    if (const ojson* q = r.Find("graphics", "quality")) {
        // A value that is not a string takes the same path as an unknown name, so both are
        // reported with the accepted choices.
        const auto preset = q->is_string() ? QualityFromName(q->get<std::string>()) : std::nullopt;
        if (preset)
            out.quality = *preset;
        else
            r.Bad("graphics", "quality", "\"auto\", \"low\", \"mid\" or \"high\"", QualityName(out.quality));
    }
    if (const ojson* v = r.Find("graphics", "renderScale")) {
        // 0 means "the preset's"; anything else must be a usable share of the window.
        const double d = v->is_number() ? v->get<double>() : -1.0;
        // The gap between 0 and 0.25 is refused: 0.1 is reported and the old value kept, while 0
        // and 0.5 are taken. The -1 used for a value that is not a number fails both tests.
        if (d == 0.0 || (d >= 0.25 && d <= 1.0))
            out.renderScale = static_cast<float>(d);
        else
            r.Bad("graphics", "renderScale", "0 (the preset's) or a number from 0.25 to 1", fmt::format("{}", Tidy(out.renderScale)));
    }
    r.Float("audio", "master", 0.f, 1.f, out.masterVolume);
    r.Float("audio", "music", 0.f, 1.f, out.musicVolume);
    r.Float("audio", "effects", 0.f, 1.f, out.effectsVolume);
    r.Float("controls", "deadZone", 0.f, 0.9f, out.deadZone);
    r.Bindings("keyboard", out.keyboard);
    r.Bindings("gamepad", out.gamepad);
}

// Only absent keys count. Where the defaults have an object and the target has something else
// under that key, the target's value stays and there is no descent.
bool AddMissingKeys(ojson& target, const ojson& defaults) {
    if (!target.is_object() || !defaults.is_object()) return false;
    bool added = false;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        auto found = target.find(it.key());
        if (found == target.end()) {
            target[it.key()] = it.value();
            added = true;
        } else if (found->is_object() && it.value().is_object()) {
            // The recursive call stands before the "or": the other way round, short-circuiting
            // would skip the remaining sections once one key had been added.
            added = AddMissingKeys(*found, it.value()) || added;
        }
    }
    return added;
}

SettingsFile::SettingsFile(std::string dataDir) : path_(std::move(dataDir) + "/settings.json") {}

// Three outcomes: an object is read and completed, a document of another kind is left alone and
// blocks later saving, and no document at all makes a new file from the defaults.
FrontendSettings SettingsFile::Load() {
    FrontendSettings s;
    // Taken before the file is read, so the keys added later carry the built-in values and not the
    // player's.
    const ojson defaults = SettingsToJson(s);
    std::optional<ojson> read = ReadJsonFile(path_);
    bool write = false;
    if (read && read->is_object()) {
        // The whole document is kept, unknown keys included, because SaveDisplay writes from it.
        document_ = std::move(*read);
        SettingsFromJson(document_, s, path_);
        write = AddMissingKeys(document_, defaults);
    } else {
        // A file that is not an object stays as it is (the player may want to fix it by
        // hand): this run uses the defaults and writes nothing.
        if (read) {
            spdlog::warn("Settings :: {}: expected an object of sections; using the defaults and leaving the file alone",
                         path_);
            mayWrite_ = false;
        }
        document_ = defaults;
        // True only when the reader returned nothing; a readable document of the wrong kind must
        // not be overwritten.
        write = !read.has_value();
    }
    // A failed write does not change the result: the settings read so far are still used.
    if (write && WriteJsonFileAtomic(path_, document_)) spdlog::info("Settings :: wrote {}", path_);
    return s;
}

// Load has to run first. Before it the document is an empty object, and saving would write a file
// holding nothing but the display section.
bool SettingsFile::SaveDisplay(bool fullscreen, int width, int height) {
    if (!mayWrite_) return false;
    ojson& display = document_["display"];
    // Indexing creates a null entry when the section is absent, and the player may have put some
    // other type there; either way it becomes an object before keys are set on it.
    if (!display.is_object()) display = ojson::object();
    display["fullscreen"] = fullscreen;
    display["width"] = width;
    display["height"] = height;
    return WriteJsonFileAtomic(path_, document_);
}

}  // namespace cy
