/*
 * Turns queued sound events and vehicle state into SDL_mixer channels, once per Update. Events
 * start, stop or pause entries of voices_, whose index is the mixer channel; StartVoice gets its
 * samples through PcmFor and DataFor, which load or synthesise them on first use and keep them. A
 * pass over the voices then clears finished ones and sets volume and pan from the listener's pose,
 * before UpdateVehicles hands the reserved channels to the nearest cars. Those channels loop
 * silence while an effect on the audio thread writes the note over it, steered by two atomics.
 * Open has to succeed before anything plays.
 */
#include "platform/frontend/AudioMixer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <SDL.h>
#include <SDL_mixer.h>
#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/storage/DataDirectory.h"
#include "platform/vehicle/VehicleAudio.h"

namespace cy {

namespace {

constexpr int kChannels = 40;
// Has to match the size of engines_ in the header: engine voice i plays on channel i, and loops
// over ordinary voices start at this index.
constexpr int kEngineChannels = 8;  // the first channels, kept for the engine notes
// A time scale below this counts as paused, so the game need not reach exactly zero.
constexpr float kPausedTimeScale = 0.05f;
// Sounds the vehicles ask for directly (crashes, explosions) are heard from this far.
constexpr float kVehicleSoundMinDistance = 4.f;
// Also the range within which a car can compete for an engine voice.
constexpr float kVehicleSoundMaxDistance = 200.f;

// Sorts a clip into the music or effects volume group by its name alone: "music" anywhere in it,
// in either case, is enough. The unsigned char parameter matters because tolower is undefined for
// negative values.
bool IsMusic(const AudioClip* clip) {
    std::string lower = clip->name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("music") != std::string::npos;
}

/// 1 inside `minD`, falling as minD / d beyond it and fading out just before `maxD`.
float DistanceGain(float d, float minD, float maxD) {
    // The two floors keep the divisions below defined: minD stays above zero and maxD stays above
    // minD, even if a source asks for 0 and 0.
    minD = std::max(0.01f, minD);
    maxD = std::max(minD * 1.01f, maxD);
    if (d <= minD) return 1.f;
    if (d >= maxD) return 0.f;
    // The fade covers the last tenth of the range. With minD 4 and maxD 200 it starts at 180: at d
    // = 10 the gain is 4 / 10 = 0.4, at d = 190 it is 4 / 190 × 0.5, about 0.01.
    const float fadeStart = maxD * 0.9f;
    const float fade = d > fadeStart ? (maxD - d) / (maxD - fadeStart) : 1.f;
    return minD / d * fade;
}

}  // namespace

// --- clip data ---------------------------------------------------------------------------

/// Samples in the device's format (16-bit stereo) and the mixer chunk that plays them.
struct AudioMixer::Pcm {
    std::vector<std::int16_t> frames;  // interleaved left, right
    Mix_Chunk* chunk = nullptr;
    // Runs before frames is destroyed, so the chunk is gone before the samples it points to.
    ~Pcm() {
        if (chunk) Mix_FreeChunk(chunk);
    }
    // Mix_QuickLoad_RAW doesn't copy: the chunk points into frames, which must not be resized or
    // reassigned afterwards. The length is in bytes, two per sample.
    void MakeChunk() {
        chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(frames.data()), static_cast<Uint32>(frames.size() * 2));
    }
};

// An entry without an original marks a clip that could be neither loaded nor made; it is kept so
// that the attempt and its warning aren't repeated on each play.
struct AudioMixer::ClipData {
    std::unique_ptr<Pcm> original;
    // Pitched copies in 5 % steps; a car's crash at pitch 1.1 reuses the same copy.
    std::unordered_map<int, std::unique_ptr<Pcm>> pitched;
};

