/*
 * Reacts to a collider entering the trigger: the driver on the topmost object of its hierarchy
 * starts reversing and draws a target.
 */
#include "ai/OnTriggerEnterChangeTarget.h"

#include <spdlog/spdlog.h>

#include "ai/VehicleBotInput.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<OnTriggerEnterChangeTarget>("OnTriggerEnterChangeTarget");
    return true;
}();
}  // namespace

void OnTriggerEnterChangeTarget::OnTriggerEnter(Collider& other) {
    // The collider may sit on a child object, while the driver is looked up on the root alone.
    GameObject& root = other.transform().root()->gameObject();
    auto* driver = root.GetComponent<VehicleBotInput>();
    if (!driver) return;
    spdlog::info("Car " + root.name + " is getting a new target because he entered " + gameObject().name);
    driver->DriveBackForAWhile();
    driver->GetTarget();
}

}  // namespace cy
