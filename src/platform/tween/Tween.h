#pragma once
// Handles to running tweens and sequences. A handle is a small copyable value; once its
// tween has ended (finished, killed, or its target destroyed) every call on it does
// nothing and IsActive() is false, even after the pooled storage is reused.
//
// Settings (ease, delay, loops, relative, ids, target, callbacks) are meant to be set in
// the same frame the tween is made, before it starts:
//   Tweens::To(get, set, 100, 0.5f).SetEase(Ease::Linear).OnComplete([] { ... });

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/tween/Ease.h"
#include "platform/tween/TweenTypes.h"

namespace cy {

class Object;
class TweenManager;
class Sequence;

namespace detail {
struct TweenData;
struct TweenManagerAnchor;
}  // namespace detail

class Tween {
public:
    Tween() = default;

    /// Alive: not yet killed (a finished tween with auto-kill off stays alive).
    bool IsActive() const;
    /// Alive, started or waiting out its delay, not paused and not finished.
    bool IsPlaying() const;
    bool IsComplete() const;
    /// Seconds of one loop, or of all loops (-1 for infinite loops) with `includeLoops`.
    float Duration(bool includeLoops = true) const;
    /// Seconds played since the start (after the delay), all loops counted.
    float Elapsed() const;
    int CompletedLoops() const;
    explicit operator bool() const { return IsActive(); }

    /// Curve of each loop (value tweens default to OutQuad, sequences to Linear).
    Tween& SetEase(Ease ease);
    /// Seconds to wait before the start value is read and the first loop begins.
    Tween& SetDelay(float seconds);
    /// `count` loops (-1 = forever) of the given kind. 0 counts as 1.
    Tween& SetLoops(int count, LoopType type = LoopType::Restart);
    /// The end value is an offset from the start value (read when the tween starts).
    Tween& SetRelative(bool relative = true);
    /// true: advance on real (unscaled) time, so the tween also runs while the game is slowed.
    Tween& SetUpdate(bool unscaled);
    /// The duration given is a speed (value units, degrees or metres per second); the real
    /// duration is worked out when the tween starts. Not for tweens inside sequences.
    Tween& SetSpeedBased(bool speedBased = true);
    /// false: keep the tween when it finishes so it can be Rewind()/Restart()ed; Kill() ends it.
    Tween& SetAutoKill(bool autoKill);
    Tween& SetId(int id);
    Tween& SetId(std::string id);
    /// Ties the tween to an object: Tweens::Kill(target) finds it, and once the object is
    /// destroyed the tween ends without calling its setter or any callback again.
    Tween& SetTarget(Object* target);

    /// Once, when the tween starts (after its delay).
    Tween& OnStart(std::function<void()> fn);
    /// After every step that wrote the value.
    Tween& OnUpdate(std::function<void()> fn);
    /// At the end of every loop.
    Tween& OnStepComplete(std::function<void()> fn);
    /// When the last loop ends (also on Complete()).
    Tween& OnComplete(std::function<void()> fn);
    /// When the tween is killed or ends (not when its target is destroyed).
    Tween& OnKill(std::function<void()> fn);

    Tween& Pause();
    Tween& Play();
    /// Ends the tween; with `complete` it first jumps to its end (see Complete).
    void Kill(bool complete = false);
    /// Jumps to the end value and calls OnComplete (then ends it, with auto-kill). No effect
    /// on infinite loops. A sequence jumps over its inserted callbacks unless
    /// `withSequenceCallbacks`.
    void Complete(bool withSequenceCallbacks = false);
    /// Back to the start value, paused, delay to wait again.
    void Rewind();
    /// Rewind() and play.
    void Restart();

    friend bool operator==(const Tween& a, const Tween& b) {
        return a.anchor_ == b.anchor_ && a.slot_ == b.slot_ && a.generation_ == b.generation_;
    }

protected:
    friend class TweenManager;
    friend class Sequence;
    Tween(std::shared_ptr<detail::TweenManagerAnchor> anchor, std::uint32_t slot, std::uint32_t generation)
        : anchor_(std::move(anchor)), slot_(slot), generation_(generation) {}
    detail::TweenData* data() const;
    TweenManager* manager() const;

    std::shared_ptr<detail::TweenManagerAnchor> anchor_;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

/// A timeline of tweens, intervals and callbacks, played as one tween. Tweens added to a
/// sequence are driven by it (control them through the sequence); add them in the frame
/// they are made, with their settings already set.
class Sequence : public Tween {
public:
    Sequence() = default;

    /// Adds `t` at the current end of the timeline.
    Sequence& Append(Tween t);
    /// Adds `t` at the start time of the last tween added.
    Sequence& Join(Tween t);
    /// Adds `t` at `atSeconds` from the start.
    Sequence& Insert(float atSeconds, Tween t);
    /// Adds empty time at the end.
    Sequence& AppendInterval(float seconds);
    /// Adds empty time at the start (everything already added moves later).
    Sequence& PrependInterval(float seconds);
    /// Calls `fn` when the timeline reaches its current end.
    Sequence& AppendCallback(std::function<void()> fn);
    Sequence& InsertCallback(float atSeconds, std::function<void()> fn);

    // The settings of Tween, returning the sequence for chaining.
    Sequence& SetEase(Ease e) { Tween::SetEase(e); return *this; }
    Sequence& SetDelay(float s) { Tween::SetDelay(s); return *this; }
    Sequence& SetLoops(int count, LoopType type = LoopType::Restart) { Tween::SetLoops(count, type); return *this; }
    Sequence& SetUpdate(bool unscaled) { Tween::SetUpdate(unscaled); return *this; }
    Sequence& SetAutoKill(bool autoKill) { Tween::SetAutoKill(autoKill); return *this; }
    Sequence& SetId(int id) { Tween::SetId(id); return *this; }
    Sequence& SetId(std::string id) { Tween::SetId(std::move(id)); return *this; }
    Sequence& SetTarget(Object* target) { Tween::SetTarget(target); return *this; }
    Sequence& OnStart(std::function<void()> fn) { Tween::OnStart(std::move(fn)); return *this; }
    Sequence& OnUpdate(std::function<void()> fn) { Tween::OnUpdate(std::move(fn)); return *this; }
    Sequence& OnStepComplete(std::function<void()> fn) { Tween::OnStepComplete(std::move(fn)); return *this; }
    Sequence& OnComplete(std::function<void()> fn) { Tween::OnComplete(std::move(fn)); return *this; }
    Sequence& OnKill(std::function<void()> fn) { Tween::OnKill(std::move(fn)); return *this; }
    Sequence& Pause() { Tween::Pause(); return *this; }
    Sequence& Play() { Tween::Play(); return *this; }

private:
    friend class TweenManager;
    using Tween::Tween;
    Sequence& Add(float at, Tween t, bool join);
};

}  // namespace cy
