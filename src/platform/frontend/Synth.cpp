/*
 * Turns a clip name and length into samples: SynthesiseClip sizes one mono buffer, hands it to the
 * Make function chosen by name, fades the ends of one-shots and scales the result to a fixed peak.
 * The Make functions therefore mix at whatever level suits them and may exceed 1. They are built
 * from the small noise, filter and envelope helpers at the top, which keep state and must be run
 * once per sample, in order. EngineNote is separate: it generates sound block by block and carries
 * its state from one Render call to the next. WriteWav stores samples as a 16-bit file.
 */
#include "platform/frontend/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include "platform/audio/AudioClip.h"

namespace cy {

namespace {

// One full turn in radians; Sine multiplies by it, so oscillator phases here are counted in
// cycles.
constexpr double kTwoPi = 6.283185307179586;

// Must agree with the name chain in SynthesiseClip: a name listed here without a branch there
// would come out as silence. The array size has to match the list too, since a surplus slot would
// be an empty name that HasSynthRecipe accepts.
constexpr std::array<std::string_view, 15> kRecipes = {"Engine",       "Boost",       "Impact",     "ImpactHeavy",
                                                      "Explosion",    "CountdownBeep", "CountdownGo", "ButtonTap",
                                                      "CashRegister", "PowerUp",     "Spray",      "Screwdriver",
                                                      "Oil",          "Shot",        "Splash"};

/// White noise from a 32-bit xorshift: the same clip every run.
struct Noise {
    std::uint32_t s;
    // Xorshift can never leave zero, so a zero seed is swapped for a nonzero constant.
    explicit Noise(std::uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
    float Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Scales the 32-bit state to -1..1; a state of 3221225472, three quarters of the range,
        // gives 0.5.
        return static_cast<float>(s) * (2.f / 4294967296.f) - 1.f;
    }
};

/// One-pole low-pass: follows its input with the given corner frequency.
struct LowPass {
    float y = 0.f;
    float Run(float x, float cutoffHz, int rate) {
        // The share of the remaining distance covered per sample. 300 Hz at 48000 samples per
        // second gives about 0.039, so the output closes 3.9% of the gap each time.
        const float a = 1.f - std::exp(static_cast<float>(-kTwoPi) * cutoffHz / static_cast<float>(rate));
        y += a * (x - y);
        return y;
    }
};

/// State-variable filter (topology-preserving form): low, band and high outputs at once.
struct Svf {
    float ic1 = 0.f, ic2 = 0.f;
    float low = 0.f, band = 0.f, high = 0.f;
    void Run(float x, float cutoffHz, float q, int rate) {
        // The tangent below grows without bound at half the sample rate, so the corner stops at
        // 0.45 of the rate. At 8000 samples per second a requested 5000 Hz becomes 3600 Hz.
        const float fc = std::clamp(cutoffHz, 20.f, 0.45f * static_cast<float>(rate));
        const float g = std::tan(static_cast<float>(kTwoPi / 2.0) * fc / static_cast<float>(rate));
        // Damping is the inverse of resonance; the floor of 0.1 keeps a zero q from dividing by
        // zero.
        const float k = 1.f / std::max(0.1f, q);
        const float a1 = 1.f / (1.f + g * (g + k));
        const float v3 = x - ic2;
        const float v1 = a1 * ic1 + g * a1 * v3;
        const float v2 = ic2 + g * v1;
        // The two integrator states are advanced only after v1 and v2 have been worked out from
        // their old values; updating them earlier would change the filter's response.
        ic1 = 2.f * v1 - ic1;
        ic2 = 2.f * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

float Sine(double cycles) { return static_cast<float>(std::sin(kTwoPi * cycles)); }

/// Linear rise over `attack` seconds, then exponential fall with time constant `decay`.
float AttackDecay(float t, float attack, float decay) {
    // Negative time is silence, so a caller can delay a sound by passing t minus an offset, as the
    // cash register does. With an attack of 0.002 and a decay of 0.11, the level is 1 at 0.002 s
    // and about 0.37 at 0.112 s.
    if (t < 0.f) return 0.f;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

/// A short fade at both ends so a one-shot never starts or stops with a click.
void FadeEnds(std::vector<float>& s, int rate) {
    // The fade lasts 5 ms, 240 samples at 48000 per second, but at most half the clip so the two
    // fades never overlap. An empty or one-sample clip gives n = 0 and the loop, with its
    // division, is skipped.
    const std::size_t n = std::min<std::size_t>(s.size() / 2, static_cast<std::size_t>(rate / 200));
    for (std::size_t i = 0; i < n; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(n);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

// Scales the clip so its largest absolute sample equals `peak`. A practically silent clip is left
// alone, as the gain would otherwise be enormous or a division by zero.
void Normalise(std::vector<float>& s, float peak) {
    float m = 0.f;
    for (float v : s) m = std::max(m, std::abs(v));
    if (m <= 1e-6f) return;
    const float g = peak / m;
    for (float& v : s) v *= g;
}


// --- the clips ---------------------------------------------------------------------------

void MakeEngine(std::vector<float>& out, int rate) {
    // 40 Hz firing with whole harmonics: exactly 40 cycles per second, so one second loops.
    // The noise part runs over two loops and keeps the second, so the filter state at the
    // seam matches its start.
    const std::size_t n = out.size();
    Noise noise(7);
    LowPass lp;
    std::vector<float> breath(n);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < n; ++i) breath[i] = lp.Run(noise.Next(), 300.f, rate);
    // Starting offsets in cycles, one per harmonic, spread so the eight sines do not all cross
    // zero together at the start.
    const float phases[8] = {0.f, 0.3f, 0.7f, 0.1f, 0.9f, 0.5f, 0.2f, 0.6f};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        float v = 0.f;
        // The tones meet at the seam only when the clip length is a multiple of 1/40 s, because
        // each harmonic then completes whole cycles. Weights fall as 1/k^1.2, so the second
        // harmonic has about 0.44 of the first.
        for (int k = 1; k <= 8; ++k) v += Sine(40.0 * k * t + phases[k - 1]) / std::pow(static_cast<float>(k), 1.2f);
        // Keeping the positive half of the sine and raising it to the eighth power leaves narrow
        // spikes, 80 per second, which also swell the breath noise below.
        const float pulse = std::pow(std::max(0.f, Sine(80.0 * t)), 8.f);
        out[i] = v * 0.5f + pulse * 0.4f + breath[i] * (0.6f + pulse);
    }
}

void MakeBoost(std::vector<float>& out, int rate) {
    Noise noise(11);
    Svf bp;
    LowPass rumble;
    const float len = static_cast<float>(out.size()) / rate;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // The band's centre climbs from 500 to 3300 Hz over 0.6 s and then stays; at 0.3 s it is
        // 1900 Hz.
        const float sweep = 500.f + 2800.f * std::min(1.f, t / 0.6f);
        const float n = noise.Next();
        bp.Run(n, sweep, 2.5f, rate);
        // The rise takes 0.08 s and the fall the last 0.6 s, measured from the clip's real length.
        // In a clip shorter than 0.68 s the two overlap and multiply, so it never reaches full
        // level.
        const float env = std::min(1.f, t / 0.08f) * std::min(1.f, (len - t) / 0.6f);
        out[i] = (bp.band * 0.8f + rumble.Run(n, 120.f, rate) * 2.5f) * env;
    }
}

// One recipe for both impacts: `heavy` lowers the pitches, lengthens the decays and adds late
// debris noise.
void MakeImpact(std::vector<float>& out, int rate, bool heavy) {
    Noise noise(heavy ? 23u : 19u);
    LowPass lp;
    const float thumpFrom = heavy ? 70.f : 110.f, thumpTo = heavy ? 38.f : 55.f;
    const float ring[3] = {523.f, 1187.f, 1789.f};
    double thumpPhase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        const float f = thumpTo + (thumpFrom - thumpTo) * std::exp(-t / 0.05f);
        // The frequency changes every sample, so the phase is summed step by step; multiplying the
        // current frequency by t would bend the pitch wrongly. The light thump glides from 110
        // towards 55 Hz and is near 75 Hz at 0.05 s.
        thumpPhase += f / rate;
        const float thump = Sine(thumpPhase) * AttackDecay(t, 0.002f, heavy ? 0.22f : 0.11f);
        float crunch = lp.Run(noise.Next(), heavy ? 2200.f : 3500.f, rate) * AttackDecay(t, 0.001f, heavy ? 0.12f : 0.04f);
        // A heavy crash keeps crunching: bits of metal and glass settling.
        if (heavy && noise.Next() > 0.995f) crunch += noise.Next() * 0.8f * std::exp(-t / 0.4f);
        float metal = 0.f;
        // Three unrelated pitches sound like struck metal rather than a note. Heavy impacts lower
        // them by a fifth, so 523 Hz becomes about 418 Hz.
        for (int k = 0; k < 3; ++k) metal += Sine(ring[k] * (heavy ? 0.8f : 1.f) * t) * (0.25f / (k + 1));
        metal *= AttackDecay(t, 0.001f, heavy ? 0.3f : 0.15f);
        out[i] = thump * 1.2f + crunch * 2.f + metal;
    }
}

void MakeExplosion(std::vector<float>& out, int rate) {
    Noise noise(31);
    Svf lp;
    double boomPhase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // The noise darkens as the blast dies: the corner falls from 2580 Hz towards 180 Hz and is
        // about 1063 Hz at 0.25 s.
        const float cutoff = 180.f + 2400.f * std::exp(-t / 0.25f);
        lp.Run(noise.Next(), cutoff, 0.8f, rate);
        const float body = lp.low * AttackDecay(t, 0.004f, 0.7f) * 3.f;
        boomPhase += (30.f + 35.f * std::exp(-t / 0.15f)) / rate;
        const float boom = Sine(boomPhase) * AttackDecay(t, 0.003f, 0.45f) * 1.3f;
        float crackle = 0.f;
        // Noise passes the threshold in about 0.35% of samples at the start and 0.15% late on, so
        // the crackle thins out. A second number is drawn only on a hit, to set that crackle's
        // strength and sign.
        if (noise.Next() > 0.997f - 0.004f * std::exp(-t / 0.8f)) crackle = noise.Next() * std::exp(-t / 0.9f);
        out[i] = body + boom + crackle * 0.7f;
    }
}

void MakeBeep(std::vector<float>& out, int rate, float hz, float decay) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // The second and third harmonics give the beep some edge; the sum may exceed 1 because
        // Normalise rescales it later.
        const float v = Sine(hz * t) + 0.25f * Sine(2.f * hz * t) + 0.1f * Sine(3.f * hz * t);
        out[i] = v * AttackDecay(t, 0.005f, decay);
    }
}

