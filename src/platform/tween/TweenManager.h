#pragma once
// Runs every tween and sequence of one engine. Plugged into the frame loop as an
// EngineSystem (after Update and the time-waiting routines), or driven directly with
// Update(scaledDt, unscaledDt) where no engine runs (unit tests).
//
// Budget: making a tween may allocate (its callbacks, its plugin, a new pool slot); a
// frame that only advances live tweens allocates nothing. Finished tweens return their
// slot to the pool, and handles carry a generation so a reused slot never answers to an
// old handle.
//
// Callbacks may make, kill or complete tweens (their own included) at any time: dead
// tweens are only recycled once the outermost manager call has returned. Tweens made
// during an update start advancing in the next one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenData.h"
#include "platform/tween/TweenPlugin.h"

namespace cy {

class TweenManager final : public EngineSystem {
public:
    TweenManager();
    ~TweenManager() override;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    /// The manager of the engine in use (made on first use); null without an engine.
    static TweenManager* Get();

    void FrameUpdate(float scaledDt, float unscaledDt) override { Update(scaledDt, unscaledDt); }
    /// Advances every playing top-level tween by `scaledDt` game seconds, or by
    /// `unscaledDt` real seconds when it was set to unscaled update.
    void Update(float scaledDt, float unscaledDt);

    // --- making tweens ---------------------------------------------------------------
    /// Animates a value from its current value (read at the start) to `end` over
    /// `duration` seconds. T: float, int, glm::vec2/3/4, Color, glm::quat (shortest way).
    template <class T>
    Tween To(std::function<T()> getter, std::function<void(T)> setter, T end, float duration) {
        static_assert(detail::kIsTweenValue<T>, "tweenable values: float, int, glm::vec2/3/4, Color, glm::quat");
        if (!getter || !setter) return Reject("a tween needs both a getter and a setter");
        if constexpr (std::is_same_v<T, int>)
            return Add(std::make_unique<IntPlugin>(std::move(getter), std::move(setter), end), duration);
        else if constexpr (std::is_same_v<T, glm::quat>)
            return Add(std::make_unique<RotationPlugin>(std::move(getter), std::move(setter), end), duration);
        else
            return Add(std::make_unique<ValuePlugin<T>>(std::move(getter), std::move(setter), end), duration);
    }
    /// Rotation to Euler angles in degrees.
    Tween ToRotation(std::function<glm::quat()> getter, std::function<void(glm::quat)> setter, glm::vec3 endEuler,
                     float duration, RotateMode mode = RotateMode::Fast);
    /// A tween of any plugin (the shortcuts use this).
    Tween Add(std::unique_ptr<TweenPlugin> plugin, float duration);
    /// An empty sequence.
    Sequence CreateSequence();

    // --- control by id or target (top-level tweens and sequences) -------------------------
    /// Kills every matching tween; with `complete` each jumps to its end first. Returns how many.
    int Kill(int id, bool complete = false);
    int Kill(std::string_view id, bool complete = false);
    int Kill(const Object* target, bool complete = false);
    int KillAll(bool complete = false);
    /// Completes every matching tween (see Tween::Complete). Returns how many.
    int Complete(int id);
    int Complete(std::string_view id);
    int Complete(const Object* target);
    /// Whether a matching tween is alive and not finished.
    bool IsTweening(int id) const;
    bool IsTweening(std::string_view id) const;
    bool IsTweening(const Object* target) const;

    // --- counts -----------------------------------------------------------------------
    /// Live top-level tweens and sequences (tweens inside sequences not counted).
    std::size_t activeCount() const;
    /// Live top-level tweens that are playing (not paused, not finished).
    std::size_t playingCount() const;
    /// Live records of every kind, nested tweens included.
    std::size_t liveCount() const;
    /// Records ever made; finished ones are reused, so this stays at the peak.
    std::size_t poolSize() const { return slots_.size(); }

private:
    friend class Tween;
    friend class Sequence;
    // Counts nested manager calls; the outermost one recycles the tweens that died in it.
    struct Scope {
        TweenManager& m;
        explicit Scope(TweenManager& manager) : m(manager) { ++m.depth_; }
        ~Scope() {
            if (--m.depth_ == 0 && m.haveDead_) m.Collect();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    detail::TweenData* Lookup(std::uint32_t slot, std::uint32_t generation) const;
    detail::TweenData& slot(std::uint32_t i) const { return *slots_[i]; }
    std::uint32_t NewSlot(detail::TweenKind kind);
    Tween Reject(const char* why);

    // playback (TweenManager.cpp)
    void Advance(detail::TweenData& d, float dt);
    void StartTween(detail::TweenData& d);
    void MoveTo(detail::TweenData& d, int loop, float pos);
    void RenderValue(detail::TweenData& d);
    void SpanSequence(detail::TweenData& s, float toPos);
    void RenderTimeline(detail::TweenData& s, float from, float to);
    void BeginSequenceLoop(detail::TweenData& s);
    void GotoNested(detail::TweenData& child, float t);
    void Finish(detail::TweenData& d);
    void CompleteTween(detail::TweenData& d, bool withSequenceCallbacks);
    void KillTween(detail::TweenData& d, bool complete);
    void Discard(detail::TweenData& d, bool notify);
    void RewindTween(detail::TweenData& d);
    void Call(const std::function<void()>& fn);
    template <class Match> int KillWhere(Match match, bool complete);
    template <class Match> int CompleteWhere(Match match);
    template <class Match> bool AnyWhere(Match match) const;
    void Collect();

    // sequences (Tween.cpp)
    bool AddToSequence(detail::TweenData& s, std::uint32_t sIndex, float at, detail::TweenData* child,
                       std::uint32_t childIndex, std::function<void()> callback, bool join);

    std::shared_ptr<detail::TweenManagerAnchor> anchor_;
    std::vector<std::unique_ptr<detail::TweenData>> slots_;
    std::vector<std::uint32_t> active_;  // live slots in creation order
    std::vector<std::uint32_t> free_;    // capacity kept at slots_.size()
    int depth_ = 0;
    bool haveDead_ = false;
    bool fireSequenceCallbacks_ = true;
};

}  // namespace cy
