#include "ai/AiNavManager.h"

#include "match/GameManager.h"
#include "match/ModeManagerBase.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<AiNavManager>("AiNavManager")
        .Field("wpParents", &AiNavManager::wpParents)
        .Field("waypoints", &AiNavManager::waypoints);
    return true;
}();
}  // namespace

void AiNavManager::Awake() { GetAllWaypoints(); }

void AiNavManager::GetAllWaypoints() {
    waypoints.clear();
    for (const Ref<Transform>& parent : wpParents)
        if (const Transform* p = parent.get())
            for (Transform* child : p->children()) waypoints.emplace_back(child);
}

Transform* AiNavManager::GetPlayer() const {
    const GameManager* gm = GameManager::Instance();
    GameObject* player = gm ? gm->playerObject.get() : nullptr;
    return player ? &player->transform() : nullptr;
}

std::vector<Transform*> AiNavManager::GetOpponentsFromActiveManager() const {
    std::vector<Transform*> out;
    const GameManager* gm = GameManager::Instance();
    const ModeManagerBase* mode = gm ? gm->activeGameplayModeManager.get() : nullptr;
    if (!mode) return out;
    out.reserve(mode->opponentsGameObjects.size());
    for (const Ref<GameObject>& o : mode->opponentsGameObjects)
        if (GameObject* g = o.get()) out.push_back(&g->transform());
    return out;
}

Transform* AiNavManager::GetNextCarWaypoint(PlayerCarManager* /*pcm*/) {
    const float r = Random::Value();
    const std::vector<Transform*> opponents = GetOpponentsFromActiveManager();
    if (r > 0.5f || opponents.empty()) return GetPlayer();
    return opponents[static_cast<std::size_t>(Random::Range(0, static_cast<int>(opponents.size())))];
}

Transform* AiNavManager::GetNextWarMachineWaypoint(PlayerWarMachineManager* /*pwm*/) {
    const float r = Random::Value();
    if (r > 0.5f || waypoints.empty()) return GetPlayer();
    Transform* wp = waypoints[static_cast<std::size_t>(Random::Range(0, static_cast<int>(waypoints.size())))].get();
    return wp ? wp : GetPlayer();
}

}  // namespace cy
