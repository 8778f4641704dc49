/*
 * Answers requests for a driver's next target by a random draw. Awake gathers the children of the
 * listed parents once, and war-machine requests draw from that stored list, while car requests
 * read the active mode's opponents afresh each time. Both fall back on the player, so they give
 * null just when GetPlayer does.
 */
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
    // Emptied first, so a repeated call does not add the same children again.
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

namespace {
const ModeManagerBase* ActiveMode() {
    const GameManager* gm = GameManager::Instance();
    return gm ? gm->activeGameplayModeManager.get() : nullptr;
}
}  // namespace

std::vector<Transform*> AiNavManager::GetOpponentsFromActiveManager() const {
    std::vector<Transform*> out;
    GetOpponentsFromActiveManager(out);
    return out;
}

void AiNavManager::GetOpponentsFromActiveManager(std::vector<Transform*>& out) const {
    out.clear();
    const ModeManagerBase* mode = ActiveMode();
    if (!mode) return;
    out.reserve(mode->opponentsGameObjects.size());
    for (const Ref<GameObject>& o : mode->opponentsGameObjects)
        if (GameObject* g = o.get()) out.push_back(&g->transform());
}

Transform* AiNavManager::GetNextCarWaypoint(PlayerCarManager* /*pcm*/) {
    const float r = Random::Value();
    // Every car that arrives asks, several times a second in a full arena: count and pick in
    // place rather than build the list. The draws are the same as over the list.
    const ModeManagerBase* mode = ActiveMode();
    // Without a mode the count stays 0, and the early return below keeps the later loop from
    // reading a null mode.
    int live = 0;
    if (mode)
        for (const Ref<GameObject>& o : mode->opponentsGameObjects) live += o.get() != nullptr;
    if (r > 0.5f || live == 0) return GetPlayer();
    int k = Random::Range(0, live);
    // Entries already gone use up no step of k: with a live, a gone and another live entry, k = 1
    // passes the first, skips the second and returns the third.
    for (const Ref<GameObject>& o : mode->opponentsGameObjects)
        if (GameObject* g = o.get(); g && k-- == 0) return &g->transform();
    return GetPlayer();  // not reached: k < live
}

Transform* AiNavManager::GetNextWarMachineWaypoint(PlayerWarMachineManager* /*pwm*/) {
    const float r = Random::Value();
    if (r > 0.5f || waypoints.empty()) return GetPlayer();
    // The draw covers entries whose object has since gone; landing on one yields the player.
    Transform* wp = waypoints[static_cast<std::size_t>(Random::Range(0, static_cast<int>(waypoints.size())))].get();
    return wp ? wp : GetPlayer();
}

}  // namespace cy
