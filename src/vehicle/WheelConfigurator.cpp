/*
 * Switches a wheel between its rims by activating one object and hiding the rest. A request is
 * first brought into range and stored, and the later lookup of the shown rim works from that
 * stored index alone. The layer is read from the root's car set-up on each call, so a change of
 * car type reaches the rims only when a rim is chosen again.
 */
#include "vehicle/WheelConfigurator.h"

#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/physics/Layers.h"
#include "vehicle/PlayerCarManager.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<WheelConfigurator>("WheelConfigurator")
        .Field("wheelsList", &WheelConfigurator::wheelsList)
        .Field("currentWheelIndex", &WheelConfigurator::currentWheelIndex)
        .Field("newScale", &WheelConfigurator::newScale);
    return true;
}();
}  // namespace

void WheelConfigurator::EnableWheelByIndex(int index) {
    if (wheelsList.empty()) {
        spdlog::warn("WheelConfigurator :: {} has no rims to show", gameObject().name);
        currentWheelIndex = 0;
        return;
    }
    // With three rims, -1 and 3 both become 0, so the index stored and used below is in range.
    if (index < 0 || index >= GetWheelsCount()) {
        spdlog::warn("WheelConfigurator :: {} has no rim {} of {}; showing rim 0", gameObject().name, index,
                     GetWheelsCount());
        index = 0;
    }
    currentWheelIndex = index;
    // Stays -1 when the root has no PlayerCarManager; the rims then keep the layers they have.
    int layer = -1;
    if (const PlayerCarManager* car = transform().root()->gameObject().GetComponent<PlayerCarManager>())
        layer = car->activeType == VariantType::Ai ? Layers::BodyAi : Layers::BodyPlayer;
    for (const Ref<GameObject>& rim : wheelsList) {
        if (!rim) continue;
        if (layer >= 0) {
            rim->layer = layer;
            for (Transform* child : rim->transform().children()) child->gameObject().layer = layer;
        }
        rim->SetActive(false);
    }
    // Switched on after the loop has hidden every rim, so an object listed twice still ends up
    // visible. A null entry here leaves the wheel with no rim.
    if (GameObject* shown = wheelsList[static_cast<std::size_t>(index)].get()) shown->SetActive(true);
}

GameObject* WheelConfigurator::ShownWheel() const {
    // The index is a public, registered field and can be set without the check above. An empty
    // list gives null too, since 0 >= 0.
    if (currentWheelIndex < 0 || currentWheelIndex >= GetWheelsCount()) return nullptr;
    return wheelsList[static_cast<std::size_t>(currentWheelIndex)].get();
}

}  // namespace cy
