/*
 * Sets up a derby and makes its cars. OnStart creates the player's car, hands it to the camera and
 * the minimap, sets the HUD up for cars and only then runs the base set-up; SpawnAI adds one
 * opponent per call. Both kinds of car are copied from templates named by the active car list, and
 * the results are shared through the match controller's playerObject, the opponent list and the
 * spawn counters, which other code reads to follow the match.
 */
#include "modes/DerbyManager.h"

#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "data/PlayerList_Cars.h"
#include "hud/CanvasManager.h"
#include "hud/Minimap.h"
#include "match/GameManager.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "vehicle/PlayerCarManager.h"

namespace cy {

namespace {
// The type object is a named variable because the base-field helper adds to it first; `player` is
// then chained onto what the helper returns.
const bool registered = [] {
    ComponentType<DerbyManager> type("DerbyManager");
    AddModeManagerBaseFields(type).Field("player", &DerbyManager::player);
    return true;
}();

void SetObjectActive(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->SetActive(on);
}

// Switches the object that carries the widget, not just the widget, so whatever else sits on that
// object goes with it. An empty reference is skipped.
template <class Widget> void SetWidgetObjectActive(const Ref<Widget>& w, bool on) {
    if (Widget* x = w.get()) x->gameObject().SetActive(on);
}

/// The car list the player's car and the opponents come from, or null (logged).
PlayerList_Cars* ActiveCars(PlayerListManager& lists) {
    PlayerList_Cars* cars = lists.ActiveCarList();
    if (!cars) spdlog::error("DerbyManager :: the active vehicle list is not a car list");
    return cars;
}

/// A copy of the car template `prefabName` at `position`/`rotation`, or null (the loader logs why).
GameObject* CopyCarTemplate(const std::string& prefabName, glm::vec3 position, glm::quat rotation) {
    const GameObject* proto = TemplateForCopy(DerbyManager::kVehicleFolder + prefabName);
    return proto ? Instantiate(*proto, position, rotation) : nullptr;
}
}  // namespace

void DerbyManager::Awake() {
    CollectSpawnPoints();
    CheckPlayerListPresent();
    CopyMatchLength();
}

// A missing list manager, another player type or a failed car skips only the player part: the HUD
// controls and the base set-up below still run.
void DerbyManager::OnStart() {
    PlayerListManager* lists = PlayerListManager::Instance();
    if (!lists) {
        spdlog::error("No PlayerListManager instance present!");
    } else if (lists->activeModeSettings.playerType == GameModeType::Car) {
        player = Ref<PlayerCarManager>(CreatePlayerCar());
        if (PlayerCarManager* car = player.get()) {
            // The role is given before the camera, input and minimap are connected to the car.
            car->Init(VariantType::Player);
            if (GameManager* gm = GameManager::Instance()) {
                // Without a "CamTarget" the rig follows the car's root instead.
                Transform* camTarget = car->transform().Find("CamTarget");
                if (!camTarget) spdlog::warn("DerbyManager :: {} has no CamTarget child", car->gameObject().name);
                gm->SetCamera(camTarget, true);
                gm->ApplyCameraSetting(0);
            }
            // Held until "GO!", when the match controller switches it on.
            if (VehicleDrivingInput* input = car->vehicleStandardInput.get()) input->SetEnabled(false);
            if (Minimap* map = Minimap::Instance()) map->RegisterNewMiniMapBlip(&car->gameObject(), BlipType::Player);
        }
    }
    ShowCarControls(false);
    ModeManagerBase::OnStart();
}

void DerbyManager::ShowCarControls(bool showTuningButton) {
    CanvasManager* hud = CanvasManager::Instance();
    if (!hud) return;
    SetObjectActive(hud->nitroButtonParent, true);
    SetWidgetObjectActive(hud->nitroImageInsideFillBar, true);
    SetObjectActive(hud->shootButtonParent, false);
    SetWidgetObjectActive(hud->bulletImageInsideFillBar, false);
    SetObjectActive(hud->configModeButtonObj, showTuningButton);
}

// Each check that can fail without a copy comes before the copy is made, so a bad index or a
// missing spawn point leaves no object behind in the scene.
PlayerCarManager* DerbyManager::CreatePlayerCar() {
    spdlog::info("CreatePlayerCar");
    PlayerListManager* lists = PlayerListManager::Instance();
    PlayerList_Cars* cars = lists ? ActiveCars(*lists) : nullptr;
    if (!cars) return nullptr;
    // With five cars, indexes 0 to 4 pass and -1 or 5 are refused. The last entry is accepted
    // here, while SpawnAI means to leave it out.
    if (lists->playerIndex < 0 || lists->playerIndex >= static_cast<int>(cars->cars.size())) {
        spdlog::error("DerbyManager :: no car at index {} ({} in the list)", lists->playerIndex, cars->cars.size());
        return nullptr;
    }
    const PlayerCar& entry = cars->cars[static_cast<std::size_t>(lists->playerIndex)];
    Transform* p = GetRandomPlayerSpawnTransform();
    if (!p) return nullptr;

    GameObject* copy = CopyCarTemplate(entry.prefabName, p->position(), p->rotation());
    if (!copy) {
        spdlog::error("Player car was instantiated without PlayerCarManager!");
        return nullptr;
    }
    copy->name = entry.prefabName;  // the car's record file is found by this name
    spawnedPlayerGameObject = Ref<GameObject>(copy);
    // Publishes the car to code that finds it through the match controller, such as the autopilot
    // and the headless match.
    if (GameManager* gm = GameManager::Instance()) gm->playerObject = Ref<GameObject>(copy);

    // Reached only once a copy exists, so a failed attempt leaves the stored choice as it was.
    KeyValueStore::Default().SetInt(kLastUsedVehicleIndexKey, lists->playerIndex);

    if (PlayerCarManager* pcm = copy->GetComponent<PlayerCarManager>()) return pcm;
    spdlog::error("Player car was instantiated without PlayerCarManager!");
    return nullptr;
}

// Makes one opponent or none: each early return comes before the counters and the opponent list
// change, so these describe only cars that were fully set up.
void DerbyManager::SpawnAI(int aiNumber) {
    spdlog::info("SpawnAI");
    PlayerListManager* lists = PlayerListManager::Instance();
    PlayerList_Cars* list = lists ? ActiveCars(*lists) : nullptr;
    if (!list || list->cars.empty()) {
        if (list) spdlog::error("DerbyManager :: the car list is empty; no opponent spawned");
        return;
    }
    const int count = static_cast<int>(list->cars.size());
    // The last entry is the showroom's placeholder, never an opponent (a one-entry list is
    // all there is).
    const int k = Random::Range(0, count - 1);
    const std::string prefabName = list->cars[static_cast<std::size_t>(k)].prefabName;

    Transform* p = GetRandomAiSpawnTransform();
    if (!p) return;
    // The lift is added to the height alone: a spawn point at y = 2 puts the car at y = 2.35, with
    // the point's own rotation.
    GameObject* copy = CopyCarTemplate(prefabName, p->position() + glm::vec3(0.f, kAiSpawnLift, 0.f), p->rotation());
    if (!copy) {
        spdlog::error("DerbyManager :: opponent template {}{} could not be made", kVehicleFolder, prefabName);
        return;
    }
    spawnedPlayerGameObject = Ref<GameObject>(copy);
    PlayerCarManager* pcm = copy->GetComponent<PlayerCarManager>();
    if (!pcm) {
        // An opponent that cannot be set up would stand as an inert wreck that never dies.
        spdlog::error("DerbyManager :: opponent template {}{} has no PlayerCarManager", kVehicleFolder, prefabName);
        // The copy is already in the scene at this point, so returning without destroying it would
        // leave it there uncounted.
        Destroy(copy);
        return;
    }
    // Init still sees the name the copy was made with. The new name follows: template "Truck" with
    // number 3 becomes "BOT_Truck_3".
    pcm->Init(VariantType::Ai);
    copy->name = "BOT_" + prefabName + "_" + std::to_string(aiNumber);

    // totalSpawnedCars is the running total that the headless match compares with its own count to
    // record spawn times; currentAiCars is raised separately at the end.
    ++totalSpawnedCars;
    opponentsGameObjects.emplace_back(copy);
    if (Minimap* map = Minimap::Instance()) map->RegisterNewMiniMapBlip(copy, BlipType::Enemy);
    ++currentAiCars;
}

}  // namespace cy
