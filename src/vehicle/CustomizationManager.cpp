/*
 * Dresses a car in the parts, wheels and paint that its use calls for. Init collects the car's
 * part groups and wheel configurators from its object and children, and SetUpTuningParts then
 * picks a path by the car's activeType: the showroom and player paths follow the profile, the AI
 * path fits stock parts. Init has to come first, as the later methods work on the references it
 * fills.
 */
#include "vehicle/CustomizationManager.h"

#include <spdlog/spdlog.h>

#include "data/CarProfile.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/math/Random.h"
#include "platform/physics/MeshCollider.h"
#include "platform/render/MeshFilter.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/CustomizingManager.h"
#include "vehicle/PlayerCarManager.h"
#include "vehicle/TuningPartParent.h"
#include "vehicle/VehicleBodyPart.h"
#include "vehicle/WheelConfigurator.h"

namespace cy {

namespace {

const bool registered = [] {
    using C = CustomizationManager;
    ComponentType<C>("CustomizationManager")
        .Field("playerManager", &C::playerManager)
        .Field("vehicleController", &C::vehicleController)
        .Field("tuningParts", &C::tuningParts)
        .Field("wheelsConfigs", &C::wheelsConfigs)
        .Field("customWheelScale", &C::customWheelScale)
        .Field("wheelsIndex", &C::wheelsIndex)
        .Field("addToDistance", &C::addToDistance)
        .Field("addToHeight", &C::addToHeight)
        .Field("calculatedNewValues", &C::calculatedNewValues);
    return true;
}();

// Tells the part types that are looked up in the profile by name from the rest. Wheels and body
// paint fall under the default and are handled on their own paths.
bool IsPartSlot(TuningPart t) {
    switch (t) {
        case TuningPart::bumperFrontPart:
        case TuningPart::bumperRearPart:
        case TuningPart::hoodPart:
        case TuningPart::spoilerPart:
        case TuningPart::roofPart:
            return true;
        default:
            return false;
    }
}

// The showroom turns the car by touch: the rim on show needs a collider to be hit.
void GiveConvexCollider(GameObject& rim) {
    // A rim shown before keeps its collider, so showing it again adds no second one.
    MeshCollider* collider = rim.GetComponent<MeshCollider>();
    if (!collider) collider = rim.AddComponent<MeshCollider>();
    collider->SetConvex(true);
    // A collision mesh that is already there is kept, so it is built at most once for a collider.
    if (collider->sharedMesh()) return;
    const MeshFilter* filter = rim.GetComponent<MeshFilter>();
    // The rim object may be a mere holder with its mesh on a child. If no mesh turns up there
    // either, the collider stays without a shape.
    if (!filter || !filter->sharedMesh()) filter = rim.GetComponentInChildren<MeshFilter>(true);
    if (!filter || !filter->sharedMesh()) return;
    auto mesh = std::make_shared<CollisionMesh>();
    mesh->vertices = filter->sharedMesh()->vertices;
    mesh->indices = filter->sharedMesh()->indices;
    collider->SetSharedMesh(std::move(mesh));
}

}  // namespace

void CustomizationManager::Init() {
    GetPlayerManagerReference();
    vehicleController = Ref<VehiclePhysics>(GetComponent<VehiclePhysics>());
    std::vector<TuningPartParent*> parts;
    gameObject().GetComponentsInChildren(parts, false);
    // Emptied before refilling, so that a second Init does not list the groups twice.
    tuningParts.clear();
    for (TuningPartParent* p : parts) {
        p->Init();
        tuningParts.emplace_back(p);
    }
    std::vector<WheelConfigurator*> wheels;
    gameObject().GetComponentsInChildren(wheels, false);
    wheelsConfigs.clear();
    for (WheelConfigurator* w : wheels) wheelsConfigs.emplace_back(w);
}

void CustomizationManager::GetPlayerManagerReference() {
    playerManager = Ref<PlayerCarManager>(GetComponent<PlayerCarManager>());
}

// Takes the first group of the type in list order and skips references that have gone; null when
// the car has no such group.
TuningPartParent* CustomizationManager::GetTuningPartByType(TuningPart t) const {
    for (const Ref<TuningPartParent>& p : tuningParts)
        if (p && p->tuningPartType == t) return p.get();
    return nullptr;
}

// Null means there is no record to apply: no car manager, or a type outside the part slots.
// ShowRecordParts relies on this to send the body to its own branch.
const CarUpgrade* CustomizationManager::ProfileSlot(TuningPart t) const {
    const PlayerCarManager* car = playerManager.get();
    if (!car || !IsPartSlot(t)) return nullptr;
    return car->profile.Slot(ToString(t));
}

void CustomizationManager::SetUpTuningParts() {
    const PlayerCarManager* car = playerManager.get();
    // This check also covers ShowRecordWheels, which reads playerManager without testing it.
    if (!car) {
        spdlog::error("CustomizationManager :: {} has no PlayerCarManager; parts left as they are", gameObject().name);
        return;
    }
    switch (car->activeType) {
        case VariantType::Showroom:
            ShowRecordWheels(true);
            // False, because PaintShowroomBody paints the body right after, once the menu's holder
            // has been given this car.
            ShowRecordParts(false);
            PaintShowroomBody();
            break;
        case VariantType::Player:
            ShowRecordWheels(false);
            ShowRecordParts(true);
            break;
        case VariantType::Ai:
            // The profile is not consulted here: each slot group gets part 0, and wheels and paint
            // are left as they are.
            for (const Ref<TuningPartParent>& group : tuningParts) {
                if (!group || !IsPartSlot(group->tuningPartType)) continue;
                if (TuningPartParent* p = GetTuningPartByType(group->tuningPartType)) p->EnablePartByIndex(0);
            }
            break;
    }
}

void CustomizationManager::ShowRecordWheels(bool withColliders) {
    const int index = playerManager->profile.tirePart.index;
    for (const Ref<WheelConfigurator>& w : wheelsConfigs) {
        WheelConfigurator* wheel = w.get();
        if (!wheel) continue;
        // The rim must be enabled before ShownWheel is asked for it, so that the collider goes on
        // the rim now on show.
        wheel->EnableWheelByIndex(index);
        if (withColliders)
            if (GameObject* rim = wheel->ShownWheel()) GiveConvexCollider(*rim);
    }
}

void CustomizationManager::ShowRecordParts(bool paintHeldBody) {
    for (const Ref<TuningPartParent>& group : tuningParts) {
        if (!group) continue;
        const TuningPart type = group->tuningPartType;
        // A bumper, hood, spoiler or roof gets the index and colour from its slot. bodyPart has no
        // slot, so it drops to the branch below.
        if (const CarUpgrade* slot = ProfileSlot(type)) {
            if (TuningPartParent* p = GetTuningPartByType(type)) p->EnablePartByIndex(slot->index, slot->color);
        } else if (type == TuningPart::bodyPart && paintHeldBody) {
            // Only while the menu holds a vehicle; in the arena the body paints itself.
            CustomizingManager* holder = CustomizingManager::Instance();
            if (holder && holder->currentPlayerManager)
                if (VehicleBodyPart* body = holder->FindBodyComponent()) body->ColorBody();
        }
    }
}

void CustomizationManager::PaintShowroomBody() {
    // The showroom car is the one being set up here; the menu's holder takes it over.
    CustomizingManager* holder = CustomizingManager::Instance();
    VehicleBodyPart* body = nullptr;
    if (holder) {
        // The handover comes before the body lookup, so the holder already refers to this car when
        // asked for its body.
        holder->currentPlayerManager = playerManager;
        body = holder->FindBodyComponent();
    } else {
        // With no menu holder, the body is looked for under this car's own object.
        body = gameObject().GetComponentInChildren<VehicleBodyPart>(true);
    }
    if (body) body->ColorBody();
}

void CustomizationManager::EnableFirstDefaultWheels() {
    const int count = static_cast<int>(wheelsConfigs.size());
    // Drawn once, ahead of the loop, so that all the wheels get the same index.
    const int index = Random::Range(0, count);
    for (const Ref<WheelConfigurator>& w : wheelsConfigs)
        if (w) w->EnableWheelByIndex(index);
}

// Uses the wheelsIndex field and not the profile's tyre index, so the caller sets that field
// first; the profile stays unchanged.
void CustomizationManager::SetWheelsByIndex() {
    for (const Ref<WheelConfigurator>& w : wheelsConfigs)
        if (w) w->EnableWheelByIndex(wheelsIndex);
}

}  // namespace cy
