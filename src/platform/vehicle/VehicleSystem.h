#pragma once
// Steps the VehiclePhysics components of an engine with the physics world: before each step
// it hands every vehicle its fields and controls; after the step (and its contact dispatch,
// which fills the impact sums) it lets every vehicle process its impacts.

#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"

namespace cy {

class VehiclePhysics;

class VehicleSystem final : public EngineSystem {
public:
    /// The system of the engine in use (created on first use); null without an engine.
    static VehicleSystem* Get();

    void Add(VehiclePhysics& v);
    void Remove(VehiclePhysics& v);

    void BeforePhysicsStep(float dt) override;
    void PhysicsStep(float dt) override;
    /// After the physics world, so contacts have been dispatched when impacts are processed.
    int Order() const override { return 10; }

private:
    template <class F> void ForEachVehicle(F&& fn);

    std::vector<VehiclePhysics*> vehicles_;  // in the order they joined
    std::vector<VehiclePhysics*> scratch_;   // the list as it was when a pass began
    std::uint64_t removals_ = 0;             // grows with every Remove
};

}  // namespace cy
