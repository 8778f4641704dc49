/*
 * Turns play, stop, pause and one-shot calls into local bookkeeping plus an event pushed onto the
 * audio system's queue. The local state (clip position, one-shot timers, playing and paused flags)
 * is moved on by Advance, which lets sounds run out without pushing an event. Enabling puts the
 * source on the audio system's list and may start its clip; disabling stops it first and then
 * takes it off the list.
 */
#include "platform/audio/AudioSource.h"

#include <cmath>

#include <spdlog/spdlog.h>

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"

namespace cy {

void AudioSource::Emit(AudioEventKind kind, const AudioClip* c, float volumeScale) const {
    Engine* e = Engine::Current();
    if (!e) return;
    AudioEvent ev;
    ev.kind = kind;
    ev.source = Ref<AudioSource>(const_cast<AudioSource*>(this));
    ev.sourceId = instanceId();
    ev.clip = c;
    ev.position = transform().position();
    // Mute sends volume 0 instead of dropping the event, so the sound still runs and keeps its
    // place. With volume 0.5 and a scale of 0.4 the event carries 0.2.
    ev.volume = mute ? 0.f : volume * volumeScale;
    ev.pitch = pitch;
    // A one-shot goes out as not looping even when the source's own clip loops.
    ev.loop = loop && kind == AudioEventKind::Play;
    ev.spatialBlend = spatialBlend;
    ev.minDistance = minDistance;
    ev.maxDistance = maxDistance;
    ev.followsGameTime = !ignoreTimeScale;
    ev.gameTime = Time::time();
    e->GetOrCreateSystem<AudioSystem>().events.Push(ev);
}

void AudioSource::Play() {
    const AudioClip* c = clip.get();
    if (!c) {
        spdlog::warn("AudioSource :: '{}' has no clip to play ('{}')", gameObject().name, clip.name);
        return;
    }
    if (!isActiveAndEnabled()) {
        spdlog::warn("AudioSource :: cannot play a switched-off source on '{}'", gameObject().name);
        return;
    }
    playing_ = true;
    paused_ = false;
    position_ = 0.f;
    playingClip_ = c;
    Emit(AudioEventKind::Play, c, 1.f);
}

void AudioSource::Stop() {
    // Taken before the state is cleared, as nothing would count as sounding afterwards. A source
    // that was already silent pushes no Stop event.
    const bool sounding = playing_ || activeOneShotCount() > 0;
    playing_ = false;
    paused_ = false;
    position_ = 0.f;
    for (auto& v : oneShots_) v = Voice{};
    if (sounding) Emit(AudioEventKind::Stop, playingClip_, 1.f);
    playingClip_ = nullptr;
}

void AudioSource::Pause() {
    if (paused_ || !isPlaying()) return;
    paused_ = true;
    Emit(AudioEventKind::Pause, playingClip_, 1.f);
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    Emit(AudioEventKind::UnPause, playingClip_, 1.f);
}

void AudioSource::PlayOneShot(const AudioClip* oneShot, float volumeScale) {
    if (!oneShot) {
        spdlog::warn("AudioSource :: PlayOneShot without a clip on '{}'", gameObject().name);
        return;
    }
    if (!isActiveAndEnabled()) {
        spdlog::warn("AudioSource :: cannot play a switched-off source on '{}'", gameObject().name);
        return;
    }
    // A free voice, else the one closest to its end makes way.
    Voice* slot = &oneShots_[0];
    for (auto& v : oneShots_) {
        if (v.left <= 0.f) {
            slot = &v;
            break;
        }
        if (v.left < slot->left) slot = &v;
    }
    *slot = Voice{oneShot, oneShot->length};
    Emit(AudioEventKind::OneShot, oneShot, volumeScale);
}

bool AudioSource::isPlaying() const { return !paused_ && (playing_ || activeOneShotCount() > 0); }

int AudioSource::activeOneShotCount() const {
    int n = 0;
    for (const auto& v : oneShots_) n += v.left > 0.f ? 1 : 0;
    return n;
}

void AudioSource::Advance(float dt) {
    if (paused_) return;
    // A negative pitch still uses up time: pitch -2 with dt 0.1 moves on by 0.2 s.
    const float step = dt * std::abs(pitch);
    if (playing_) {
        const float length = playingClip_ ? playingClip_->length : 0.f;
        position_ += step;
        if (position_ >= length) {
            if (loop && length > 0.f) {
                // Keeps the overshoot, so the loop stays in time: a 2 s clip at 1.9 s moved on by
                // 0.3 s continues at 0.2 s. The length test above keeps a zero length out of fmod,
                // which would give NaN.
                position_ = std::fmod(position_, length);
            } else {
                playing_ = false;
                position_ = 0.f;
                playingClip_ = nullptr;
            }
        }
    }
    for (auto& v : oneShots_)
        if (v.left > 0.f) v.left -= step;
}

void AudioSource::OnEnable() {
    if (Engine* e = Engine::Current()) e->GetOrCreateSystem<AudioSystem>().sources().Add(this);
    // Tests the name, not the loaded clip: a source without a clip name stays quiet, while a name
    // that gives no clip still reaches Play and is logged there.
    if (playOnAwake && !clip.name.empty()) Play();
}

void AudioSource::OnDisable() {
    Stop();
    if (Engine* e = Engine::Current())
        if (AudioSystem* s = e->GetSystem<AudioSystem>()) s->sources().Remove(this);
}

namespace {
const bool registered = [] {
    ComponentType<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("mute", &AudioSource::mute)
        .Field("spatialBlend", &AudioSource::spatialBlend)
        .Field("minDistance", &AudioSource::minDistance)
        .Field("maxDistance", &AudioSource::maxDistance)
        .Field("priority", &AudioSource::priority)
        .Field("ignoreTimeScale", &AudioSource::ignoreTimeScale);
    return true;
}();
}  // namespace

}  // namespace cy