// State shared between the game thread, which picks the vehicle and stores pitch and load, and the
// audio thread, which renders the note. The object's address is handed to the mixer as effect
// data, so it must outlive playback on its channel.
struct AudioMixer::EngineVoice {
    int channel = -1;
    std::uint64_t vehicleId = 0;
    Ref<VehicleAudio> vehicle;
    EngineNote note;
    std::atomic<float> pitch{1.f};
    std::atomic<float> load{0.f};
    std::vector<float> scratch = std::vector<float>(2048);
    int rate = 44100;
    bool active = false;

    explicit EngineVoice(std::uint32_t seed) : note(seed) {}

    // Runs on the audio thread: replaces the silent loop the channel plays with the note.
    static void Effect(int, void* stream, int len, void* udata) {
        auto* v = static_cast<EngineVoice*>(udata);
        auto* out = static_cast<std::int16_t*>(stream);
        // len is in bytes; a 16-bit stereo frame takes 4.
        int frames = len / 4;
        const float pitch = v->pitch.load(std::memory_order_relaxed);
        const float load = v->load.load(std::memory_order_relaxed);
        // Renders in pieces no longer than scratch, so a buffer of any length works without
        // allocating on the audio thread: 5000 frames go as 2048, 2048 and 904.
        while (frames > 0) {
            const int n = std::min<int>(frames, static_cast<int>(v->scratch.size()));
            std::fill_n(v->scratch.begin(), n, 0.f);
            v->note.Render(v->scratch.data(), n, v->rate, pitch, load, 0.5f);
            for (int i = 0; i < n; ++i) {
                // Clamped before scaling, since a sample beyond ±1 would not fit in 16 bits. The
                // mono note goes to both sides; panning is applied to the channel later.
                const auto s = static_cast<std::int16_t>(std::clamp(v->scratch[static_cast<std::size_t>(i)], -1.f, 1.f) * 32767.f);
                out[2 * i] = s;
                out[2 * i + 1] = s;
            }
            out += 2 * n;
            frames -= n;
        }
    }
};

// --- set-up ------------------------------------------------------------------------------

AudioMixer::AudioMixer() = default;
// Close has to run before the members are destroyed, because the chunks they own must be freed
// while the mixer is still open.
AudioMixer::~AudioMixer() { Close(); }

void AudioMixer::RegisterClips() {
    if (!AudioClips::LoadTable()) return;  // logged
    const std::string sounds = ContentRoot() + "/sounds/";
    // Only entries with no path, no recipe and no WAV of their name are reported; a path that is
    // set but can't be loaded shows up later, in DataFor.
    for (const AudioClip& entry : AudioClips::TableEntries())
        if (entry.path.empty() && !HasSynthRecipe(entry.name) && !FileExists(sounds + entry.name + ".wav"))
            spdlog::warn("Audio :: clip '{}' has no sound file and is not one the game makes; it stays silent", entry.name);
}

// Can be called again: an open mixer returns true at once, and a failed attempt may be retried
// without a second warning.
bool AudioMixer::Open() {
    if (open_) return true;
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        if (!warned_) spdlog::warn("Audio :: no sound device ({}); playing without sound", Mix_GetError());
        warned_ = true;
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    int freq = 44100, channels = 2;
    Uint16 format = 0;
    // The rate the device really runs at is read back, because synthesised clips and engine notes
    // are made at rate_.
    Mix_QuerySpec(&freq, &format, &channels);
    rate_ = freq;
    Mix_AllocateChannels(kChannels);
    // Reserved channels are skipped when Mix_PlayChannel is asked for any free one (-1), so
    // ordinary sounds can't land on an engine voice.
    Mix_ReserveChannels(kEngineChannels);
    voices_.assign(kChannels, Voice{});
    // Half a second of silence at 4 bytes a frame: 88200 bytes at 44100 Hz. The chunk made next
    // points into this buffer, so it must stay as it is while the device is open.
    silence_.assign(static_cast<std::size_t>(rate_ / 2) * 4, 0);
    silentChunk_ = Mix_QuickLoad_RAW(silence_.data(), static_cast<Uint32>(silence_.size()));
    for (std::size_t i = 0; i < engines_.size(); ++i) {
        // A different seed for each voice: 17, 7936, 15855 and so on.
        engines_[i] = std::make_unique<EngineVoice>(static_cast<std::uint32_t>(i * 7919 + 17));
        engines_[i]->channel = static_cast<int>(i);
        engines_[i]->rate = rate_;
    }
    open_ = true;
    spdlog::info("Audio :: sound device open ({} Hz, {} channels)", rate_, channels);
    return true;
}

