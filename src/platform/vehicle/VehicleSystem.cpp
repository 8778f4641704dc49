#include "platform/vehicle/VehicleSystem.h"

#include <algorithm>

#include "platform/vehicle/VehiclePhysics.h"

namespace cy {

VehicleSystem* VehicleSystem::Get() {
    Engine* engine = Engine::Current();
    return engine ? &engine->GetOrCreateSystem<VehicleSystem>() : nullptr;
}

void VehicleSystem::Add(VehiclePhysics& v) {
    if (std::find(vehicles_.begin(), vehicles_.end(), &v) == vehicles_.end()) vehicles_.push_back(&v);
}

void VehicleSystem::Remove(VehiclePhysics& v) {
    if (std::erase(vehicles_, &v) > 0) ++removals_;
}

// Handlers may create or destroy vehicles: work from a copy and skip the ones that left.
// Vehicles that join during a pass wait for the next one. Until a vehicle leaves, every
// entry of the copy is still in the list, so the membership search is needed only after
// a removal.
template <class F> void VehicleSystem::ForEachVehicle(F&& fn) {
    scratch_ = vehicles_;
    const std::uint64_t removalsBefore = removals_;
    for (VehiclePhysics* v : scratch_) {
        if (removals_ != removalsBefore && std::find(vehicles_.begin(), vehicles_.end(), v) == vehicles_.end())
            continue;
        fn(*v);
    }
}

void VehicleSystem::BeforePhysicsStep(float) {
    ForEachVehicle([](VehiclePhysics& v) { v.SyncBeforeStep(); });
}

void VehicleSystem::PhysicsStep(float) {
    ForEachVehicle([](VehiclePhysics& v) { v.ProcessAfterStep(); });
}

}  // namespace cy
