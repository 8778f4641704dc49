#pragma once
// What the game asked of its sounds, as plain records for an audio back-end (the window
// front-end's mixer) to drain each frame. Headless runs have no back-end: the queue then
// keeps only the newest `capacity` records and counts the ones it dropped. Pushing never
// allocates once the queue is made.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Object.h"

namespace cy {

class AudioSource;
struct AudioClip;

enum class AudioEventKind {
    Play,     ///< the source's clip starts (from its start)
    OneShot,  ///< an extra clip plays once over whatever the source plays
    Stop,     ///< everything on the source stops
    Pause,
    UnPause,
};

struct AudioEvent {
    AudioEventKind kind = AudioEventKind::Play;
    Ref<AudioSource> source;  ///< live settings (volume, pitch, position) for as long as it exists
    std::uint64_t sourceId = 0;
    const AudioClip* clip = nullptr;
    glm::vec3 position{0.f};  ///< world, m, when the event happened
    float volume = 1.f;       ///< 0..1, the source's volume times any one-shot scale
    float pitch = 1.f;
    bool loop = false;
    float spatialBlend = 0.f;  ///< 0 flat (2D) .. 1 fully positioned (3D)
    float minDistance = 1.f;   ///< m
    float maxDistance = 500.f; ///< m
    /// True when the source runs on game time (a mixer slows or pauses it with the time scale).
    bool followsGameTime = true;
    float gameTime = 0.f;  ///< s, Time::time() when it happened
};

class AudioEventQueue {
public:
    explicit AudioEventQueue(std::size_t capacity = 256);

    void Push(const AudioEvent& e);
    /// Appends every queued record to `out`, oldest first, and empties the queue.
    void Drain(std::vector<AudioEvent>& out);
    /// Oldest first, without removing.
    template <class F> void ForEach(F&& fn) const {
        for (std::size_t i = 0; i < count_; ++i) fn(ring_[(head_ + i) % ring_.size()]);
    }
    std::size_t size() const { return count_; }
    std::size_t capacity() const { return ring_.size(); }
    /// Records lost because nobody drained the queue in time.
    std::uint64_t dropped() const { return dropped_; }
    void Clear();

private:
    std::vector<AudioEvent> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace cy
