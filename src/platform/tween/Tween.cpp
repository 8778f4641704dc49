/*
 * Implements the handle calls and the building of sequence timelines. A handle finds its record
 * afresh on each call, through the shared anchor, its slot and its generation, and does nothing
 * when the record is gone. Settings write straight into the record, while Kill, Complete, Rewind
 * and Restart open a manager scope and leave the work to the manager. Sequence calls that add a
 * tween or callback pick a time and go through AddToSequence, which checks the child, takes it
 * over and keeps the items in order.
 */
#include "platform/tween/Tween.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "platform/core/Object.h"
#include "platform/tween/TweenManager.h"

namespace cy {

using detail::kNoSlot;
using detail::TweenData;
using detail::TweenKind;

// Null both for a default-made handle, which has no anchor, and for one whose manager has gone and
// emptied the anchor.
TweenManager* Tween::manager() const { return anchor_ ? anchor_->manager : nullptr; }

// The generation goes along with the slot so that an old handle does not pick up a newer tween
// stored in the same place. The pointer is fetched per call and not kept in the handle.
TweenData* Tween::data() const {
    TweenManager* m = manager();
    return m ? m->Lookup(slot_, generation_) : nullptr;
}

// --- state -----------------------------------------------------------------------------

bool Tween::IsActive() const { return data() != nullptr; }

bool Tween::IsPlaying() const {
    const TweenData* d = data();
    return d && !d->paused && !d->completed;
}

bool Tween::IsComplete() const {
    const TweenData* d = data();
    return d && d->completed;
}

// Leaves out the delay: three loops of 0.5 s give 1.5. Until a speed-based tween starts, the
// stored duration is still its speed, so the result is not yet in seconds.
float Tween::Duration(bool includeLoops) const {
    const TweenData* d = data();
    if (!d) return 0.f;
    if (!includeLoops) return d->duration;
    return d->infinite() ? -1.f : d->duration * static_cast<float>(d->loops);
}

float Tween::Elapsed() const {
    const TweenData* d = data();
    // With two loops of 0.5 s finished and 0.2 s into the third, this gives 2 * 0.5 + 0.2 = 1.2.
    return d ? static_cast<float>(d->loop) * d->duration + d->pos : 0.f;
}

int Tween::CompletedLoops() const {
    const TweenData* d = data();
    if (!d) return 0;
    // Once completed, the loop setting is the answer, wherever the running counter stopped.
    return d->completed ? d->loops : d->loop;
}

// --- settings --------------------------------------------------------------------------

Tween& Tween::SetEase(Ease ease) {
    if (TweenData* d = data()) d->ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    // Written as a test for above zero so that NaN, like a negative delay, becomes 0.
    if (TweenData* d = data()) d->delay = seconds > 0.f ? seconds : 0.f;
    return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
    if (TweenData* d = data()) {
        // Keeps loops either -1 or at least 1: -5 becomes -1 and 0 becomes 1.
        d->loops = count < 0 ? -1 : (count == 0 ? 1 : count);
        d->loopType = type;
    }
    return *this;
}

Tween& Tween::SetRelative(bool relative) {
    if (TweenData* d = data()) d->relative = relative;
    return *this;
}

Tween& Tween::SetUpdate(bool unscaled) {
    if (TweenData* d = data()) d->unscaled = unscaled;
    return *this;
}

Tween& Tween::SetSpeedBased(bool speedBased) {
    // A sequence's duration comes from its items and cannot be read as a speed, so for a sequence
    // the flag stays false.
    if (TweenData* d = data()) d->speedBased = speedBased && d->kind == TweenKind::Value;
    return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
    if (TweenData* d = data()) d->autoKill = autoKill;
    return *this;
}

Tween& Tween::SetId(int id) {
    // A tween has one id at a time, and the last call wins: setting a number drops the text id,
    // and the other overload switches the number off.
    if (TweenData* d = data()) {
        d->hasIntId = true;
        d->intId = id;
        d->hasStringId = false;
        d->stringId.clear();
    }
    return *this;
}

Tween& Tween::SetId(std::string id) {
    if (TweenData* d = data()) {
        d->hasStringId = true;
        d->stringId = std::move(id);
        d->hasIntId = false;
    }
    return *this;
}

Tween& Tween::SetTarget(Object* target) {
    if (TweenData* d = data()) {
        d->target = Ref<Object>(target);
        // Kept beside the reference so that a tween that never had a target can be told from one
        // whose target was destroyed. Passing null unties the tween.
        d->hasTarget = target != nullptr;
    }
    return *this;
}

Tween& Tween::OnStart(std::function<void()> fn) {
    if (TweenData* d = data()) d->onStart = std::move(fn);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (TweenData* d = data()) d->onUpdate = std::move(fn);
    return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> fn) {
    if (TweenData* d = data()) d->onStepComplete = std::move(fn);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
    if (TweenData* d = data()) d->onComplete = std::move(fn);
    return *this;
}
Tween& Tween::OnKill(std::function<void()> fn) {
    if (TweenData* d = data()) d->onKill = std::move(fn);
    return *this;
}

// --- control ---------------------------------------------------------------------------

Tween& Tween::Pause() {
    if (TweenData* d = data()) d->paused = true;
    return *this;
}

Tween& Tween::Play() {
    if (TweenData* d = data()) d->paused = false;
    return *this;
}

void Tween::Kill(bool complete) {
    TweenData* d = data();
    if (!d) return;
    // The sequence's items name their children by slot alone, without a generation, so a child
    // ended on its own would leave an entry for a slot it no longer owns.
    if (d->parent != kNoSlot) {
        spdlog::warn("Tween :: a tween inside a sequence is controlled by its sequence; kill the sequence");
        return;
    }
    TweenManager& m = *manager();
    TweenManager::Scope scope(m);
    m.KillTween(*d, complete);
}

void Tween::Complete(bool withSequenceCallbacks) {
    TweenData* d = data();
    if (!d) return;
    TweenManager& m = *manager();
    TweenManager::Scope scope(m);
    m.CompleteTween(*d, withSequenceCallbacks);
}

void Tween::Rewind() {
    TweenData* d = data();
    if (!d) return;
    TweenManager& m = *manager();
    TweenManager::Scope scope(m);
    m.RewindTween(*d);
}

void Tween::Restart() {
    TweenData* d = data();
    if (!d) return;
    TweenManager& m = *manager();
    TweenManager::Scope scope(m);
    m.RewindTween(*d);
    // Checks alive again, so that a tween ended during the rewind is not set playing.
    if (d->alive) d->paused = false;
}

// --- sequences ---------------------------------------------------------------------------

bool TweenManager::AddToSequence(TweenData& s, std::uint32_t sIndex, float at, TweenData* child,
                                 std::uint32_t childIndex, std::function<void()> callback, bool join) {
    // All refusals come before the first change to the sequence or the child, so a rejected tween
    // keeps its settings and the timeline stays as it was.
    if (s.kind != TweenKind::Sequence) return false;
    if (s.started) {
        spdlog::error("Sequence :: cannot add to a sequence that has already started");
        return false;
    }
    detail::SequenceItem item;
    // A join ignores `at` and reuses the start of the last tween added. Negative times become 0.
    item.at = std::max(0.f, join ? s.lastAt : at);
    if (child) {
        if (child == &s) {
            spdlog::error("Sequence :: a sequence cannot contain itself");
            return false;
        }
        // Climbs from this sequence to the outermost one. Accepting a child found on the way would
        // close the parent chain into a ring, and a climb like this would never end.
        for (std::uint32_t up = s.parent; up != kNoSlot; up = slots_[up]->parent)
            if (up == childIndex) {
                spdlog::error("Sequence :: a sequence cannot contain one of its own parents");
                return false;
            }
        if (child->parent != kNoSlot) {
            spdlog::error("Sequence :: the tween is already in a sequence");
            return false;
        }
        if (child->started || child->completed) {
            spdlog::error("Sequence :: the tween has already started; add tweens in the frame they are made");
            return false;
        }
        // fullDuration() counts an endless tween as one loop, so the child's own setting is
        // brought in line with the time reserved for it.
        if (child->infinite()) {
            spdlog::warn("Sequence :: a tween with infinite loops plays its loop once inside a sequence");
            child->loops = 1;
        }
        if (child->speedBased) {
            spdlog::warn("Sequence :: speed-based tweens are not supported inside sequences; its duration is used");
            child->speedBased = false;
        }
        child->parent = sIndex;
        child->paused = false;
        item.slot = childIndex;
        s.lastAt = item.at;
        // Grows only if the child ends past the current end. In a 2 s timeline, a child at 1.5 s
        // with a 0.5 s delay and two 1 s loops ends at 4 s, so the duration becomes 4.
        s.duration = std::max(s.duration, item.at + child->fullDuration());
    } else {
        item.callback = std::move(callback);
        // Leaves lastAt alone, so a Join after a callback still lines up with the last tween.
        s.duration = std::max(s.duration, item.at);
    }
    // Keep the timeline sorted; equal times keep the order they were added in.
    const auto pos = std::upper_bound(s.items.begin(), s.items.end(), item.at,
                                      [](float t, const detail::SequenceItem& i) { return t < i.at; });
    s.items.insert(pos, std::move(item));
    return true;
}

Sequence& Sequence::Add(float at, Tween t, bool join) {
    TweenManager* m = manager();
    TweenData* s = data();
    if (!m || !s) return *this;
    // Slots have meaning only within one manager. For a tween from another one, the same number
    // could name an unrelated tween here, so it counts as missing.
    TweenData* c = t.anchor_ == anchor_ ? t.data() : nullptr;
    if (!c) {
        spdlog::error("Sequence :: the tween to add has already ended or belongs to another manager");
        return *this;
    }
    m->AddToSequence(*s, slot_, at, c, t.slot_, {}, join);
    return *this;
}

// Starts at the end of the whole timeline, not of the last tween: after a 3 s tween at 0 and a 1 s
// tween joined to it, the next one goes to 3 s.
Sequence& Sequence::Append(Tween t) {
    const TweenData* s = data();
    return Add(s ? s->duration : 0.f, std::move(t), false);
}

Sequence& Sequence::Join(Tween t) { return Add(0.f, std::move(t), true); }

Sequence& Sequence::Insert(float atSeconds, Tween t) { return Add(atSeconds, std::move(t), false); }

// Adds no item, only length, so the next Append starts after the gap. Ignored once the sequence
// has started.
Sequence& Sequence::AppendInterval(float seconds) {
    TweenData* s = data();
    if (s && !s->started && seconds > 0.f) s->duration += seconds;
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    TweenData* s = data();
    if (!s || s->started || !(seconds > 0.f)) return *this;
    // Shifting every item equally keeps the list sorted. lastAt moves too, so Join still meets the
    // last tween: with 0.5 s prepended, a tween at 1 s and a later Join both land at 1.5 s.
    for (detail::SequenceItem& it : s->items) it.at += seconds;
    s->lastAt += seconds;
    s->duration += seconds;
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    TweenData* s = data();
    // Does not lengthen the timeline. A tween appended next gets the same time but sorts after the
    // callback.
    if (s) manager()->AddToSequence(*s, slot_, s->duration, nullptr, kNoSlot, std::move(fn), false);
    return *this;
}

Sequence& Sequence::InsertCallback(float atSeconds, std::function<void()> fn) {
    TweenData* s = data();
    // A time past the end stretches the sequence: a callback at 5 s makes a 2 s timeline last 5 s.
    if (s) manager()->AddToSequence(*s, slot_, atSeconds, nullptr, kNoSlot, std::move(fn), false);
    return *this;
}

}  // namespace cy