void MakeButtonTap(std::vector<float>& out, int rate) {
    Noise noise(41);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // A 3 ms burst of noise makes the click, and the 1600 Hz tone outlasts it with an 18 ms
        // decay.
        out[i] = Sine(1600.0 * t) * AttackDecay(t, 0.001f, 0.018f) + noise.Next() * 0.3f * AttackDecay(t, 0.0005f, 0.003f);
    }
}

void MakeCashRegister(std::vector<float>& out, int rate) {
    // "Ka": the drawer's clack; "ching": a small bell with its inharmonic partials.
    Noise noise(43);
    Svf hp;
    // Two bells sound together: the first three values belong to one at 2093 Hz, the last two to
    // one at 2637 Hz. `amp` runs parallel to this list.
    const float bell[5] = {2093.f, 2093.f * 2.76f, 2093.f * 5.40f, 2637.f, 2637.f * 2.76f};
    const float amp[5] = {1.f, 0.45f, 0.2f, 0.8f, 0.35f};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        hp.Run(noise.Next(), 1800.f, 1.2f, rate);
        // The clack falls twice, the second 45 ms later and at 0.7 of the level; AttackDecay
        // returns zero until then.
        const float ka = hp.high * AttackDecay(t, 0.001f, 0.02f) + hp.high * 0.7f * AttackDecay(t - 0.045f, 0.001f, 0.015f);
        float ching = 0.f;
        // The bell has its own clock starting at 0.09 s, so its sines begin at phase zero. Later
        // entries in the list die faster: the decay is 0.5 s for the first and about 0.17 s for
        // the fifth.
        const float tc = t - 0.09f;
        if (tc > 0.f)
            for (int k = 0; k < 5; ++k) ching += Sine(bell[k] * tc) * amp[k] * AttackDecay(tc, 0.002f, 0.5f / (1.f + k * 0.5f));
        out[i] = ka * 0.9f + ching * 0.5f;
    }
}

