#pragma once
// Plays what the game asks of its sounds through SDL_mixer: each frame it drains the engine's
// AudioEvents queue (clips started, one-shots, stops, pauses) and the vehicles' sound
// requests, keeps looped and positional voices in step with their sources (distance
// attenuation and left/right pan from the listener), pauses game-time sounds while the game
// is paused, and gives every car near the listener a live engine note. Volumes: master ×
// music or effects × the source's volume. Clips come from the synthesiser, or from a content
// file when one of that name exists. Without a sound device everything runs silently.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/audio/AudioEvents.h"
#include "platform/core/Object.h"
#include "platform/frontend/Synth.h"

struct Mix_Chunk;

namespace cy {

class Engine;
class VehicleAudio;
struct AudioClip;

struct MixerVolumes {
    float master = 1.f;   ///< 0..1
    float music = 0.7f;   ///< 0..1
    float effects = 1.f;  ///< 0..1
};

class AudioMixer {
public:
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    /// Reads the game's clip table now (names, lengths, loops), so sources find their clips
    /// with or without a sound device, and names the entries nothing can sound. A content
    /// sound of the same name wins over a made one.
    static void RegisterClips();

    /// Opens the sound device (SDL's audio must be initialised). False (logged once) when
    /// there is none; the game then runs silently.
    bool Open();
    void Close();
    bool isOpen() const { return open_; }

    /// Makes the samples of every synthesised clip now, so the first crash of a match does
    /// not wait for its sound to be made.
    void PreloadMadeClips();

    void SetVolumes(const MixerVolumes& v) { volumes_ = v; }
    const MixerVolumes& volumes() const { return volumes_; }

    /// Once per frame after the engine's frame: plays the new requests and updates the voices.
    void Update(Engine& engine);

    /// Voices sounding now (for tests and the frame statistics).
    int activeVoiceCount() const;

private:
    struct Pcm;
    struct ClipData;
    struct Voice {
        bool active = false;
        std::uint64_t sourceId = 0;
        Ref<AudioSource> source;
        bool main = false;  // the source's own clip (Play), not a one-shot
        bool loop = false;
        bool music = false;
        bool followsGameTime = true;
        bool pausedByEvent = false;
        bool pausedByTime = false;
        float volume = 1.f;
        float spatialBlend = 0.f;
        float minDistance = 1.f;
        float maxDistance = 500.f;
        glm::vec3 position{0.f};
    };
    struct EngineVoice;

    const Pcm* PcmFor(const AudioClip* clip, float pitch);
    ClipData* DataFor(const AudioClip* clip);
    int StartVoice(const AudioClip* clip, const Voice& settings, float pitch);
    void StopSource(std::uint64_t sourceId, bool mainOnly);
    void ApplyVoiceMix(int channel, Voice& v, glm::vec3 listenerPos, const glm::mat3& listenerInverse);
    void UpdateVehicles(Engine& engine, glm::vec3 listenerPos, const glm::mat3& listenerInverse, bool paused);
    float GroupVolume(bool music) const;

    bool open_ = false;
    bool warned_ = false;
    int rate_ = 44100;
    MixerVolumes volumes_;
    std::vector<AudioEvent> drained_;
    std::vector<Voice> voices_;  // one per mixer channel
    std::unordered_map<const AudioClip*, std::unique_ptr<ClipData>> clips_;
    std::unordered_map<std::string, std::shared_ptr<ClipData>> synthByName_;
    struct NearVehicle {
        VehicleAudio* audio;
        float distance;
    };
    std::vector<Ref<VehicleAudio>> vehicles_;
    std::vector<NearVehicle> nearest_;
    long vehicleScanFrame_ = -1000;
    std::array<std::unique_ptr<EngineVoice>, 8> engines_;
    std::vector<std::uint8_t> silence_;
    Mix_Chunk* silentChunk_ = nullptr;
};

}  // namespace cy
