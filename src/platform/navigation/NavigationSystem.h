#pragma once
// The navigation module of one engine: knows the built NavMeshSurfaces (the newest live one
// is the active surface) and the NavMeshAgent components, and steps every surface's crowd
// once per physics step, after the physics world and the vehicles, so agents read the poses
// the step left behind.
//
// Get it with NavigationSystem::Get() (made on first use, like the other modules).
//
// Budget: a step with no agent joining or leaving allocates nothing.

#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Object.h"

namespace cy {

class NavMeshAgent;
class NavMeshSurface;

class NavigationSystem final : public EngineSystem {
public:
    /// The module of the engine in use (created on first use); null without an engine.
    static NavigationSystem* Get();

    /// The newest built surface still alive and enabled, or null.
    NavMeshSurface* activeSurface() const;

    void AddSurface(NavMeshSurface& s);
    void RemoveSurface(NavMeshSurface& s);
    void AddAgent(NavMeshAgent& a);
    void RemoveAgent(NavMeshAgent& a);

    void PhysicsStep(float dt) override;
    /// After the physics world (0) and the vehicle kit (10).
    int Order() const override { return 20; }

private:
    std::vector<Ref<NavMeshSurface>> surfaces_;  // oldest first
    std::vector<NavMeshAgent*> agents_;          // in the order they joined
};

}  // namespace cy
