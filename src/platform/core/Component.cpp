/*
 * Switches a component on and off with OnEnable and OnDisable kept in pairs, and hands routines
 * and delayed calls to the current engine with this component as their host. Those engine calls
 * need a running engine.
 */
#include "platform/core/Component.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace cy {

Component::~Component() = default;

bool Component::isActiveAndEnabled() const { return enabled_ && !destroying_ && owner_->activeInHierarchy(); }

bool Component::CompareTag(std::string_view tag) const { return owner_->CompareTag(tag); }

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // On an inactive or not yet woken object only the flag changes; waking the object reads it
    // later.
    if (!owner_->activeInHierarchy() || !awoken_) return;
    if (on && !enabledCalled_) {
        // Set before the hook, so that a SetEnabled(false) made inside OnEnable finds it and runs
        // OnDisable.
        enabledCalled_ = true;
        if (Engine* e = Engine::Current()) e->QueueStart(this);
        OnEnable();
    } else if (!on && enabledCalled_) {
        enabledCalled_ = false;
        OnDisable();
    }
}

RoutineId Component::StartRoutine(Routine routine) { return Engine::Current()->StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { Engine::Current()->StopRoutine(id); }
void Component::StopAllRoutines() { Engine::Current()->StopRoutines(*this); }

InvokeId Component::Invoke(std::function<void()> fn, float delaySeconds) {
    return Engine::Current()->AddInvoke(*this, std::move(fn), delaySeconds, 0.f, false);
}
InvokeId Component::InvokeRepeating(std::function<void()> fn, float delaySeconds, float rateSeconds) {
    return Engine::Current()->AddInvoke(*this, std::move(fn), delaySeconds, rateSeconds, true);
}
void Component::CancelInvoke(InvokeId id) { Engine::Current()->CancelInvoke(id); }
void Component::CancelAllInvokes() { Engine::Current()->CancelInvokes(*this); }

}  // namespace cy
