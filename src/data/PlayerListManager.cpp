/*
 * Connects the menu and arena to the vehicle catalogues. FetchActiveLists collects the list
 * components, RefreshActiveProfileList picks one by family and turns its entries into
 * activeProfiles, and the getters read from that vector. SaveData goes the other way, from a
 * neutral profile through the active list's entry to the record file. A family therefore has to be
 * refreshed before its vehicles can be looked up or saved.
 */
#include "data/PlayerListManager.h"

#include <spdlog/spdlog.h>

#include "data/PlayerList_Cars.h"
#include "data/PlayerList_WarMachines.h"
#include "data/ShowroomSelection.h"
#include "platform/core/GameObject.h"
#include "platform/core/Instance.h"
#include "platform/core/Reflect.h"

namespace cy {

namespace {

// activeProfiles, playersLists and count are left out of the description; they are rebuilt by the
// fetch and refresh methods.
const bool registered = [] {
    ComponentType<PlayerListManager>("PlayerListManager")
        .Field("activeGameMode", &PlayerListManager::activeGameMode)
        .Field("playerIndex", &PlayerListManager::playerIndex)
        .Field("activeModeSettings", &PlayerListManager::activeModeSettings)
        .Field("activeList", &PlayerListManager::activeList);
    return true;
}();

// These three families share the PlayerList_Cars class. WarMachine has a list class of its own and
// is tested separately by the callers.
bool IsCarFamily(GameModeType t) {
    return t == GameModeType::Car || t == GameModeType::BigCar || t == GameModeType::Meteorite;
}

}  // namespace

// An instance that is being destroyed is passed over, and the search also covers calls made before
// Awake has filled instance_.
PlayerListManager* PlayerListManager::Instance() {
    if (PlayerListManager* p = instance_.get(); p && !p->gameObject().isDestroying()) return p;
    return FindInstance<PlayerListManager>();
}

void PlayerListManager::Awake() {
    // An object that does not get the claim stops here and collects no lists.
    if (!ClaimPersistentInstance(this, instance_)) return;
    // Also here, not only at first run: the menu may pick a mode (and refresh the lists)
    // from its own first run, before this one has had its first run.
    FetchActiveLists();
}

void PlayerListManager::Start() {
    // Start can also run on an object whose claim failed in Awake, so ownership is checked again.
    if (instance_.get() != this) return;
    FetchActiveLists();
    if (count == 0) spdlog::error("No active player lists found...");
}

void PlayerListManager::FetchActiveLists() {
    // Emptied first because both Awake and Start call this; without it each list would be entered
    // twice and count would double.
    playersLists.clear();
    count = 0;
    for (Transform* child : transform().children()) {
        GameObject& object = child->gameObject();
        // Looks at the child's own active flag, so switching a child off removes its catalogue
        // from the next fetch.
        if (!object.activeSelf()) continue;
        if (PlayerListBase* list = object.GetComponent<PlayerListBase>()) {
            playersLists.emplace_back(list);
            ++count;
        }
    }
}

// With two lists of one family, the earlier child wins. The null test skips references whose
// component is gone.
PlayerListBase* PlayerListManager::GetListByType(GameModeType type) const {
    for (const Ref<PlayerListBase>& list : playersLists)
        if (list && list->listType == type) return list.get();
    return nullptr;
}

void PlayerListManager::RefreshActiveProfileList(GameModeType type) {
    activeList = Ref<PlayerListBase>(GetListByType(type));
    if (!IsCarFamily(type) && type != GameModeType::WarMachine) return;
    if (!activeList) {
        // Keeping the previous family's vehicles would let an index pick the wrong vehicle.
        spdlog::error("PlayerListManager :: no vehicle list for family {}", ToString(type));
        activeProfiles.clear();
        return;
    }
    activeProfiles.clear();
    // The conversion creates new profile objects. A holder of an older one keeps a valid object,
    // but changes made to it no longer show up in activeProfiles.
    activeProfiles = activeList->ConvertToGeneric();
}

std::shared_ptr<GenericPlayerProfile> PlayerListManager::GetGenericProfileByIndex(int index) const {
    // The size is cast to int so that the comparison stays signed. With 5 vehicles, 0 to 4 pass,
    // while -1 and 5 are logged and give null.
    if (index < 0 || index >= static_cast<int>(activeProfiles.size())) {
        spdlog::error("PlayerListManager :: no vehicle at index {} ({} in the active list)", index,
                      activeProfiles.size());
        return nullptr;
    }
    return activeProfiles[static_cast<std::size_t>(index)];
}

std::shared_ptr<GenericPlayerProfile> PlayerListManager::GetGenericProfileByPlayerIndex() const {
    return GetGenericProfileByIndex(playerIndex);
}

std::shared_ptr<GenericPlayerProfile> PlayerListManager::GetCurrentActiveProfileForCurrentVehicle() const {
    // The presence of a ShowroomSelection decides which index counts; either one goes through the
    // same range check.
    if (const ShowroomSelection* showroom = FindFirstObjectOfType<ShowroomSelection>())
        return GetGenericProfileByIndex(showroom->ShowroomIndex());
    return GetGenericProfileByIndex(playerIndex);
}

// The pointers lead into a profile owned by activeProfiles, so use them before the next refresh.
// An index out of range gives an empty vector.
std::vector<GenericProfileAttribute*> PlayerListManager::GetGenericAttributesByTypeAndIndex(GenericAttributeType type,
                                                                                          int index) const {
    std::vector<GenericProfileAttribute*> result;
    if (std::shared_ptr<GenericPlayerProfile> gpp = GetGenericProfileByIndex(index))
        for (GenericProfileAttribute& a : gpp->values)
            if (a.aType == type) result.push_back(&a);
    return result;
}

// A null `gpp` means the current vehicle. The result is null both when there is no such vehicle
// and when it has no attribute of that name.
GenericProfileAttribute* PlayerListManager::GetAttributeByKey(GenericPlayerProfile* gpp, const std::string& nameKey) const {
    if (gpp) return gpp->Attribute(nameKey);
    std::shared_ptr<GenericPlayerProfile> current = GetCurrentActiveProfileForCurrentVehicle();
    // The attribute lives inside the profile, which activeProfiles keeps alive.
    return current ? current->Attribute(nameKey) : nullptr;
}

GenericProfileAttribute* PlayerListManager::GetAttributeByKey(const std::string& nameKey) const {
    return GetAttributeByKey(nullptr, nameKey);
}

// Unlike the lookup by index, finding nothing is not logged here.
std::shared_ptr<GenericPlayerProfile> PlayerListManager::GetProfileForVehicleByPrefabName(const std::string& name) const {
    for (const std::shared_ptr<GenericPlayerProfile>& gpp : activeProfiles)
        if (gpp && gpp->profileName == name) return gpp;
    return nullptr;
}

// `type` only selects the branch; the entry is searched in activeList, so the family being saved
// must be the one last refreshed.
bool PlayerListManager::SaveData(const GenericPlayerProfile& gpp, GameModeType type) {
    spdlog::info("Saving profile {}", gpp.profileName);
    if (type == GameModeType::WarMachine) {
        if (!activeList) return false;
        PlayerList_WarMachines* list = ActiveWarMachineList();
        if (!list) {
            spdlog::error("PlayerListManager :: '{}' not saved: the active list is not a war-machine list",
                          gpp.profileName);
            return false;
        }
        WarMachineProfile* record = list->ConvertFromGeneric(gpp);
        // A null record means no entry has that name; the && then skips the write, so null is not
        // dereferenced.
        return record && WriteData(*record, gpp.profileName);
    }
    if (IsCarFamily(type)) {
        if (!activeList) return false;
        PlayerList_Cars* list = ActiveCarList();
        if (!list) {
            spdlog::error("PlayerListManager :: '{}' not saved: the active list is not a car list", gpp.profileName);
            return false;
        }
        CarProfile* record = list->ConvertFromGeneric(gpp);
        return record && WriteData(*record, gpp.profileName);
    }
    return false;  // Survival and above own no records
}

// dynamic_cast turns a null activeList into null as well, so callers need only one check on the
// result.
PlayerList_Cars* PlayerListManager::ActiveCarList() const { return dynamic_cast<PlayerList_Cars*>(activeList.get()); }

PlayerList_WarMachines* PlayerListManager::ActiveWarMachineList() const {
    return dynamic_cast<PlayerList_WarMachines*>(activeList.get());
}

}  // namespace cy
