#pragma once
// The game's own sounds, made at start-up by a small synthesiser (oscillators, noise,
// filters and envelopes), so the game ships no recorded audio. Each clip is mono floats in
// -1..1 at the mixer's sample rate. Which clips there are, how long each lasts and whether
// it loops comes from the game's clip table (content/sounds/clips.json, read by
// AudioClips), the same list headless runs use; this file only knows how each one sounds.
// A content file "sounds/<name>.wav" of the same name replaces a made clip.
// `crashyard --export-sounds DIR` writes them all as WAV files.
//
// Recipes: "Engine" (a seamless loop), "Boost", "Impact", "ImpactHeavy", "Explosion",
// "CountdownBeep", "CountdownGo", "ButtonTap", "CashRegister", "PowerUp", "Spray",
// "Screwdriver", "Oil", "Shot", "Splash".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cy {

struct SynthClipInfo {
    std::string name;
    /// Seconds.
    float length = 0.f;
    /// Made to repeat without a click.
    bool loop = false;
};

/// The clips of the clip table the synthesiser makes (the entries without a "path" that
/// it has a recipe for), in table order.
std::vector<SynthClipInfo> SynthClips();

/// Whether the synthesiser knows how `name` sounds.
bool HasSynthRecipe(std::string_view name);

/// Makes clip `name` at `sampleRate` (samples per second) to the length and loop flag of
/// its table entry: mono, -1..1, peak at most 0.9. Empty when the table has no such entry
/// or there is no recipe for it.
std::vector<float> SynthesiseClip(std::string_view name, int sampleRate);
/// The same for a clip described here rather than by the table.
std::vector<float> SynthesiseClip(const SynthClipInfo& clip, int sampleRate);

/// The engine note of one car, made live so its pitch follows the car smoothly (a recorded
/// loop could only jump between pitches). Phase carries over between calls.
class EngineNote {
public:
    explicit EngineNote(std::uint32_t seed = 1) : noise_(seed | 1u) {}
    /// Adds `frames` mono samples to `out`. `pitch` is the playback-rate style multiplier
    /// (1 = idle note), `load` 0..1 brightens the note under throttle, `gain` scales it.
    void Render(float* out, int frames, int sampleRate, float pitch, float load, float gain);

private:
    double phase_ = 0.0;  // cycles of the firing frequency
    float lowpass_ = 0.f;
    float rumble_ = 0.f;
    std::uint32_t noise_;
};

/// Writes mono floats as a 16-bit PCM WAV file. False when the file cannot be written.
bool WriteWav(const std::string& path, std::span<const float> samples, int sampleRate);

}  // namespace cy