void MakePowerUp(std::vector<float>& out, int rate) {
    const float notes[4] = {523.25f, 659.25f, 783.99f, 1046.5f};
    LowPass lp;
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // Each note lasts 0.11 s and the last is held to the end: 0.25 s gives step 2, and
        // anything from about 0.33 s on gives step 3.
        const int step = std::min(3, static_cast<int>(t / 0.11f));
        const float hz = notes[step] * (1.f + 0.01f * Sine(6.0 * t));
        phase += hz / rate;
        // The first half of each cycle is high and the second low; the low-pass below softens the
        // hard edges.
        const float square = std::fmod(phase, 1.0) < 0.5 ? 1.f : -1.f;
        // The first three notes run into each other at full level; the fourth is struck afresh and
        // rings out.
        const float env = step < 3 ? 1.f : AttackDecay(t - 0.33f, 0.001f, 0.12f);
        out[i] = lp.Run(square, 4000.f, rate) * env * 0.6f;
    }
}

void MakeSpray(std::vector<float>& out, int rate) {
    Noise noise(47);
    Svf hp;
    const float len = static_cast<float>(out.size()) / rate;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        hp.Run(noise.Next(), 5000.f, 0.7f, rate);
        // Quick fade in, slower fade out, and a 9 Hz wobble between 0.7 and 1.0 of the level.
        const float env = std::min(1.f, t / 0.03f) * std::min(1.f, (len - t) / 0.15f) * (0.85f + 0.15f * Sine(9.0 * t));
        out[i] = hp.high * env;
    }
}

