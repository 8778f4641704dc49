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

void VehicleSystem::Remove(VehiclePhysics& v) { std::erase(vehicles_, &v); }

// Handlers may create or destroy vehicles: work from a copy and skip the ones that left.
void VehicleSystem::BeforePhysicsStep(float) {
    scratch_ = vehicles_;
    for (VehiclePhysics* v : scratch_)
        if (std::find(vehicles_.begin(), vehicles_.end(), v) != vehicles_.end()) v->SyncBeforeStep();
}

void VehicleSystem::PhysicsStep(float) {
    scratch_ = vehicles_;
    for (VehiclePhysics* v : scratch_)
        if (std::find(vehicles_.begin(), vehicles_.end(), v) != vehicles_.end()) v->ProcessAfterStep();
}

}  // namespace cy
