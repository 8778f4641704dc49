/*
 * Runs a state machine of named animation states and poses the object from it. Advance does the
 * frame's work in a fixed order: it moves the current state's time and any running fade, lets
 * TakeTransitions switch state at most once, then has ApplyPose sample the clips. States are
 * entered through Enter, whether by Play, CrossFade, a transition or switching on. SetTrigger only
 * raises a flag in triggerSet_, which runs parallel to triggerNames_; the switch itself waits for
 * the next Advance.
 */
#include "platform/animation/Animator.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "platform/animation/AnimationSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"

namespace cy {

namespace {
bool IsAnyState(std::string_view from) { return from.empty() || from == "Any" || from == "Any State"; }
}  // namespace

// Index of the first state with that name, so a later duplicate is not reachable by name; -1 when
// there is none.
int Animator::Find(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// Collects the distinct trigger names in transition order, and does so again only when the number
// of transitions has changed. A rebuild lowers every flag. triggersBuiltFor_ starts at the largest
// size_t, so the first call builds even for an empty list.
void Animator::BuildTriggers() {
    if (triggersBuiltFor_ == transitions.size()) return;
    triggerNames_.clear();
    for (const auto& t : transitions)
        if (!t.trigger.empty() && std::find(triggerNames_.begin(), triggerNames_.end(), t.trigger) == triggerNames_.end())
            triggerNames_.push_back(t.trigger);
    triggerSet_.assign(triggerNames_.size(), 0);
    triggersBuiltFor_ = transitions.size();
}

int Animator::TriggerIndex(std::string_view name) const {
    for (std::size_t i = 0; i < triggerNames_.size(); ++i)
        if (triggerNames_[i] == name) return static_cast<int>(i);
    return -1;
}

void Animator::SetTrigger(std::string_view name) {
    BuildTriggers();
    const int i = TriggerIndex(name);
    if (i < 0) {
        spdlog::warn("Animator :: '{}' has no trigger '{}'", gameObject().name, name);
        return;
    }
    triggerSet_[static_cast<std::size_t>(i)] = 1;
}

void Animator::ResetTrigger(std::string_view name) {
    BuildTriggers();
    if (const int i = TriggerIndex(name); i >= 0) triggerSet_[static_cast<std::size_t>(i)] = 0;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    const int i = TriggerIndex(name);
    return i >= 0 && static_cast<std::size_t>(i) < triggerSet_.size() && triggerSet_[static_cast<std::size_t>(i)] != 0;
}

// Makes `state` current; the caller must pass a valid index. With a fade, the state being left
// becomes previous_ and keeps its own time, and a fade already running is cut short because
// previous_ is overwritten. normalizedTime is a share of the length: 0.5 into a 2 s state gives a
// stateTime_ of 1.
void Animator::Enter(int state, float normalizedTime, float fadeSeconds) {
    const float len = states[static_cast<std::size_t>(state)].length;
    if (fadeSeconds > 0.f && current_ >= 0) {
        previous_ = current_;
        previousTime_ = stateTime_;
        fade_ = 0.f;
        fadeLength_ = fadeSeconds;
    } else {
        previous_ = -1;
    }
    current_ = state;
    stateTime_ = normalizedTime * std::max(0.f, len);
}

bool Animator::Play(std::string_view state, float normalizedTime) { return CrossFade(state, 0.f, normalizedTime); }

bool Animator::CrossFade(std::string_view state, float fadeSeconds, float normalizedTime) {
    const int i = Find(state);
    if (i < 0) {
        spdlog::warn("Animator :: '{}' has no state '{}'", gameObject().name, state);
        return false;
    }
    Enter(i, normalizedTime, fadeSeconds);
    // Poses at once, so the new state shows without waiting for the next Advance.
    ApplyPose();
    return true;
}

std::string_view Animator::currentStateName() const {
    return current_ >= 0 && current_ < static_cast<int>(states.size()) ? std::string_view(states[static_cast<std::size_t>(current_)].name)
                                                                        : std::string_view{};
}

std::string_view Animator::previousStateName() const {
    return previous_ >= 0 && previous_ < static_cast<int>(states.size()) ? std::string_view(states[static_cast<std::size_t>(previous_)].name)
                                                                          : std::string_view{};
}

float Animator::normalizedTime() const {
    if (current_ < 0 || current_ >= static_cast<int>(states.size())) return 0.f;
    const float len = states[static_cast<std::size_t>(current_)].length;
    return len > 0.f ? stateTime_ / len : 0.f;
}

float Animator::transitionProgress() const {
    if (previous_ < 0 || fadeLength_ <= 0.f) return 1.f;
    return std::clamp(fade_ / fadeLength_, 0.f, 1.f);
}

// Takes the first transition in list order whose conditions all hold. A trigger and an exit time
// on the same transition must both be met, and the trigger stays set while the exit time is
// awaited.
void Animator::TakeTransitions() {
    if (current_ < 0) return;
    const std::string& here = states[static_cast<std::size_t>(current_)].name;
    const float nt = normalizedTime();
    for (const auto& t : transitions) {
        if (!IsAnyState(t.from) && t.from != here) continue;
        int trig = -1;
        if (!t.trigger.empty()) {
            trig = TriggerIndex(t.trigger);
            if (trig < 0 || !triggerSet_[static_cast<std::size_t>(trig)]) continue;
        } else if (t.exitTime < 0.f) {
            continue;  // neither a trigger nor an exit time: never taken
        }
        // nt counts passes for a looping state, so an exitTime of 0.9 is also met at 1.3, in the
        // second pass.
        if (t.exitTime >= 0.f && nt < t.exitTime) continue;
        const int to = Find(t.to);
        if (to < 0) {
            spdlog::warn("Animator :: '{}' has a transition to the unknown state '{}'", gameObject().name, t.to);
            continue;
        }
        // "Any" transitions do not restart the state they lead to.
        if (IsAnyState(t.from) && to == current_) {
            // The trigger is spent all the same; left set, it could fire this transition as soon
            // as another state is current.
            if (trig >= 0) triggerSet_[static_cast<std::size_t>(trig)] = 0;
            continue;
        }
        if (trig >= 0) triggerSet_[static_cast<std::size_t>(trig)] = 0;
        Enter(to, 0.f, t.duration);
        return;  // one transition per frame
    }
}

void Animator::ApplyPose() {
    if (current_ < 0) return;
    bool anyMotion = false;
    for (const auto& s : states) anyMotion = anyMotion || !s.motion.curves.empty();
    if (!anyMotion) return;
    // Bindings are made on the first pose and again only when the number of states changes.
    if (bindings_.size() != states.size()) {
        bindings_.assign(states.size(), ClipBinding{});
        for (std::size_t i = 0; i < states.size(); ++i) bindings_[i].Bind(states[i].motion, transform());
    }
    const AnimatorState& s = states[static_cast<std::size_t>(current_)];
    const bool fading = previous_ >= 0 && fadeLength_ > 0.f;
    const AnimationClip* from = fading ? &states[static_cast<std::size_t>(previous_)].motion : nullptr;
    bindings_[static_cast<std::size_t>(current_)].Apply(s.motion, s.motion.WrapTime(stateTime_), transitionProgress(),
                                                        fading ? &bindings_[static_cast<std::size_t>(previous_)] : nullptr,
                                                        from, from ? from->WrapTime(previousTime_) : 0.f);
}

void Animator::Advance(float dt) {
    if (states.empty()) return;
    BuildTriggers();
    if (current_ < 0 || current_ >= static_cast<int>(states.size())) {
        // Reached when no state has been entered yet or the list has shrunk below current_; an
        // unknown default falls back to the first state.
        const int d = defaultState.empty() ? 0 : Find(defaultState);
        Enter(d >= 0 ? d : 0, 0.f, 0.f);
    }
    const float step = dt * speed;
    const AnimatorState& s = states[static_cast<std::size_t>(current_)];
    stateTime_ += step * s.speed;
    if (!s.loop && s.length > 0.f) stateTime_ = std::min(stateTime_, s.length);  // holds its last pose
    if (previous_ >= 0) {
        previousTime_ += step * states[static_cast<std::size_t>(previous_)].speed;
        // The fade runs at the animator's speed but ignores the speed of either state: at speed 2,
        // a 0.25 s fade takes 0.125 s.
        fade_ += step;
    }
    TakeTransitions();
    ApplyPose();  // at a fade's end with full weight, so outgoing channels settle
    // Cleared only after the pose: with steps of 0.1 s, a 0.25 s fade reaches 0.3, is posed at a
    // progress of 1, and then ends. A transition taken this frame with a fade has reset fade_ to
    // 0, so that fade goes on.
    if (previous_ >= 0 && fade_ >= fadeLength_) previous_ = -1;
}

void Animator::OnEnable() {
    if (Engine* e = Engine::Current()) e->GetOrCreateSystem<AnimationSystem>().animators().Add(this);
    // Switching on starts over in the default state, with no triggers waiting.
    BuildTriggers();
    std::fill(triggerSet_.begin(), triggerSet_.end(), 0);
    current_ = -1;
    previous_ = -1;
    if (!states.empty()) {
        const int d = defaultState.empty() ? 0 : Find(defaultState);
        if (d < 0) spdlog::warn("Animator :: '{}' has no default state '{}'", gameObject().name, defaultState);
        Enter(d >= 0 ? d : 0, 0.f, 0.f);
    }
}

void Animator::OnDisable() {
    // GetSystem may give null, unlike the call in OnEnable, so no system is created just to leave
    // its list.
    if (Engine* e = Engine::Current())
        if (AnimationSystem* s = e->GetSystem<AnimationSystem>()) s->animators().Remove(this);
}

namespace {
// Runs while the program's statics are initialised, which registers the types without a call from
// elsewhere.
const bool registered = [] {
    RecordType<AnimatorState>("AnimatorState")
        .Field("name", &AnimatorState::name)
        .Field("length", &AnimatorState::length)
        .Field("loop", &AnimatorState::loop)
        .Field("speed", &AnimatorState::speed)
        .Field("motion", &AnimatorState::motion);
    RecordType<AnimatorTransition>("AnimatorTransition")
        .Field("from", &AnimatorTransition::from)
        .Field("trigger", &AnimatorTransition::trigger)
        .Field("to", &AnimatorTransition::to)
        .Field("duration", &AnimatorTransition::duration)
        .Field("exitTime", &AnimatorTransition::exitTime);
    ComponentType<Animator>("Animator")
        .Field("states", &Animator::states)
        .Field("transitions", &Animator::transitions)
        .Field("defaultState", &Animator::defaultState)
        .Field("speed", &Animator::speed)
        .Field("useUnscaledTime", &Animator::useUnscaledTime);
    return true;
}();
}  // namespace

}  // namespace cy
