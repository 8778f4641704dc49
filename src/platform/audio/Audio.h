#pragma once
// Sound services that need no source of their own, and the event queue the back-end drains.

#include <glm/glm.hpp>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioEvents.h"
#include "platform/core/Engine.h"
#include "platform/render/LiveList.h"

namespace cy {

class GameObject;
class AudioSource;

struct Audio {
    /// Plays `clip` once at a world position from a temporary object "One shot audio" that
    /// removes itself when the clip has played (game time). Null (logged) without a clip.
    static GameObject* PlayClipAtPoint(const AudioClip* clip, glm::vec3 position, float volume = 1.f);
    static GameObject* PlayClipAtPoint(const AudioClipRef& clip, glm::vec3 position, float volume = 1.f) {
        return PlayClipAtPoint(clip.get(), position, volume);
    }
    /// The current engine's queue of sound events.
    static AudioEventQueue& Events();
};

/// Keeps the live audio sources' time and owns the event queue.
class AudioSystem : public EngineSystem {
public:
    AudioEventQueue events;
    LiveList<AudioSource>& sources() { return sources_; }
    void FrameUpdate(float scaledDt, float unscaledDt) override;

private:
    LiveList<AudioSource> sources_;
};

}  // namespace cy
