#pragma once
// A sound emitter on an object. It keeps track of what it plays (the clip's position, the
// one-shots still sounding) on game time, or on real time with `ignoreTimeScale`, and tells
// the audio back-end through the AudioEvents queue. Switching the object off stops it.

#include <array>
#include <cstddef>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioEvents.h"
#include "platform/core/Component.h"
#include "platform/render/LiveList.h"

namespace cy {

class AudioSource : public Component {
public:
    AudioClipRef clip;
    float volume = 1.f;  ///< 0..1
    float pitch = 1.f;   ///< playback speed; the clip lasts length / pitch
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0.f;   ///< 0 flat (2D) .. 1 fully positioned (3D)
    float minDistance = 1.f;    ///< m, full volume within
    float maxDistance = 500.f;  ///< m, silent beyond (3D)
    int priority = 128;         ///< 0 most important .. 256
    /// Keeps time on real seconds (menu sounds that must play while the game is paused).
    bool ignoreTimeScale = false;

    /// Plays `clip` from its start (restarting it when it plays already).
    void Play();
    /// Stops the clip and every one-shot.
    void Stop();
    void Pause();
    void UnPause();
    /// Plays `oneShot` once over whatever plays, at volume × volumeScale.
    void PlayOneShot(const AudioClip* oneShot, float volumeScale = 1.f);
    void PlayOneShot(const AudioClipRef& oneShot, float volumeScale = 1.f) { PlayOneShot(oneShot.get(), volumeScale); }

    /// The clip or a one-shot is sounding (and not paused).
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    /// Seconds into the clip.
    float time() const { return position_; }
    int activeOneShotCount() const;

    /// Moves this source's sounds on by `dt` seconds (the engine does this each frame).
    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class LiveList<AudioSource>;
    struct Voice {
        const AudioClip* clip = nullptr;
        float left = 0.f;  // s still to play, at pitch 1
    };
    void Emit(AudioEventKind kind, const AudioClip* c, float volumeScale) const;

    bool playing_ = false;
    bool paused_ = false;
    const AudioClip* playingClip_ = nullptr;  // the clip Play started
    float position_ = 0.f;
    std::array<Voice, 16> oneShots_{};
    bool started_ = false;
    std::size_t liveSlot_ = kNoLiveSlot;
};

}  // namespace cy
