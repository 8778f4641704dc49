#pragma once
// Plays named keyframed clips on an object and its children, one at a time, cross-fading
// between them. Clips advance each frame after the updates, on game time (or real time).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/AnimationClip.h"
#include "platform/core/Component.h"
#include "platform/render/LiveList.h"

namespace cy {

class Animation : public Component {
public:
    std::vector<AnimationClip> clips;
    /// The clip Play() without a name plays, and playAutomatically starts ("" = the first).
    std::string clip;
    bool playAutomatically = true;
    float speed = 1.f;
    bool useUnscaledTime = false;

    /// Plays a clip at once (the default clip without a name). A clip that plays already goes
    /// on from where it is. False (logged) for an unknown name.
    bool Play(std::string_view name = {});
    /// Fades from the playing clip to `name` over `fadeSeconds` (at once when 0).
    bool CrossFade(std::string_view name, float fadeSeconds = 0.3f);
    void Stop();

    bool isPlaying() const { return playing_; }
    bool IsPlaying(std::string_view name) const;
    const AnimationClip* GetClip(std::string_view name) const;
    /// The clip playing or last played ("" before any).
    std::string_view currentClipName() const;
    /// Seconds the current clip has played.
    float time() const { return time_; }
    /// time / length (1 is one full pass).
    float normalizedTime() const;

    /// Moves the clips on by `dt` seconds and poses the objects (the engine does this).
    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class LiveList<Animation>;
    int Find(std::string_view name) const;
    void EnsureBound();
    void ApplyPose() const;

    int current_ = -1;
    int previous_ = -1;
    float time_ = 0.f;
    float previousTime_ = 0.f;
    float fade_ = 0.f;
    float fadeLength_ = 0.f;
    bool playing_ = false;
    std::vector<ClipBinding> bindings_;
    std::size_t liveSlot_ = kNoLiveSlot;
};

}  // namespace cy
