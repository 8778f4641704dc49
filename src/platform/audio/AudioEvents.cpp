/*
 * A fixed ring of sound events in which head_ marks the oldest record, the one a full queue
 * overwrites.
 */
#include "platform/audio/AudioEvents.h"

#include <algorithm>

namespace cy {

AudioEventQueue::AudioEventQueue(std::size_t capacity) : ring_(std::max<std::size_t>(1, capacity)) {}

void AudioEventQueue::Push(const AudioEvent& e) {
    if (count_ == ring_.size()) {
        ring_[head_] = e;
        // With 4 slots and head_ at 3, the oldest is now slot 0.
        head_ = (head_ + 1) % ring_.size();
        ++dropped_;
        return;
    }
    ring_[(head_ + count_) % ring_.size()] = e;
    ++count_;
}

void AudioEventQueue::Drain(std::vector<AudioEvent>& out) {
    ForEach([&out](const AudioEvent& e) { out.push_back(e); });
    Clear();
}

void AudioEventQueue::Clear() {
    // Slots outlast their records, so the source references are let go here.
    for (std::size_t i = 0; i < count_; ++i) ring_[(head_ + i) % ring_.size()].source.reset();
    head_ = 0;
    count_ = 0;
}

}  // namespace cy
