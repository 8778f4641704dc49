/*
 * Plays one-shot sounds from temporary objects, gives access to the engine's event queue, and
 * moves the live sources' time on each frame, by scaled or unscaled time as each source asks.
 */
#include "platform/audio/Audio.h"

#include <spdlog/spdlog.h>

#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace cy {

GameObject* Audio::PlayClipAtPoint(const AudioClip* clip, glm::vec3 position, float volume) {
    if (!clip) {
        spdlog::warn("Audio :: PlayClipAtPoint without a clip");
        return nullptr;
    }
    GameObject* go = CreateGameObject("One shot audio");
    go->transform().SetPosition(position);
    auto* source = go->AddComponent<AudioSource>();
    source->clip = AudioClipRef(clip);
    source->spatialBlend = 1.f;
    source->volume = volume;
    source->Play();
    Destroy(go, clip->length);
    return go;
}

// Needs a current engine; the audio system is created here if the engine has none yet.
AudioEventQueue& Audio::Events() { return Engine::Current()->GetOrCreateSystem<AudioSystem>().events; }

void AudioSystem::FrameUpdate(float scaledDt, float unscaledDt) {
    sources_.ForEach([=](AudioSource& s) { s.Advance(s.ignoreTimeScale ? unscaledDt : scaledDt); });
    sources_.Compact();
}

}  // namespace cy