void MakeScrewdriver(std::vector<float>& out, int rate) {
    LowPass lp;
    double phase = 0.0;
    const float len = static_cast<float>(out.size()) / rate;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // The motor spins up from 170 to 230 Hz in the first quarter second.
        const float hz = 170.f + 60.f * std::min(1.f, t / 0.25f);
        phase += hz / rate;
        // The fractional part of the phase, 0 to 1, is stretched to -1..1 to form a sawtooth.
        const float saw = static_cast<float>(2.0 * std::fmod(phase, 1.0) - 1.0);
        const float env = std::min(1.f, t / 0.02f) * std::min(1.f, (len - t) / 0.1f) * (0.7f + 0.3f * Sine(23.0 * t));
        out[i] = lp.Run(saw, 2500.f, rate) * env;
    }
}

void MakeOil(std::vector<float>& out, int rate) {
    Noise noise(53);
    Svf f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // A high resonance makes the noise ring at the corner frequency, which drops from 1700
        // towards 200 Hz and gives a falling gulp.
        f.Run(noise.Next(), 200.f + 1500.f * std::exp(-t / 0.12f), 6.f, rate);
        out[i] = f.band * AttackDecay(t, 0.004f, 0.2f);
    }
}

void MakeShot(std::vector<float>& out, int rate) {
    Noise noise(59);
    Svf lp;
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        // The noise loses its brightness within a few hundredths of a second while the tone under
        // it falls from 290 towards 90 Hz, which makes a crack followed by a thud.
        lp.Run(noise.Next(), 600.f + 6000.f * std::exp(-t / 0.02f), 0.7f, rate);
        phase += (90.f + 200.f * std::exp(-t / 0.01f)) / rate;
        out[i] = lp.low * AttackDecay(t, 0.0005f, 0.06f) * 2.f + Sine(phase) * AttackDecay(t, 0.001f, 0.05f);
    }
}

