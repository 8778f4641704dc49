#pragma once
// Internal: the pooled record behind a Tween handle. Only the manager and the handles
// touch it; game code goes through Tween and Sequence.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/tween/Ease.h"
#include "platform/tween/TweenPlugin.h"
#include "platform/tween/TweenTypes.h"

namespace cy {

class TweenManager;

namespace detail {

inline constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

/// Shared by a manager and its handles; the manager empties it when it goes, so a handle
/// that outlives its manager reads as inactive instead of dangling.
struct TweenManagerAnchor {
    TweenManager* manager = nullptr;
};

enum class TweenKind : std::uint8_t { Value, Sequence };

/// One entry of a sequence's timeline: a nested tween or a callback.
struct SequenceItem {
    float at = 0.f;                   // seconds from the sequence start
    std::uint32_t slot = kNoSlot;     // nested tween, or kNoSlot for a callback
    std::function<void()> callback;
};

struct TweenData {
    std::uint32_t generation = 1;
    bool alive = false;
    TweenKind kind = TweenKind::Value;

    // --- settings ---
    float delay = 0.f;     // seconds, once before the first loop
    float duration = 0.f;  // seconds per loop (units per second while speed-based, until start)
    int loops = 1;         // -1: forever
    LoopType loopType = LoopType::Restart;
    Ease ease = kDefaultEase;
    bool relative = false;
    bool unscaled = false;
    bool speedBased = false;
    bool autoKill = true;
    bool hasIntId = false;
    int intId = 0;
    bool hasStringId = false;
    std::string stringId;
    bool hasTarget = false;
    Ref<Object> target;
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;

    // --- state ---
    bool paused = false;
    bool delayDone = false;
    bool started = false;
    bool completed = false;
    bool completing = false;
    float delayElapsed = 0.f;
    int loop = 0;       // loops finished so far (index of the current loop)
    float pos = 0.f;    // seconds into the current loop
    std::uint32_t parent = kNoSlot;  // owning sequence
    bool nestedDone = false;         // reached its end inside the sequence's current pass

    // --- value tweens ---
    std::unique_ptr<TweenPlugin> plugin;

    // --- sequences ---
    std::vector<SequenceItem> items;  // sorted by `at`, insertion order among equals
    float lastAt = 0.f;               // where the last Append/Insert went (Join uses it)
    float prevLocal = -1.f;           // timeline position last rendered; < 0 before the start

    bool infinite() const { return loops < 0; }
    /// Delay plus every loop; meaningful for finite loops.
    float fullDuration() const { return delay + duration * static_cast<float>(loops < 1 ? 1 : loops); }
};

}  // namespace detail
}  // namespace cy
