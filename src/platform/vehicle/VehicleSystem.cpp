#include "platform/vehicle/VehicleSystem.h"

#include <algorithm>

#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehiclePhysics.h"

namespace cy {

VehicleSystem* VehicleSystem::Get() {
    Engine* engine = Engine::Current();
    return engine ? &engine->GetOrCreateSystem<VehicleSystem>() : nullptr;
}

void VehicleSystem::Add(VehiclePhysics& v) {
    if (std::find(vehicles_.begin(), vehicles_.end(), &v) != vehicles_.end()) return;
    v.systemSeq_ = nextSeq_++;
    v.parked_ = false;
    vehicles_.push_back(&v);
    live_.push_back(&v);
}

void VehicleSystem::Remove(VehiclePhysics& v) {
    if (std::erase(vehicles_, &v) == 0) return;
    ++removals_;
    if (!v.parked_) std::erase(live_, &v);
    v.parked_ = false;
}

void VehicleSystem::Park(VehiclePhysics& v) {
    v.parked_ = true;
    std::erase(live_, &v);
}

void VehicleSystem::Unpark(VehiclePhysics& v) {
    if (!v.parked_) return;
    v.parked_ = false;
    const auto bySeq = [](const VehiclePhysics* a, const VehiclePhysics* b) { return a->systemSeq_ < b->systemSeq_; };
    live_.insert(std::lower_bound(live_.begin(), live_.end(), &v, bySeq), &v);
}

// A visit to a vehicle that is switched off, still has its body and already has its
// simulation switched off changes nothing (SyncBeforeStep only re-confirms it is off, and
// ProcessAfterStep has no impacts to process). That stays so until the vehicle is switched on
// again (OnEnable unparks it) or its Rigidbody goes (seen through Rigidbody::retirements()).
bool VehicleSystem::Parkable(const VehiclePhysics& v) {
    return !v.isActiveAndEnabled() && v.dynamics_ && !v.dynamics_->active() && v.body_;
}

// Handlers may create or destroy vehicles: work from a copy and skip the ones that left.
// Vehicles that join during a pass wait for the next one. Until a vehicle leaves, every
// entry of the copy is still registered, so the membership search is needed only after a
// removal. A vehicle parked during a pass is still visited in it.
template <class F> void VehicleSystem::ForEachVehicle(const std::vector<VehiclePhysics*>& list, F&& fn) {
    scratch_ = list;
    const std::uint64_t removalsBefore = removals_;
    for (VehiclePhysics* v : scratch_) {
        if (removals_ != removalsBefore && std::find(vehicles_.begin(), vehicles_.end(), v) == vehicles_.end())
            continue;
        fn(*v);
    }
}

void VehicleSystem::BeforePhysicsStep(float) {
    // When a body has gone since the last pass, a parked vehicle may have lost its own: this
    // pass visits every vehicle in order, as if none were parked, so a lost simulation leaves
    // the world at the same point of the pass.
    const std::uint64_t retirements = Rigidbody::retirements();
    const bool all = retirements != seenBodyRetirements_;
    seenBodyRetirements_ = retirements;
    ForEachVehicle(all ? vehicles_ : live_, [this](VehiclePhysics& v) {
        v.SyncBeforeStep();
        const bool parkable = Parkable(v);
        if (parkable && !v.parked_)
            Park(v);
        else if (!parkable && v.parked_)
            Unpark(v);
    });
}

void VehicleSystem::PhysicsStep(float) {
    ForEachVehicle(live_, [](VehiclePhysics& v) { v.ProcessAfterStep(); });
}

}  // namespace cy