void AudioMixer::Close() {
    if (!open_) return;
    // Halting comes first: it stops the channels from reading the sample buffers and detaches the
    // engine effects, whose data pointers are freed below.
    Mix_HaltChannel(-1);
    clips_.clear();
    synthByName_.clear();
    for (auto& e : engines_) e.reset();
    if (silentChunk_) Mix_FreeChunk(silentChunk_);
    silentChunk_ = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
    open_ = false;
}

// Goes through the same DataFor as playback, so a clip with a loadable content file is read from
// it instead of being made. Needs the open device, whose rate the samples are made at.
void AudioMixer::PreloadMadeClips() {
    if (!open_) return;
    for (const SynthClipInfo& info : SynthClips())
        if (const AudioClip* clip = AudioClips::Find(info.name)) DataFor(clip);
}

// Paused voices count too, and a finished one counts until the next Update clears it. The engine
// voices are added separately because their entries in voices_ stay unused.
int AudioMixer::activeVoiceCount() const {
    int n = 0;
    for (const Voice& v : voices_) n += v.active ? 1 : 0;
    for (const auto& e : engines_) n += e && e->active ? 1 : 0;
    return n;
}

// --- clips -------------------------------------------------------------------------------

AudioMixer::ClipData* AudioMixer::DataFor(const AudioClip* clip) {
    // Clips are keyed by address, and the returned pointer stays valid when the map grows because
    // each entry is held through a unique_ptr.
    if (auto it = clips_.find(clip); it != clips_.end()) return it->second.get();
    auto data = std::make_unique<ClipData>();
    if (!clip->path.empty()) {
        const std::string file = ContentRoot() + "/" + clip->path;
        if (Mix_Chunk* loaded = Mix_LoadWAV(file.c_str())) {
            auto pcm = std::make_unique<Pcm>();
            // Mix_LoadWAV has already converted the file to the device format, so abuf can be read
            // as 16-bit samples; alen is in bytes, hence the halving. The samples are copied
            // because the loaded chunk is freed next.
            pcm->frames.assign(reinterpret_cast<std::int16_t*>(loaded->abuf),
                               reinterpret_cast<std::int16_t*>(loaded->abuf) + loaded->alen / 2);
            Mix_FreeChunk(loaded);
            pcm->MakeChunk();
            data->original = std::move(pcm);
        } else {
            spdlog::warn("Audio :: cannot load '{}' for clip '{}': {}", file, clip->name, Mix_GetError());
        }
    }
    // Reached with no path or after a failed load, so a broken content file falls back to the
    // synthesiser.
    if (!data->original) {
        std::vector<float> mono = SynthesiseClip(clip->name, rate_);
        if (!mono.empty()) {
            auto pcm = std::make_unique<Pcm>();
            pcm->frames.resize(mono.size() * 2);
            for (std::size_t i = 0; i < mono.size(); ++i)
                pcm->frames[2 * i] = pcm->frames[2 * i + 1] = static_cast<std::int16_t>(std::clamp(mono[i], -1.f, 1.f) * 32767.f);
            pcm->MakeChunk();
            data->original = std::move(pcm);
        } else if (clip->path.empty()) {
            spdlog::warn("Audio :: clip '{}' has no sound file and is not one the game makes; it stays silent", clip->name);
        }
    }
    ClipData* raw = data.get();
    // Stored even when there is no original, which makes the failure stick until Close clears the
    // map.
    clips_[clip] = std::move(data);
    return raw;
}

