/*
 * Provides what the game modes share: spawn points, match length, the timed opponent attempts and
 * the player reset. Awake gathers the points and hands the match length to the match controller,
 * then OnStart updates the HUD and schedules the attempts. An attempt compares the living
 * opponents with the device's limit and calls the virtual SpawnAI, which does nothing here. Player
 * and opponent spawn points are drawn by one picker, with a separate last-used point for each
 * kind.
 */
#include "match/ModeManagerBase.h"

#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "data/ProfileManager.h"
#include "hud/CanvasManager.h"
#include "match/GameManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehiclePhysics.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<ModeManagerBase> type("ModeManagerBase");
    AddModeManagerBaseFields(type);
    return true;
}();

void FillFromChildren(std::vector<Ref<Transform>>& out, const Ref<Transform>& parent) {
    // Cleared before the parent check, so points listed in the content are replaced by the
    // parent's children, and a missing parent leaves the list empty.
    out.clear();
    if (!parent) return;
    for (Transform* child : parent->children()) out.emplace_back(child);
}
}  // namespace

// --- creation -----------------------------------------------------------------------------

void ModeManagerBase::Awake() {
    CollectSpawnPoints();
    CheckPlayerListPresent();
    PushPickupLimits();
    CopyMatchLength();
}

void ModeManagerBase::CollectSpawnPoints() {
    FillFromChildren(playerSpawnPositions, playerSpawnPosParent);
    FillFromChildren(aiSpawnPositions, aiSpawnPosParent);
}

void ModeManagerBase::CheckPlayerListPresent() {
    if (!PlayerListManager::Instance())
        spdlog::error("No PlayerListManager instance present! Scene has to be loaded from main menu.");
}

void ModeManagerBase::PushPickupLimits() {
    // Waiting for the arena's pickup manager: it takes maxHealthPickups, maxBoostPickups,
    // maxCoinsPickups and maxAmmoPickups from here into its own limits. It also reads them
    // from the active manager when it first runs, so the limits hold either way.
}

void ModeManagerBase::CopyMatchLength() {
    if (GameManager* gm = GameManager::Instance())
        gm->modeGameTime = maxGameTime;
    else
        spdlog::warn("ModeManagerBase :: no GameManager in the scene; match length not set");
}

// --- set-up and spawning ----------------------------------------------------------------------

void ModeManagerBase::OnStart() {
    if (GameManager* gm = GameManager::Instance()) gm->GiveCashToPlayer(0);
    if (CanvasManager* hud = CanvasManager::Instance()) {
        hud->UpdateTotalDamage();
        hud->UpdateDamageSlider();
    }
    if (spawnInvoke_ != 0) CancelInvoke(spawnInvoke_);  // a second set-up must not double the cadence
    if (spawnRateTimeAttempt > 0) {
        // With a period of 4 the attempts come 1.5, 5.5 and 9.5 s after set-up, and so on.
        spawnInvoke_ = InvokeRepeating([this] { RepeatingSpawnAI(); }, kFirstSpawnDelay,
                                       static_cast<float>(spawnRateTimeAttempt));
    } else {
        // A zero period would try every physics step; the arena data is wrong, say so and
        // keep to the first attempt and the refills after each removal.
        spdlog::error("ModeManagerBase :: spawnRateTimeAttempt of {} is {}; it must be above 0",
                      gameObject().name, spawnRateTimeAttempt);
        // The single attempt's id is kept too, so a repeated set-up cancels it if it is still
        // pending.
        spawnInvoke_ = Invoke([this] { RepeatingSpawnAI(); }, kFirstSpawnDelay);
    }
    if (CanvasManager* hud = CanvasManager::Instance()) hud->CopyStatsFromCarToSliders();
}

void ModeManagerBase::SpawnAI(int /*aiNumber*/) {}

void ModeManagerBase::RepeatingSpawnAI() {
    // Worked out anew at each attempt, so a changed quality setting counts from the next one. The
    // default of 5 holds without a profile manager, and also, with a warning, when that has no
    // quality setting.
    int limit = kDefaultAiLimit;
    if (ProfileManager* pm = ProfileManager::Instance()) {
        if (pm->activeQualitySetting)
            limit = pm->activeQualitySetting->maxAI;
        else
            spdlog::warn("ModeManagerBase :: no quality setting for this device; opponent limit {}", limit);
    }
    maxAiCars = limit;
    // At most one opponent is added per attempt: with a limit of 5 and 4 alive one is requested,
    // with 5 alive none. The counters aren't touched here, so an overriding SpawnAI must raise
    // them or the limit is never reached. A lowered limit removes nobody.
    if (currentAiCars < limit)
        SpawnAI(totalSpawnedCars);
    else
        usedAiSpawnPositions.clear();
}

// --- spawn points -------------------------------------------------------------------------

Transform* ModeManagerBase::PickSpawnPoint(const std::vector<Ref<Transform>>& points, Ref<Transform>& lastUsed,
                                           const char* kind) {
    // Leaves out points that no longer exist and the one used last: of A, B and C with B last, A
    // and C remain. On the first pick lastUsed is empty, so a lone point can serve once but not
    // twice in a row.
    std::vector<Transform*> candidates;
    candidates.reserve(points.size());
    for (const Ref<Transform>& p : points)
        if (p && p != lastUsed.get()) candidates.push_back(p.get());
    if (candidates.empty()) {
        spdlog::error("ModeManagerBase :: no free {} spawn point (an arena needs at least two)", kind);
        return nullptr;
    }
    // Relies on Range excluding its upper bound: three candidates give the indexes 0 to 2.
    Transform* pick = candidates[static_cast<std::size_t>(Random::Range(0, static_cast<int>(candidates.size())))];
    // lastUsed refers to the caller's own member, so a player pick doesn't restrict the next
    // opponent pick.
    lastUsed = Ref<Transform>(pick);
    return pick;
}

Transform* ModeManagerBase::GetRandomPlayerSpawnTransform() {
    return PickSpawnPoint(playerSpawnPositions, lastUsedPlayerSpawnedPosition, "player");
}

Transform* ModeManagerBase::GetRandomAiSpawnTransform() {
    return PickSpawnPoint(aiSpawnPositions, lastUsedAiSpawnPosition, "opponent");
}

// --- reset --------------------------------------------------------------------------------

void ModeManagerBase::ResetPlayer() {
    GameManager* gm = GameManager::Instance();
    GameObject* player = gm ? gm->playerObject.get() : nullptr;
    if (!player) {
        spdlog::warn("ModeManagerBase :: ResetPlayer without a player vehicle");
        return;
    }
    // Motion is dealt with before the move, so that a plain body doesn't carry its old speed to
    // the new place.
    if (auto* physics = player->GetComponent<VehiclePhysics>()) {
        physics->Reset();
    } else if (auto* body = player->GetComponent<Rigidbody>()) {
        // A vehicle without the kit's physics (a plain body): at least stop it.
        body->SetVelocity(glm::vec3(0.f));
        body->SetAngularVelocity(glm::vec3(0.f));
    }
    // If no point is free the vehicle stays where it is, though the reset above has already been
    // applied.
    if (Transform* p = GetRandomPlayerSpawnTransform())
        player->transform().SetPositionAndRotation(p->position(), p->rotation());
}

}  // namespace cy
