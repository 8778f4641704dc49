/*
 * Keeps the registered surfaces and agents and moves the crowds along with the physics step.
 * PhysicsStep runs in three passes, so every agent has prepared before a crowd advances and every
 * crowd has advanced before an agent takes up the result. Agents are held as plain pointers, so
 * each must be removed before it is destroyed.
 */
#include "platform/navigation/NavigationSystem.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshSurface.h"

namespace cy {

NavigationSystem* NavigationSystem::Get() {
    Engine* e = Engine::Current();
    return e ? &e->GetOrCreateSystem<NavigationSystem>() : nullptr;
}

NavMeshSurface* NavigationSystem::activeSurface() const {
    // Walks from newest to oldest, so a disabled newest surface falls back to the one built before
    // it.
    for (auto it = surfaces_.rbegin(); it != surfaces_.rend(); ++it)
        if (NavMeshSurface* s = it->get(); s && s->isActiveAndEnabled() && s->crowd() &&
                                           !s->gameObject().isDestroying())
            return s;
    return nullptr;
}

void NavigationSystem::AddSurface(NavMeshSurface& s) {
    // Adding a known surface again moves it to the back: [A, B] plus A gives [B, A].
    RemoveSurface(s);
    surfaces_.emplace_back(&s);  // the newest build is the active one
}

void NavigationSystem::RemoveSurface(NavMeshSurface& s) {
    // Also sweeps out references that have become null.
    std::erase_if(surfaces_, [&](const Ref<NavMeshSurface>& r) { return !r || r.get() == &s; });
}

void NavigationSystem::AddAgent(NavMeshAgent& a) {
    if (std::find(agents_.begin(), agents_.end(), &a) == agents_.end()) agents_.push_back(&a);
}

void NavigationSystem::RemoveAgent(NavMeshAgent& a) { std::erase(agents_, &a); }

void NavigationSystem::PhysicsStep(float dt) {
    // Nothing below calls game code, so no agent joins or leaves during the passes.
    for (NavMeshAgent* a : agents_) a->BeforeCrowdStep();
    for (const Ref<NavMeshSurface>& r : surfaces_)
        if (NavMeshSurface* s = r.get(); s && s->crowd() && s->crowd()->agentCount() > 0) s->crowd()->Update(dt);
    for (NavMeshAgent* a : agents_) a->AfterCrowdStep(dt);
}

}  // namespace cy