// Null means that the clip has no samples at all. Otherwise the result belongs to the cache and
// lives until Close, so a channel can play it without holding it.
const AudioMixer::Pcm* AudioMixer::PcmFor(const AudioClip* clip, float pitch) {
    ClipData* data = DataFor(clip);
    if (!data || !data->original) return nullptr;
    // Pitch is rounded to twentieths, giving keys 5 to 60: 1.12 × 20 = 22.4 becomes 22 and plays
    // at 1.1. Key 20 is the unchanged clip.
    const int key = static_cast<int>(std::lround(std::clamp(pitch, 0.25f, 3.f) * 20.f));
    if (key == 20) return data->original.get();
    if (auto it = data->pitched.find(key); it != data->pitched.end()) return it->second.get();
    // Limits memory to 16 copies a clip. Copies aren't evicted, as a channel may be playing one; a
    // further pitch gets the unpitched original.
    if (data->pitched.size() >= 16) return data->original.get();
    // Linear resampling: played faster the clip is shorter and higher, as a sped-up tape.
    const float step = static_cast<float>(key) / 20.f;
    const auto& src = data->original->frames;
    const std::size_t inFrames = src.size() / 2;
    // At step 1.1, 44100 input frames give 40090 output frames.
    const std::size_t outFrames = static_cast<std::size_t>(static_cast<float>(inFrames) / step);
    auto pcm = std::make_unique<Pcm>();
    pcm->frames.resize(outFrames * 2);
    for (std::size_t i = 0; i < outFrames; ++i) {
        // Output frame 3 at step 1.1 reads position 3.3: 70 % of input frame 3 and 30 % of frame
        // 4. Both indices are held at the last frame so the end of the clip isn't overrun.
        const float at = static_cast<float>(i) * step;
        const std::size_t a = std::min(inFrames - 1, static_cast<std::size_t>(at));
        const std::size_t b = std::min(inFrames - 1, a + 1);
        const float f = at - static_cast<float>(a);
        for (int c = 0; c < 2; ++c)
            pcm->frames[2 * i + c] =
                static_cast<std::int16_t>(static_cast<float>(src[2 * a + c]) * (1.f - f) + static_cast<float>(src[2 * b + c]) * f);
    }
    pcm->MakeChunk();
    const Pcm* raw = pcm.get();
    data->pitched[key] = std::move(pcm);
    return raw;
}

// --- voices ------------------------------------------------------------------------------

float AudioMixer::GroupVolume(bool music) const {
    // The listener's volume isn't clamped here; ApplyVoiceMix clamps the final product.
    return std::clamp(volumes_.master, 0.f, 1.f) * AudioListener::volume() *
           std::clamp(music ? volumes_.music : volumes_.effects, 0.f, 1.f);
}

// Returns the channel, or -1 when the clip is null, has no samples or finds no channel. The
// caller's settings are copied, with active and music filled in here.
int AudioMixer::StartVoice(const AudioClip* clip, const Voice& settings, float pitch) {
    const Pcm* pcm = clip ? PcmFor(clip, pitch) : nullptr;
    if (!pcm || !pcm->chunk) return -1;
    int ch = Mix_PlayChannel(-1, pcm->chunk, settings.loop ? -1 : 0);
    if (ch < 0) {
        // Every channel busy: a one-shot makes way (loops keep playing).
        int oldest = -1;
        for (int i = kEngineChannels; i < kChannels; ++i)
            if (voices_[static_cast<std::size_t>(i)].active && !voices_[static_cast<std::size_t>(i)].loop) {
                oldest = i;
                break;
            }
        // If only loops are playing, the new sound is dropped.
        if (oldest < 0) return -1;
        Mix_HaltChannel(oldest);
        ch = Mix_PlayChannel(oldest, pcm->chunk, settings.loop ? -1 : 0);
        if (ch < 0) return -1;
    }
    Voice& v = voices_[static_cast<std::size_t>(ch)];
    // Overwrites the whole entry, so no pause flag or source of an earlier sound on this channel
    // survives.
    v = settings;
    v.active = true;
    v.music = IsMusic(clip);
    Mix_Volume(ch, 0);  // the first mix pass below sets the real volume and pan
    return ch;
}

