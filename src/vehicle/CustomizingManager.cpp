/*
 * Links the menu to the car on show: it scans the engine's components for an active showroom car
 * and takes over that car's references. Init does the lookup once and keeps the result, so it has
 * to run again after another car is put on show. FindBodyComponent works from the kept car and
 * returns null until Init has found one.
 */
#include "vehicle/CustomizingManager.h"

#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "vehicle/CustomizationManager.h"
#include "vehicle/PlayerCarManager.h"
#include "vehicle/VehicleBodyPart.h"

namespace cy {

namespace {

const bool registered = [] {
    using C = CustomizingManager;
    ComponentType<C>("CustomizingManager")
        .Field("currentlySelectedTuningPart", &C::currentlySelectedTuningPart)
        .Field("currentPartIndex", &C::currentPartIndex)
        .Field("partsCount", &C::partsCount)
        .Field("currentWheelsIndex", &C::currentWheelsIndex)
        .Field("currentColorSelected", &C::currentColorSelected)
        .Field("carBody", &C::carBody);
    return true;
}();

// The showroom shows exactly one car at a time.
PlayerCarManager* ShowroomCar() {
    PlayerCarManager* found = nullptr;
    if (Engine* e = Engine::Current())
        e->ForEachComponent([&](Component* c) {
            auto* car = dynamic_cast<PlayerCarManager*>(c);
            // A car about to be destroyed is passed over, so a swap within one frame does not hand
            // back the outgoing car.
            if (car && car->activeType == VariantType::Showroom && car->gameObject().activeInHierarchy() &&
                !car->gameObject().isDestroying()) {
                found = car;
                return false;
            }
            return true;
        });
    return found;
}

}  // namespace

void CustomizingManager::Init() {
    PlayerCarManager* car = ShowroomCar();
    if (!car) {
        spdlog::warn("CustomizingManager :: no showroom car to customize");
        return;
    }
    currentPlayerManager = Ref<PlayerCarManager>(car);
    // Emptied first, so a car without customization does not keep the wheel groups of the car
    // before it. Without a showroom car, Init has already returned and the old values stay.
    wheelConfigs.clear();
    const CustomizationManager* c = car->customizationManager.get();
    if (!c) c = car->GetComponent<CustomizationManager>();
    if (c) wheelConfigs = c->wheelsConfigs;
    if (const PlayerListManager* lists = PlayerListManager::Instance())
        playerProfile = lists->GetCurrentActiveProfileForCurrentVehicle();
}

VehicleBodyPart* CustomizingManager::FindBodyComponent() const {
    const PlayerCarManager* car = currentPlayerManager.get();
    return car ? car->gameObject().GetComponentInChildren<VehicleBodyPart>(true) : nullptr;
}

}  // namespace cy
