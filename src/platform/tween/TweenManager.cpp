// [SECTION] life and pool
// [SECTION] making tweens
// [SECTION] update and playback
// [SECTION] sequences' timeline
// [SECTION] ending tweens
// [SECTION] control by id or target, counts

#include "platform/tween/TweenManager.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

namespace cy {

using detail::kNoSlot;
using detail::TweenData;
using detail::TweenKind;

namespace {

// Loops count from 0, so in a yoyo the odd ones run back: of three loops, 0 and 2 play forwards
// and 1 backwards.
bool Backward(const TweenData& d, int loop) { return d.loopType == LoopType::Yoyo && (loop % 2) != 0; }

// Position on a sequence's timeline for a loop and a time within it (yoyo loops run back).
float LocalOf(const TweenData& s, int loop, float pos) {
    // Written as a negated test so that a NaN duration also lands here instead of spreading into
    // the division below.
    if (!(s.duration > 0.f)) return 0.f;
    const float share = std::clamp(pos / s.duration, 0.f, 1.f);
    // The share is turned round before easing, so a backward loop retraces the same curve. With a
    // duration of 4, a linear ease and position 1 in loop 1 of a yoyo, the share 0.25 becomes 0.75
    // and the result is 3.
    return s.duration * EvaluateEase(s.ease, Backward(s, loop) ? 1.f - share : share);
}

}  // namespace

// =====================================================================================
// [SECTION] life and pool
// =====================================================================================

TweenManager::TweenManager() : anchor_(std::make_shared<detail::TweenManagerAnchor>()) { anchor_->manager = this; }

// Handles share the anchor, so it can outlive the manager; the cleared pointer is how they can
// tell that the manager is gone.
TweenManager::~TweenManager() {
    // Tweens still alive end without callbacks: whatever they would touch is going too.
    anchor_->manager = nullptr;
}

TweenManager* TweenManager::Get() {
    Engine* e = Engine::Current();
    return e ? &e->GetOrCreateSystem<TweenManager>() : nullptr;
}

// Null covers three cases: an index outside the pool, a tween that died but is not collected yet,
// and a slot since given to a newer tween.
TweenData* TweenManager::Lookup(std::uint32_t index, std::uint32_t generation) const {
    if (index >= slots_.size()) return nullptr;
    TweenData& d = *slots_[index];
    return d.alive && d.generation == generation ? &d : nullptr;
}

std::uint32_t TweenManager::NewSlot(TweenKind kind) {
    std::uint32_t i;
    if (!free_.empty()) {
        i = free_.back();
        free_.pop_back();
    } else {
        // Records sit behind unique_ptr, so a TweenData& held by a running method stays valid when
        // a callback makes a tween and this vector grows.
        slots_.push_back(std::make_unique<TweenData>());
        i = static_cast<std::uint32_t>(slots_.size() - 1);
        free_.reserve(slots_.size());  // recycling never has to grow it
    }
    TweenData& d = *slots_[i];
    d.alive = true;
    d.kind = kind;
    // A sequence's ease bends the clock of everything inside it, so it starts out linear and
    // leaves the nested tweens' own timing alone.
    d.ease = kind == TweenKind::Sequence ? Ease::Linear : kDefaultEase;
    active_.push_back(i);
    return i;
}

// Compacts active_ in place and keeps its order: {4, 7, 2} with 7 dead becomes {4, 2}, and 7 goes
// to free_. It shifts indices and wipes records, so it may only run when no manager loop is under
// way; Scope sees to that by calling it at depth 0.
void TweenManager::Collect() {
    haveDead_ = false;
    std::size_t w = 0;
    for (std::size_t r = 0; r < active_.size(); ++r) {
        const std::uint32_t i = active_[r];
        TweenData& d = *slots_[i];
        if (d.alive) {
            active_[w++] = i;
            continue;
        }
        // Saved before the reset wipes it. The raised number is what makes handles to the old
        // tween fail in Lookup.
        const std::uint32_t nextGeneration = d.generation + 1;
        d = TweenData{};
        d.generation = nextGeneration;
        free_.push_back(i);
    }
    active_.resize(w);
}

// Calling an empty std::function throws, so unset callbacks are skipped. A callback may kill or
// complete the very tween being worked on, which is why callers test `alive` again afterwards.
void TweenManager::Call(const std::function<void()>& fn) {
    if (fn) fn();
}

// =====================================================================================
// [SECTION] making tweens
// =====================================================================================

Tween TweenManager::Reject(const char* why) {
    spdlog::error("Tween :: {}", why);
    return Tween{};
}

// The value is not read here: the plugin's Begin runs when the tween starts, after its delay, so
// changes made to the value until then still count.
Tween TweenManager::Add(std::unique_ptr<TweenPlugin> plugin, float duration) {
    if (!plugin) return Reject("no plugin given");
    const std::uint32_t i = NewSlot(TweenKind::Value);
    TweenData& d = *slots_[i];
    d.plugin = std::move(plugin);
    d.duration = duration >= 0.f ? duration : 0.f;  // also catches NaN
    return Tween(anchor_, i, d.generation);
}

Tween TweenManager::ToRotation(std::function<glm::quat()> getter, std::function<void(glm::quat)> setter,
                               glm::vec3 endEuler, float duration, RotateMode mode) {
    if (!getter || !setter) return Reject("a tween needs both a getter and a setter");
    return Add(std::make_unique<RotationPlugin>(std::move(getter), std::move(setter), endEuler, mode), duration);
}

Sequence TweenManager::CreateSequence() {
    const std::uint32_t i = NewSlot(TweenKind::Sequence);
    return Sequence(anchor_, i, slots_[i]->generation);
}

// =====================================================================================
// [SECTION] update and playback
// =====================================================================================

void TweenManager::Update(float scaledDt, float unscaledDt) {
    if (depth_ > 0) return;  // called from inside a tween callback: the running update covers it
    // Puts off Collect until the loop is over; otherwise a kill in a callback would shift active_
    // under the index k.
    Scope scope(*this);
    const std::size_t n = active_.size();  // tweens made from callbacks wait for the next update
    for (std::size_t k = 0; k < n; ++k) {
        TweenData& d = *slots_[active_[k]];
        // Nested tweens are listed in active_ too, but their sequence moves them through
        // RenderTimeline; advancing them here would move them twice.
        if (!d.alive || d.parent != kNoSlot) continue;
        // The target is gone, so the tween ends without onKill, which might touch it. This comes
        // before the pause test so that paused tweens are dropped as well.
        if (d.hasTarget && !d.target) {
            Discard(d, false);
            continue;
        }
        if (d.paused || d.completed) continue;
        Advance(d, d.unscaled ? unscaledDt : scaledDt);
    }
}

void TweenManager::Advance(TweenData& d, float dt) {
    // A negative or NaN step counts as zero; it can still start a tween that has no delay.
    if (!(dt > 0.f)) dt = 0.f;
    if (!d.delayDone) {
        d.delayElapsed += dt;
        if (d.delayElapsed < d.delay) return;
        // Time left over from the delay goes into the tween: with a delay of 0.5, 0.4 elapsed and
        // a step of 0.2, it starts 0.1 in.
        dt = d.delayElapsed - d.delay;
        d.delayDone = true;
    }
    if (!d.started) {
        StartTween(d);
        if (!d.alive || d.completed) return;
    }
    // Read only after StartTween, which replaces the duration of a speed-based tween.
    const float dur = d.duration;
    int loop;
    float pos;
    bool finished = false;
    if (d.infinite()) {
        if (!(dur > 0.f)) {
            loop = d.loop + 1;  // a zero-length loop: one per update
            pos = 0.f;
        } else {
            const float p = d.pos + dt;
            // One long step can cross several loops: duration 2, position 1.5 and a step of 3 give
            // p = 4.5, so two loops are crossed and the new position is 0.5.
            const int crossed = static_cast<int>(std::floor(p / dur));
            loop = d.loop + crossed;
            pos = std::clamp(p - static_cast<float>(crossed) * dur, 0.f, dur);
        }
    } else {
        // Works on the time since loop 0, in double so that many loops do not eat up the
        // precision. For 3 loops of 2 s at loop 1, position 1.5, a step of 1 gives 4.5, which is
        // loop 2 at 0.5; a step of 3 gives 6.5, past the total of 6, so it finishes.
        const double total = static_cast<double>(d.loop) * dur + d.pos + dt;
        if (!(dur > 0.f) || total >= static_cast<double>(dur) * d.loops) {
            loop = d.loops - 1;
            pos = dur;
            finished = true;
        } else {
            loop = std::min(static_cast<int>(std::floor(total / dur)), d.loops - 1);
            pos = static_cast<float>(std::clamp(total - static_cast<double>(loop) * dur, 0.0, static_cast<double>(dur)));
        }
    }
    // Must be taken before MoveTo, which overwrites d.loop.
    const int crossed = loop - d.loop;
    MoveTo(d, loop, pos);
    if (!d.alive) return;
    Call(d.onUpdate);
    // A value tween jumps straight to its new loop, so its crossed loops are reported here; a
    // sequence reports them inside MoveTo. The last loop of a finite tween is not in `crossed`:
    // Finish reports that one.
    if (d.kind == TweenKind::Value)
        for (int k = 0; k < crossed && d.alive && !d.completed; ++k) Call(d.onStepComplete);
    if (finished && d.alive && !d.completed) Finish(d);
}

void TweenManager::StartTween(TweenData& d) {
    // Set before the getter and onStart run, so that a callback reaching this tween cannot start
    // it a second time.
    d.started = true;
    d.delayDone = true;
    if (d.kind == TweenKind::Value && d.plugin) {
        d.plugin->Begin(d.relative);
        // Until now `duration` held a speed, and the distance is known only after Begin: a change
        // of 10 at speed 5 lasts 2 s. A nested tween is left as it is, since the parent's timeline
        // takes its end from that duration.
        if (d.speedBased && d.parent == kNoSlot) {
            const float speed = d.duration;
            d.duration = speed > 0.f ? d.plugin->ChangeSize() / speed : 0.f;
        }
    }
    if (d.alive) Call(d.onStart);
}

void TweenManager::RenderValue(TweenData& d) {
    if (!d.plugin) return;
    // A zero-length tween counts as fully played, so it shows its end value rather than dividing
    // by zero.
    const float share = d.duration > 0.f ? std::clamp(d.pos / d.duration, 0.f, 1.f) : 1.f;
    const float e = EvaluateEase(d.ease, Backward(d, d.loop) ? 1.f - share : share);
    d.plugin->Apply(e, d.loopType == LoopType::Incremental ? d.loop : 0);
}

// Sets loop and position together. A value tween needs only the final state, but a sequence has to
// pass through the loops in between, because its nested tweens and callbacks play in them.
void TweenManager::MoveTo(TweenData& d, int loop, float pos) {
    if (d.kind == TweenKind::Value) {
        d.loop = loop;
        d.pos = pos;
        RenderValue(d);
        return;
    }
    TweenData& s = d;
    if (loop < s.loop) {
        // Back to an earlier loop (rewinding, or inside a parent playing backwards): take
        // this loop back to its start, then line the timeline up with the new loop's start.
        SpanSequence(s, 0.f);
        if (!s.alive) return;
        s.loop = loop;
        // Lining up only moves values, so the timeline's callbacks stay quiet. The old setting is
        // put back rather than `true`, as a caller may have silenced them already.
        const bool saved = fireSequenceCallbacks_;
        fireSequenceCallbacks_ = false;
        const float startLocal = LocalOf(s, loop, 0.f);
        RenderTimeline(s, s.prevLocal, startLocal);
        fireSequenceCallbacks_ = saved;
        // -1 means "before the start". Going forwards, a callback fires when its time is greater
        // than `from`, so one placed at 0 would be missed if this were 0.
        s.prevLocal = startLocal > 0.f ? startLocal : -1.f;
    }
    // Plays the current loop to its end before opening the next. Going from loop 0 at 1.5 to loop
    // 2 at 0.5 with a duration of 2 plays 1.5 to 2, then all of loop 1; the last line of the
    // method plays the final 0.5.
    while (s.loop < loop && s.alive) {
        SpanSequence(s, s.duration);
        if (!s.alive) return;
        if (s.parent == kNoSlot) Call(s.onStepComplete);
        ++s.loop;
        s.pos = 0.f;
        BeginSequenceLoop(s);
    }
    if (s.alive) SpanSequence(s, pos);
}

// =====================================================================================
// [SECTION] sequences' timeline
// =====================================================================================

void TweenManager::SpanSequence(TweenData& s, float toPos) {
    // The direction depends on s.loop, so callers set the loop before calling this.
    const float local = LocalOf(s, s.loop, toPos);
    RenderTimeline(s, s.prevLocal, local);
    // The next stretch begins exactly where this one ended, which lets RenderTimeline fire a
    // callback once per pass.
    s.prevLocal = local;
    s.pos = toPos;
}

void TweenManager::BeginSequenceLoop(TweenData& s) {
    if (s.loopType == LoopType::Yoyo) return;  // the timeline turns round where it is
    // Restart (and Incremental, which a sequence plays as Restart): every nested tween goes
    // back to its start value, latest first, and the callbacks fire again.
    const bool saved = fireSequenceCallbacks_;
    fireSequenceCallbacks_ = false;
    // From a later time back to 0 the items are walked last to first, so when two tweens drive the
    // same value, the start value of the earlier one is written last and stays.
    RenderTimeline(s, s.prevLocal, 0.f);
    fireSequenceCallbacks_ = saved;
    s.prevLocal = -1.f;
}

void TweenManager::RenderTimeline(TweenData& s, float from, float to) {
    // Items never change once a sequence has started, so indexing stays valid across callbacks.
    const std::size_t n = s.items.size();
    if (to >= from) {
        for (std::size_t i = 0; i < n && s.alive; ++i) {
            const detail::SequenceItem& it = s.items[i];
            if (it.slot == kNoSlot) {
                // The start of the stretch is excluded and its end included: a callback at 1 fires
                // in the step from 0.5 to 1 and not again in the step from 1 to 1.5.
                if (fireSequenceCallbacks_ && it.at > from && it.at <= to) Call(it.callback);
                continue;
            }
            TweenData& c = *slots_[it.slot];
            const float end = it.at + c.fullDuration();
            // Tests for overlap, not for being inside, so a long step cannot jump over a short
            // tween: one spanning 1 to 2 is still met by a step from 0.5 to 3 and is left at its
            // end.
            if (!c.alive || to < it.at || from > end) continue;
            // A nested tween whose target is gone is passed over, and the rest of the sequence
            // plays on.
            if (c.hasTarget && !c.target) continue;
            GotoNested(c, to - it.at);
            if (!s.alive || !c.alive) continue;
            // A stretch starting exactly at `end` visits the tween again; nestedDone keeps
            // onComplete from firing twice.
            if (to >= end && !c.nestedDone) {
                c.nestedDone = true;
                Call(c.onComplete);
            }
        }
        return;
    }
    for (std::size_t i = n; i-- > 0 && s.alive;) {
        const detail::SequenceItem& it = s.items[i];
        if (it.slot == kNoSlot) {
            // Mirror of the forward rule: a callback at 1 fires in the step from 1.5 back to 1,
            // not in the one from 1 to 0.5.
            if (fireSequenceCallbacks_ && it.at >= to && it.at < from) Call(it.callback);
            continue;
        }
        TweenData& c = *slots_[it.slot];
        const float end = it.at + c.fullDuration();
        // A tween that has not started has read no start value, so there is nothing to take it
        // back to.
        if (!c.alive || !c.started || to > end || from < it.at) continue;
        if (c.hasTarget && !c.target) continue;
        GotoNested(c, to - it.at);
        // Back before its end, the tween may report onComplete again on the next pass.
        if (to < end) c.nestedDone = false;
    }
}

// Here `t` counts from the item's place on the parent's timeline and includes the tween's own
// delay.
void TweenManager::GotoNested(TweenData& c, float t) {
    const float full = c.fullDuration();
    t = std::clamp(t, 0.f, full);
    if (t < c.delay) {
        if (!c.started) return;  // not reached yet
        t = c.delay;             // back inside its delay: hold the start value
    }
    if (!c.started) {
        StartTween(c);
        if (!c.alive) return;
    }
    const float e = t - c.delay;
    const int loops = std::max(c.loops, 1);
    const float dur = c.duration;
    // These defaults, the end of the last loop, stand for a zero duration.
    int loop = loops - 1;
    float pos = dur;
    if (dur > 0.f) {
        // The cap matters at the very end: 3 loops of 2 s at e = 6 would give loop 3 at 0, but
        // become loop 2 at 2.
        loop = std::min(static_cast<int>(std::floor(e / dur)), loops - 1);
        pos = std::clamp(e - static_cast<float>(loop) * dur, 0.f, dur);
    }
    MoveTo(c, loop, pos);
    if (c.alive) Call(c.onUpdate);
}

// =====================================================================================
// [SECTION] ending tweens
// =====================================================================================

void TweenManager::Finish(TweenData& d) {
    // Set before the callbacks, so completing the tween again from one of them does nothing.
    // Without autoKill the record stays alive in this state, and Update skips it until it is
    // rewound.
    d.completed = true;
    Call(d.onStepComplete);
    if (d.alive) Call(d.onComplete);
    if (d.alive && d.autoKill) Discard(d, true);
}

void TweenManager::CompleteTween(TweenData& d, bool withSequenceCallbacks) {
    // An infinite tween has no end to jump to, and a nested one is positioned by its parent alone.
    if (!d.alive || d.completed || d.completing || d.infinite() || d.parent != kNoSlot) return;
    if (d.hasTarget && !d.target) {
        Discard(d, false);
        return;
    }
    // Guards the time before `completed` is set: onStart or onUpdate could ask for completion
    // again and recurse.
    d.completing = true;
    if (!d.started) {
        StartTween(d);
        if (!d.alive) return;
    }
    // The switch is shared by the whole manager, so the outer setting is saved and restored around
    // the jump.
    const bool saved = fireSequenceCallbacks_;
    fireSequenceCallbacks_ = withSequenceCallbacks;
    MoveTo(d, d.loops - 1, d.duration);
    fireSequenceCallbacks_ = saved;
    if (d.alive) Call(d.onUpdate);
    d.completing = false;
    if (d.alive && !d.completed) Finish(d);
}

void TweenManager::KillTween(TweenData& d, bool complete) {
    if (!d.alive) return;
    if (complete) CompleteTween(d, false);
    // Completing may already have discarded the tween through autoKill. One that cannot be
    // completed, such as an infinite tween, is still alive here and is simply killed.
    if (d.alive) Discard(d, true);
}

void TweenManager::Discard(TweenData& d, bool notify) {
    if (!d.alive) return;
    d.alive = false;  // first, so a callback below that reaches this tween finds it gone
    haveDead_ = true;
    if (notify) Call(d.onKill);
    for (const detail::SequenceItem& it : d.items) {
        if (it.slot == kNoSlot) continue;
        TweenData& c = *slots_[it.slot];
        // Nested tweens, and through recursion those of inner sequences, die with the parent; one
        // whose target is gone does so without onKill.
        Discard(c, notify && !(c.hasTarget && !c.target));
    }
}

void TweenManager::RewindTween(TweenData& d) {
    if (!d.alive || d.parent != kNoSlot) return;
    // Nothing has been written before the start, and a lost target must not be written to; in both
    // cases only the bookkeeping below is reset.
    if (d.started && !(d.hasTarget && !d.target)) {
        if (d.kind == TweenKind::Value) {
            d.loop = 0;
            d.pos = 0.f;
            RenderValue(d);
        } else {
            const bool saved = fireSequenceCallbacks_;
            fireSequenceCallbacks_ = false;
            MoveTo(d, 0, 0.f);
            fireSequenceCallbacks_ = saved;
            d.prevLocal = -1.f;
        }
    }
    // `started` stays set, so replaying uses the start value read the first time and does not call
    // onStart again.
    d.loop = 0;
    d.pos = 0.f;
    d.delayDone = false;
    d.delayElapsed = 0.f;
    d.completed = false;
    d.paused = true;
}

// =====================================================================================
// [SECTION] control by id or target, counts
// =====================================================================================

template <class Match> int TweenManager::KillWhere(Match match, bool complete) {
    Scope scope(*this);
    int count = 0;
    // Fixed up front: tweens made by callbacks during the loop are not killed, even if they match.
    const std::size_t n = active_.size();
    for (std::size_t k = 0; k < n; ++k) {
        TweenData& d = *slots_[active_[k]];
        // An earlier callback may have ended a later match; it is then skipped and not counted.
        if (!d.alive || d.parent != kNoSlot || !match(d)) continue;
        KillTween(d, complete);
        ++count;
    }
    return count;
}

template <class Match> int TweenManager::CompleteWhere(Match match) {
    Scope scope(*this);
    int count = 0;
    const std::size_t n = active_.size();
    for (std::size_t k = 0; k < n; ++k) {
        TweenData& d = *slots_[active_[k]];
        // Infinite and already finished tweens are left out here so that they do not add to the
        // count.
        if (!d.alive || d.parent != kNoSlot || d.completed || d.infinite() || !match(d)) continue;
        CompleteTween(d, false);
        ++count;
    }
    return count;
}

template <class Match> bool TweenManager::AnyWhere(Match match) const {
    for (const std::uint32_t i : active_) {
        const TweenData& d = *slots_[i];
        // A paused tween still counts as a match; one that finished but was kept alive does not.
        if (d.alive && d.parent == kNoSlot && !d.completed && match(d)) return true;
    }
    return false;
}

namespace {
auto ById(int id) {
    return [id](const TweenData& d) { return d.hasIntId && d.intId == id; };
}
auto ByName(std::string_view id) {
    // The view is captured without copying the text, so the caller's string has to last as long as
    // the search.
    return [id](const TweenData& d) { return d.hasStringId && d.stringId == id; };
}
auto ByTarget(const Object* target) {
    // A null target matches nothing, so killing by a null pointer does not sweep up tweens without
    // a target.
    return [target](const TweenData& d) { return target && d.hasTarget && d.target.get() == target; };
}
}  // namespace

int TweenManager::Kill(int id, bool complete) { return KillWhere(ById(id), complete); }
int TweenManager::Kill(std::string_view id, bool complete) { return KillWhere(ByName(id), complete); }
int TweenManager::Kill(const Object* target, bool complete) { return KillWhere(ByTarget(target), complete); }
int TweenManager::KillAll(bool complete) {
    return KillWhere([](const TweenData&) { return true; }, complete);
}
int TweenManager::Complete(int id) { return CompleteWhere(ById(id)); }
int TweenManager::Complete(std::string_view id) { return CompleteWhere(ByName(id)); }
int TweenManager::Complete(const Object* target) { return CompleteWhere(ByTarget(target)); }
bool TweenManager::IsTweening(int id) const { return AnyWhere(ById(id)); }
bool TweenManager::IsTweening(std::string_view id) const { return AnyWhere(ByName(id)); }
bool TweenManager::IsTweening(const Object* target) const { return AnyWhere(ByTarget(target)); }

std::size_t TweenManager::activeCount() const {
    std::size_t n = 0;
    // Dead records stay listed until Collect runs, so a count asked for inside a callback has to
    // test `alive`.
    for (const std::uint32_t i : active_) n += slots_[i]->alive && slots_[i]->parent == kNoSlot ? 1 : 0;
    return n;
}

std::size_t TweenManager::playingCount() const {
    std::size_t n = 0;
    for (const std::uint32_t i : active_) {
        const TweenData& d = *slots_[i];
        n += d.alive && d.parent == kNoSlot && !d.paused && !d.completed ? 1 : 0;
    }
    return n;
}

std::size_t TweenManager::liveCount() const {
    std::size_t n = 0;
    for (const std::uint32_t i : active_) n += slots_[i]->alive ? 1 : 0;
    return n;
}

}  // namespace cy