// With mainOnly just the source's own clip ends and its one-shots ring on, as a new Play needs; a
// Stop event ends them all.
void AudioMixer::StopSource(std::uint64_t sourceId, bool mainOnly) {
    for (int i = kEngineChannels; i < kChannels; ++i) {
        Voice& v = voices_[static_cast<std::size_t>(i)];
        if (v.active && v.sourceId == sourceId && (!mainOnly || v.main)) {
            Mix_HaltChannel(i);
            v = Voice{};
        }
    }
}

// Has to be called again whenever the listener or the sound moves. Once the source is gone, the
// voice stays at its last known position.
void AudioMixer::ApplyVoiceMix(int channel, Voice& v, glm::vec3 listenerPos, const glm::mat3& listenerInverse) {
    if (AudioSource* s = v.source.get()) {
        v.position = s->transform().position();
        // The source's own clip follows its volume as it changes; a one-shot keeps the
        // volume it was asked at.
        if (v.main) v.volume = s->mute ? 0.f : s->volume;
    }
    const glm::vec3 offset = v.position - listenerPos;
    const float d = glm::length(offset);
    const float blend = std::clamp(v.spatialBlend, 0.f, 1.f);
    // The blend runs from flat (0, distance ignored) to fully positional (1). At blend 0.5 and a
    // distance gain of 0.2 the result is 0.5 + 0.1 = 0.6.
    const float gain = (1.f - blend) + blend * DistanceGain(d, v.minDistance, v.maxDistance);
    const float volume = std::clamp(v.volume * gain * GroupVolume(v.music), 0.f, 1.f);
    Mix_Volume(channel, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
    float pan = 0.f;
    // Turned into the listener's space, the offset's x divided by its length runs from -1 to 1.
    // Very close sounds stay centred, which also avoids dividing by zero.
    if (d > 1e-3f) pan = std::clamp((listenerInverse * offset).x / d, -1.f, 1.f) * blend;
    // Equal-power pan: the sum of both sides' power stays the same across the stereo field.
    const float angle = (pan + 1.f) * 0.25f * 3.14159265f;
    // The factor √2 brings a centred sound to full level on both sides (cos 45° × 1.414 = 1). The
    // cap is needed for the nearer side, which would reach 1.414 at full pan and overflow the
    // Uint8 passed below.
    const float left = std::min(1.f, std::cos(angle) * 1.41421356f);
    const float right = std::min(1.f, std::sin(angle) * 1.41421356f);
    Mix_SetPanning(channel, static_cast<Uint8>(std::lround(left * 255.f)), static_cast<Uint8>(std::lround(right * 255.f)));
}

void AudioMixer::Update(Engine& engine) {
    AudioSystem* system = engine.GetSystem<AudioSystem>();
    drained_.clear();
    // Drained before the check for an open device, so requests don't pile up while the game runs
    // without sound.
    if (system) system->events.Drain(drained_);
    if (!open_) return;

    glm::vec3 listenerPos{0.f};
    glm::quat listenerRot{1.f, 0.f, 0.f, 0.f};
    if (AudioListener* l = AudioListener::Current()) {
        listenerPos = l->transform().position();
        listenerRot = l->transform().rotation();
    } else if (Camera* c = Camera::main()) {
        listenerPos = c->transform().position();
        listenerRot = c->transform().rotation();
    }
    // For a pure rotation the transpose is the inverse; it takes world offsets into the listener's
    // space.
    const glm::mat3 listenerInverse = glm::transpose(glm::mat3_cast(listenerRot));
    const bool paused = engine.timeScale() < kPausedTimeScale;

    for (const AudioEvent& e : drained_) {
        switch (e.kind) {
            case AudioEventKind::Play:
            case AudioEventKind::OneShot: {
                // A source has one main voice at a time: playing again replaces it and leaves its
                // one-shots alone.
                if (e.kind == AudioEventKind::Play) StopSource(e.sourceId, true);
                Voice v;
                v.sourceId = e.sourceId;
                v.source = e.source;
                v.main = e.kind == AudioEventKind::Play;
                v.loop = e.loop;
                v.followsGameTime = e.followsGameTime;
                v.volume = e.volume;
                v.spatialBlend = e.spatialBlend;
                v.minDistance = e.minDistance;
                v.maxDistance = e.maxDistance;
                v.position = e.position;
                StartVoice(e.clip, v, e.pitch);
                break;
            }
            case AudioEventKind::Stop: StopSource(e.sourceId, false); break;
            case AudioEventKind::Pause:
            case AudioEventKind::UnPause:
                for (int i = kEngineChannels; i < kChannels; ++i) {
                    Voice& v = voices_[static_cast<std::size_t>(i)];
                    if (!v.active || v.sourceId != e.sourceId) continue;
                    // Event pauses and game-time pauses are tracked apart, and a channel resumes
                    // only when neither holds. Unpausing a source while the game is paused
                    // therefore just clears this flag.
                    v.pausedByEvent = e.kind == AudioEventKind::Pause;
                    if (v.pausedByEvent) Mix_Pause(i);
                    else if (!v.pausedByTime) Mix_Resume(i);
                }
                break;
        }
    }

    for (int i = kEngineChannels; i < kChannels; ++i) {
        Voice& v = voices_[static_cast<std::size_t>(i)];
        if (!v.active) continue;
        // Frees the entry of a sound that has run out; voices held by either kind of pause are
        // left alone.
        if (!Mix_Playing(i) && !v.pausedByEvent && !v.pausedByTime) {
            v = Voice{};
            continue;
        }
        // A looping sound whose source is gone would loop for ever.
        if (v.main && v.loop && v.sourceId != 0 && !v.source) {
            Mix_HaltChannel(i);
            v = Voice{};
            continue;
        }
        const bool timePause = paused && v.followsGameTime;
        // The mixer is told only when the state changes, not on every frame.
        if (timePause != v.pausedByTime) {
            v.pausedByTime = timePause;
            if (timePause) Mix_Pause(i);
            else if (!v.pausedByEvent) Mix_Resume(i);
        }
        ApplyVoiceMix(i, v, listenerPos, listenerInverse);
    }
    UpdateVehicles(engine, listenerPos, listenerInverse, paused);
}

void AudioMixer::UpdateVehicles(Engine& engine, glm::vec3 listenerPos, const glm::mat3& listenerInverse, bool paused) {
    // The vehicles are looked up now and then rather than every frame: walking every
    // component costs more than the sounds themselves.
    if (engine.frameCount() - vehicleScanFrame_ >= 30 || engine.frameCount() < vehicleScanFrame_) {
        // The starting value of -1000 makes the first call scan at once, and a frame counter that
        // has gone backwards triggers a scan too.
        vehicleScanFrame_ = engine.frameCount();
        vehicles_.clear();
        engine.ForEachComponent([this](Component* c) {
            if (auto* va = dynamic_cast<VehicleAudio*>(c)) vehicles_.emplace_back(va);
            return true;
        });
    }

    nearest_.clear();
    for (const Ref<VehicleAudio>& ref : vehicles_) {
        VehicleAudio* va = ref.get();
        // The list can be up to 30 frames old, so a vehicle may have gone since the scan.
        if (!va) continue;
        // Taken before the check for an active vehicle, so a crash or explosion from one that was
        // just disabled or is being destroyed is still heard. These voices have no source and keep
        // the position given here.
        for (const VehicleAudio::OneShot& shot : va->TakePending()) {
            const AudioClip* clip = AudioClips::Find(shot.clip);
            if (!clip) continue;
            Voice v;
            v.volume = shot.volume;
            v.spatialBlend = 1.f;
            v.minDistance = kVehicleSoundMinDistance;
            v.maxDistance = kVehicleSoundMaxDistance;
            v.position = shot.position;
            StartVoice(clip, v, shot.pitch);
        }
        if (!va->isActiveAndEnabled() || va->gameObject().isDestroying() || va->engineVolume() <= 0.f) continue;
        const float d = glm::length(va->transform().position() - listenerPos);
        if (d <= kVehicleSoundMaxDistance) nearest_.push_back({va, d});
    }
    // Only the nearest eight need to be in order, hence the partial sort.
    const std::size_t nearCount = std::min<std::size_t>(nearest_.size(), kEngineChannels);
    std::partial_sort(nearest_.begin(), nearest_.begin() + static_cast<std::ptrdiff_t>(nearCount), nearest_.end(),
                      [](const NearVehicle& a, const NearVehicle& b) { return a.distance < b.distance; });

    // Voices keep their car while it stays among the nearest; the rest are handed round.
    bool kept[kEngineChannels] = {};
    for (auto& ev : engines_) {
        if (!ev->active) continue;
        int found = -1;
        for (int i = 0; i < static_cast<int>(nearCount); ++i)
            if (!kept[i] && nearest_[static_cast<std::size_t>(i)].audio->instanceId() == ev->vehicleId) found = i;
        // Halting also removes the channel's effect, which leaves the voice free for another car
        // in the loop below.
        if (found < 0) {
            Mix_HaltChannel(ev->channel);
            ev->active = false;
        } else {
            kept[found] = true;
        }
    }
    for (int i = 0; i < static_cast<int>(nearCount); ++i) {
        if (kept[i]) continue;
        for (auto& ev : engines_) {
            if (ev->active) continue;
            ev->vehicle = Ref<VehicleAudio>(nearest_[static_cast<std::size_t>(i)].audio);
            ev->vehicleId = nearest_[static_cast<std::size_t>(i)].audio->instanceId();
            // On failure the voice stays inactive, and the car is tried again on the next call.
            if (Mix_PlayChannel(ev->channel, silentChunk_, -1) < 0) break;
            Mix_Volume(ev->channel, 0);
            // Registered on each start, because the mixer drops a channel's effects when it stops.
            // Panning set later is applied after this effect and so acts on the note.
            Mix_RegisterEffect(ev->channel, &EngineVoice::Effect, nullptr, ev.get());
            ev->active = true;
            break;
        }
    }
    for (auto& ev : engines_) {
        if (!ev->active) continue;
        VehicleAudio* va = ev->vehicle.get();
        if (!va) continue;
        ev->pitch.store(va->enginePitch(), std::memory_order_relaxed);
        // Maps engine volume 0.3 to 1 onto load 0 to 1: 0.65 gives 0.5, and anything below 0.3
        // gives 0.
        ev->load.store(std::clamp((va->engineVolume() - 0.3f) / 0.7f, 0.f, 1.f), std::memory_order_relaxed);
        Voice v;
        // While paused the note is muted, not halted, so the car keeps its voice.
        v.volume = paused ? 0.f : va->engineVolume() * 0.6f;
        v.spatialBlend = 1.f;
        v.minDistance = 5.f;
        // The note is silent from here on, although a car up to 200 away may still hold a voice.
        v.maxDistance = 120.f;
        v.position = va->transform().position();
        ApplyVoiceMix(ev->channel, v, listenerPos, listenerInverse);
    }
}

}  // namespace cy
