/*
 * Plays one current clip at a time and keeps at most one outgoing clip to fade from. Play and
 * CrossFade choose the clips and reset the clocks; Advance then moves the times on, has ApplyPose
 * write the blended pose through the clip bindings, and ends finished fades and Once clips.
 * Bindings are made on first use, and both indices are checked against the clip list because it is
 * public and can shrink. Enabling adds the component to the AnimationSystem's list, and disabling
 * removes it.
 */
#include "platform/animation/Animation.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "platform/animation/AnimationSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"

namespace cy {

int Animation::Find(std::string_view name) const {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

const AnimationClip* Animation::GetClip(std::string_view name) const {
    const int i = Find(name);
    return i >= 0 ? &clips[static_cast<std::size_t>(i)] : nullptr;
}

void Animation::EnsureBound() {
    // Only the counts are compared: adding or removing a clip rebinds the whole list, while a clip
    // edited in place keeps its earlier binding and rest pose.
    if (bindings_.size() == clips.size()) return;
    // Bound together, so every clip sees the same rest pose.
    bindings_.assign(clips.size(), ClipBinding{});
    for (std::size_t i = 0; i < clips.size(); ++i) bindings_[i].Bind(clips[i], transform());
}

bool Animation::Play(std::string_view name) {
    // An empty name falls back to `clip`, then to the first entry; -1 means an unknown name or no
    // clips at all.
    int i = name.empty() ? (clip.empty() ? (clips.empty() ? -1 : 0) : Find(clip)) : Find(name);
    if (i < 0) {
        spdlog::warn("Animation :: '{}' has no clip '{}'", gameObject().name, name.empty() ? clip : std::string(name));
        return false;
    }
    EnsureBound();
    // A finished Once clip has playing_ false, so playing it again starts from 0.
    if (!(playing_ && current_ == i)) time_ = 0.f;
    current_ = i;
    previous_ = -1;
    playing_ = true;
    ApplyPose();
    return true;
}

bool Animation::CrossFade(std::string_view name, float fadeSeconds) {
    const int i = Find(name);
    if (i < 0) {
        spdlog::warn("Animation :: '{}' has no clip '{}'", gameObject().name, name);
        return false;
    }
    // During a fade current_ is already the incoming clip, so asking for it again does not restart
    // the fade.
    if (playing_ && current_ == i) return true;  // already there (or on its way)
    if (fadeSeconds <= 0.f || current_ < 0 || !playing_) return Play(name);
    EnsureBound();
    // There is one outgoing slot: going from A to B and, mid-fade, to C fades from B and drops A.
    previous_ = current_;
    previousTime_ = time_;
    current_ = i;
    time_ = 0.f;
    fade_ = 0.f;
    fadeLength_ = fadeSeconds;
    return true;
}

// Leaves current_ and the objects' pose alone, so currentClipName still answers after a stop.
void Animation::Stop() {
    playing_ = false;
    previous_ = -1;
    time_ = 0.f;
}

bool Animation::IsPlaying(std::string_view name) const {
    return playing_ && current_ >= 0 && clips[static_cast<std::size_t>(current_)].name == name;
}

std::string_view Animation::currentClipName() const {
    return current_ >= 0 && current_ < static_cast<int>(clips.size()) ? std::string_view(clips[static_cast<std::size_t>(current_)].name)
                                                                       : std::string_view{};
}

// The time is not wrapped: a looping 2 s clip after 5 s gives 2.5.
float Animation::normalizedTime() const {
    if (current_ < 0 || current_ >= static_cast<int>(clips.size())) return 0.f;
    const float len = clips[static_cast<std::size_t>(current_)].length;
    return len > 0.f ? time_ / len : 0.f;
}

void Animation::ApplyPose() const {
    if (current_ < 0 || current_ >= static_cast<int>(clips.size()) || bindings_.size() != clips.size()) return;
    const AnimationClip& c = clips[static_cast<std::size_t>(current_)];
    const bool fading = previous_ >= 0 && previous_ < static_cast<int>(clips.size()) && fadeLength_ > 0.f;
    // The incoming clip's share: 0.075 s into a 0.3 s fade gives 0.25. Without a fade it is 1.
    const float w = fading ? std::clamp(fade_ / fadeLength_, 0.f, 1.f) : 1.f;
    const AnimationClip* from = fading ? &clips[static_cast<std::size_t>(previous_)] : nullptr;
    bindings_[static_cast<std::size_t>(current_)].Apply(c, c.WrapTime(time_), w,
                                                        fading ? &bindings_[static_cast<std::size_t>(previous_)] : nullptr,
                                                        from, from ? from->WrapTime(previousTime_) : 0.f);
}

void Animation::Advance(float dt) {
    if (!playing_ || current_ < 0 || current_ >= static_cast<int>(clips.size())) return;
    EnsureBound();
    const float step = dt * speed;
    time_ += step;
    if (previous_ >= 0) {
        previousTime_ += step;
        // The fade runs on dt, not on the scaled step: at speed 2 a 0.3 s fade still takes 0.3 s
        // while both clips move on 0.6 s.
        fade_ += dt;
    }
    ApplyPose();  // at the fade's end with full weight, so outgoing channels settle
    if (previous_ >= 0 && fade_ >= fadeLength_) previous_ = -1;
    // Tested after posing, so a Once clip that overshoots its length is first clamped to its last
    // pose and stays there.
    if (clips[static_cast<std::size_t>(current_)].Finished(time_)) {
        playing_ = false;
        previous_ = -1;
    }
}

void Animation::OnEnable() {
    if (Engine* e = Engine::Current()) e->GetOrCreateSystem<AnimationSystem>().animations().Add(this);
    // playing_ survives a disable, so a clip that was interrupted goes on from its time instead of
    // starting over.
    if (playAutomatically && !clips.empty() && !playing_) Play();
}

void Animation::OnDisable() {
    // Looks the system up without creating it, so a disable during shutdown does not bring a new
    // one into being.
    if (Engine* e = Engine::Current())
        if (AnimationSystem* s = e->GetSystem<AnimationSystem>()) s->animations().Remove(this);
}

namespace {
const bool registered = [] {
    ComponentType<Animation>("Animation")
        .Field("clips", &Animation::clips)
        .Field("clip", &Animation::clip)
        .Field("playAutomatically", &Animation::playAutomatically)
        .Field("speed", &Animation::speed)
        .Field("useUnscaledTime", &Animation::useUnscaledTime);
    return true;
}();
}  // namespace

}  // namespace cy