void MakeSplash(std::vector<float>& out, int rate) {
    Noise noise(61);
    Svf f;
    LowPass body;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        const float n = noise.Next();
        // The band sways between 200 and 1600 Hz three times a second.
        f.Run(n, 900.f + 700.f * Sine(3.0 * t), 1.5f, rate);
        float bubble = 0.f;
        // Bubbles: short rising chirps scattered over the tail.
        const float tb = std::fmod(t, 0.13f);
        // `tb` restarts every 0.13 s, one chirp per restart. The phase grows with the square of
        // `tb`, so the pitch heard is 500 + 6000 * tb, rising from 500 to 1280 Hz. The last factor
        // makes later bubbles quieter.
        if (t > 0.2f) bubble = Sine((500.0 + 3000.0 * tb) * tb) * AttackDecay(tb, 0.002f, 0.02f) * std::exp(-(t - 0.2f) / 0.4f);
        out[i] = f.band * AttackDecay(t, 0.01f, 0.35f) * 1.5f + body.Run(n, 150.f, rate) * AttackDecay(t, 0.005f, 0.2f) * 3.f +
                 bubble * 0.3f;
    }
}

}  // namespace

std::vector<SynthClipInfo> SynthClips() {
    std::vector<SynthClipInfo> out;
    for (const AudioClip& entry : AudioClips::TableEntries())
        if (entry.path.empty() && HasSynthRecipe(entry.name)) out.push_back({entry.name, entry.length, entry.loop});
    return out;
}

bool HasSynthRecipe(std::string_view name) {
    return std::find(kRecipes.begin(), kRecipes.end(), name) != kRecipes.end();
}

std::vector<float> SynthesiseClip(std::string_view name, int sampleRate) {
    // The first entry with the name wins. Its path is not looked at, so a clip that has a recorded
    // file can still be synthesised when asked for by name.
    for (const AudioClip& entry : AudioClips::TableEntries())
        if (entry.name == name) return SynthesiseClip(SynthClipInfo{entry.name, entry.length, entry.loop}, sampleRate);
    return {};
}

std::vector<float> SynthesiseClip(const SynthClipInfo& info, int sampleRate) {
    // Written as "not greater than zero" so that a NaN length is refused too. The minimum rate
    // also keeps Svf's clamp limits in order.
    if (!HasSynthRecipe(info.name) || !(info.length > 0.f) || sampleRate < 8000) return {};
    const std::string_view name = info.name;
    // The length is rounded to whole samples, so 0.35 s at 48000 per second gives 16800. The Make
    // functions take their duration from this size.
    std::vector<float> s(static_cast<std::size_t>(std::lround(info.length * static_cast<float>(sampleRate))));
    const int r = sampleRate;
    if (name == "Engine") MakeEngine(s, r);
    else if (name == "Boost") MakeBoost(s, r);
    else if (name == "Impact") MakeImpact(s, r, false);
    else if (name == "ImpactHeavy") MakeImpact(s, r, true);
    else if (name == "Explosion") MakeExplosion(s, r);
    else if (name == "CountdownBeep") MakeBeep(s, r, 880.f, 0.09f);
    else if (name == "CountdownGo") MakeBeep(s, r, 1320.f, 0.25f);
    else if (name == "ButtonTap") MakeButtonTap(s, r);
    else if (name == "CashRegister") MakeCashRegister(s, r);
    else if (name == "PowerUp") MakePowerUp(s, r);
    else if (name == "Spray") MakeSpray(s, r);
    else if (name == "Screwdriver") MakeScrewdriver(s, r);
    else if (name == "Oil") MakeOil(s, r);
    else if (name == "Shot") MakeShot(s, r);
    else if (name == "Splash") MakeSplash(s, r);
    // A loop is not faded, because a dip to zero would be heard at every repeat. Fading comes
    // before Normalise so that the peak is measured on the samples that are kept.
    if (!info.loop) FadeEnds(s, r);
    Normalise(s, info.loop ? 0.6f : 0.9f);
    return s;
}

