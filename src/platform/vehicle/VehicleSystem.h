#pragma once
// Steps the VehiclePhysics components of an engine with the physics world: before each step
// it hands every vehicle its fields and controls; after the step (and its contact dispatch,
// which fills the impact sums) it lets every vehicle process its impacts.
//
// Switched-off vehicles (a wrecked car whose object was turned off stays registered) are
// parked: once a visit has switched a vehicle's simulation off, later visits change nothing
// until the vehicle is switched on again or its body goes, so the passes leave it out. They
// keep their place in the joining order, which is the order the passes visit vehicles in.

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
    /// Puts a parked vehicle back into the passes, in its place (call when it is switched on).
    void Unpark(VehiclePhysics& v);
    /// Every registered vehicle, in joining order.
    const std::vector<VehiclePhysics*>& Vehicles() const { return vehicles_; }
    /// The ones the passes visit now (not parked), in the same order.
    const std::vector<VehiclePhysics*>& LiveVehicles() const { return live_; }

    void BeforePhysicsStep(float dt) override;
    void PhysicsStep(float dt) override;
    /// After the physics world, so contacts have been dispatched when impacts are processed.
    int Order() const override { return 10; }

private:
    template <class F> void ForEachVehicle(const std::vector<VehiclePhysics*>& list, F&& fn);
    void Park(VehiclePhysics& v);
    static bool Parkable(const VehiclePhysics& v);

    std::vector<VehiclePhysics*> vehicles_;  // every registered vehicle, in the order they joined
    std::vector<VehiclePhysics*> live_;      // the ones not parked, in the same order
    std::vector<VehiclePhysics*> scratch_;   // the list as it was when a pass began
    std::uint64_t removals_ = 0;             // grows with every Remove
    std::uint64_t nextSeq_ = 0;              // joining order
    std::uint64_t seenBodyRetirements_ = 0;  // Rigidbody::retirements() at the last before-step pass
};

}  // namespace cy
