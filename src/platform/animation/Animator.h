#pragma once
// A small state machine of named animation states. Content lists the states (each with a
// length and, optionally, a keyframed motion) and the transitions between them: from a
// state (or "Any"), on a trigger or once the state has played `exitTime` of its length, to
// another state with a cross-fade. Triggers stay set until a transition uses them or
// ResetTrigger clears them. The machine advances each frame after the updates.
//
// During a cross-fade the state faded to is already the current one; `previousStateName`
// is the one fading out.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/AnimationClip.h"
#include "platform/core/Component.h"
#include "platform/render/LiveList.h"

namespace cy {

struct AnimatorState {
    std::string name;
    float length = 1.f;  ///< s of one pass at speed 1
    bool loop = true;
    float speed = 1.f;
    /// Keys posed while the state plays (optional), sampled at the state's time.
    AnimationClip motion;
};

struct AnimatorTransition {
    std::string from;     ///< state name, or "" / "Any" for every state
    std::string trigger;  ///< "" for a transition taken at exitTime
    std::string to;
    float duration = 0.25f;  ///< s of cross-fade
    /// Share of the from-state's length after which the transition may be taken (-1: any time).
    float exitTime = -1.f;
};

class Animator : public Component {
public:
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    /// The state entered when the component switches on ("" = the first state).
    std::string defaultState;
    float speed = 1.f;
    bool useUnscaledTime = false;

    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;

    /// Jumps to a state at once. False (logged) for an unknown state.
    bool Play(std::string_view state, float normalizedTime = 0.f);
    /// Fades to a state over `fadeSeconds` (at once when 0). False (logged) when unknown.
    bool CrossFade(std::string_view state, float fadeSeconds, float normalizedTime = 0.f);

    std::string_view currentStateName() const;
    /// Time in the current state over its length: a looping state counts its passes in the
    /// whole part, a non-looping one stops at 1.
    float normalizedTime() const;
    bool isInTransition() const { return previous_ >= 0; }
    std::string_view previousStateName() const;
    /// 0..1 through the running cross-fade (1 when none runs).
    float transitionProgress() const;
    bool HasState(std::string_view name) const { return Find(name) >= 0; }

    /// Moves the machine on by `dt` seconds (the engine does this each frame).
    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class LiveList<Animator>;
    int Find(std::string_view name) const;
    int TriggerIndex(std::string_view name) const;
    void BuildTriggers();
    void Enter(int state, float normalizedTime, float fadeSeconds);
    void TakeTransitions();
    void ApplyPose();

    int current_ = -1;
    int previous_ = -1;
    float stateTime_ = 0.f;
    float previousTime_ = 0.f;
    float fade_ = 0.f;
    float fadeLength_ = 0.f;
    std::vector<std::string> triggerNames_;
    std::vector<char> triggerSet_;
    std::size_t triggersBuiltFor_ = static_cast<std::size_t>(-1);
    std::vector<ClipBinding> bindings_;
    std::size_t liveSlot_ = kNoLiveSlot;
};

}  // namespace cy