// Mixes into `out` rather than overwriting it, so the buffer must already hold valid samples and
// several notes can share it. Pitch and load are fixed for one call; the running phase and filter
// states join one block to the next.
void EngineNote::Render(float* out, int frames, int sampleRate, float pitch, float load, float gain) {
    const float rate = static_cast<float>(sampleRate);
    // Pitch 1 fires at 38 Hz, and the clamp keeps the note between 7.6 and 152 Hz.
    const float firing = 38.f * std::clamp(pitch, 0.2f, 4.f);
    load = std::clamp(load, 0.f, 1.f);
    // More load means a slower fall-off of the upper harmonics: the eighth weighs about 0.05 at no
    // load and 0.14 at full load.
    const float rolloff = 1.45f - 0.5f * load;
    const float cutoff = (350.f + 2200.f * load) * std::clamp(pitch, 0.5f, 2.5f);
    // The same one-pole coefficient as in LowPass, worked out once per call to keep the
    // exponential out of the sample loop.
    const float a = 1.f - std::exp(static_cast<float>(-kTwoPi) * cutoff / rate);
    const float ar = 1.f - std::exp(static_cast<float>(-kTwoPi) * 250.f / rate);
    float weights[8];
    for (int k = 1; k <= 8; ++k) weights[k - 1] = 1.f / std::pow(static_cast<float>(k), rolloff);
    for (int i = 0; i < frames; ++i) {
        phase_ += firing / rate;
        // Removes a whole number of cycles, so the harmonics carry on unbroken while the phase
        // stays small enough to remain precise.
        if (phase_ > 1e6) phase_ -= 1e6;
        float v = 0.f;
        for (int k = 1; k <= 8; ++k) v += weights[k - 1] * Sine(phase_ * k);
        const float pulse = std::pow(std::max(0.f, Sine(phase_ * 2.0)), 6.f);
        // The same xorshift steps as Noise; the constructor sets the lowest bit of the seed, so
        // the state is never zero.
        noise_ ^= noise_ << 13;
        noise_ ^= noise_ >> 17;
        noise_ ^= noise_ << 5;
        const float n = static_cast<float>(noise_) * (2.f / 4294967296.f) - 1.f;
        rumble_ += ar * (n - rumble_);
        // Load raises both the pulses and the rumble, and the rumble swells with each pulse.
        const float raw = v * 0.35f + pulse * (0.25f + 0.35f * load) + rumble_ * (0.4f + 1.2f * load) * (0.5f + pulse);
        lowpass_ += a * (raw - lowpass_);
        out[i] += lowpass_ * gain;
    }
}

// Sizes go into the header before the samples because the sample count is known from the start.
bool WriteWav(const std::string& path, std::span<const float> samples, int sampleRate) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    // Bytes are written lowest first, as the format requires, whatever the machine's own order.
    auto u32 = [&f](std::uint32_t v) {
        const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
        f.write(b, 4);
    };
    auto u16 = [&f](std::uint16_t v) {
        const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
        f.write(b, 2);
    };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // Counts everything after this field: 36 more header bytes plus the data. 100 samples give 200
    // data bytes and 236 here.
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<std::uint32_t>(sampleRate));
    // Bytes per second, then bytes per sample frame, then bits per sample; all three follow from
    // one 16-bit channel and must change together.
    u32(static_cast<std::uint32_t>(sampleRate) * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    for (float s : samples) {
        // Clamping first keeps loud samples from wrapping round to the opposite sign. 1 becomes
        // 32767, -1 becomes -32767 and 0.5 becomes 16384.
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.f, 1.f) * 32767.f));
        u16(static_cast<std::uint16_t>(v));
    }
    return static_cast<bool>(f);
}

}  // namespace cy
