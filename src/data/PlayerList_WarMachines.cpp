/*
 * Does for war machines what the car list does for cars: ConvertToGeneric turns entries and their
 * saved records into neutral profiles, and ConvertFromGeneric copies a changed profile back into
 * its entry. The entry's record is the link between the two, and the pointer returned by the
 * second is what PlayerListManager writes to disk.
 */
#include "data/PlayerList_WarMachines.h"

#include "platform/core/Reflect.h"

namespace cy {

namespace {
const bool registered = [] {
    RecordType<PlayerWarMachine>("PlayerWarMachine")
        .Field("prefabName", static_cast<std::string PlayerWarMachine::*>(&PlayerBase::prefabName))
        .Field("isUnlocked", static_cast<bool PlayerWarMachine::*>(&PlayerBase::isUnlocked))
        .Field("price", static_cast<int PlayerWarMachine::*>(&PlayerBase::price))
        .Field("playerType", static_cast<GameModeType PlayerWarMachine::*>(&PlayerBase::playerType))
        .Field("profile", &PlayerWarMachine::profile);
    ComponentType<PlayerList_WarMachines>("PlayerList_WarMachines")
        .Field("listType", &PlayerListBase::listType)
        .Field("machines", &PlayerList_WarMachines::machines);
    return true;
}();
}  // namespace

GenericProfileList PlayerList_WarMachines::ConvertToGeneric() {
    GenericProfileList result;
    result.reserve(machines.size());
    const std::string baseDir = ProfileBaseDir();
    // Taken by non-const reference because loading stores the saved record in the entry itself,
    // where ConvertFromGeneric later updates it.
    for (PlayerWarMachine& entry : machines) {
        // Ownership is gathered in a local, so finding a record file does not alter the entry's
        // own isUnlocked flag.
        bool owned = entry.isUnlocked;
        if (LoadEntryRecord(entry, baseDir)) owned = true;
        auto gpp = std::make_shared<GenericPlayerProfile>();
        for (std::string_view name : WarMachineProfile::kSlotNames) {
            const WarMachineUpgrade& slot = *entry.profile.Slot(name);
            // Every slot is marked Upgrade, so asking the manager for a war machine's Part
            // attributes gives an empty result.
            gpp->values.push_back({GenericAttributeType::Upgrade, std::string(name), slot.index, slot.maxIndex,
                                   slot.price, slot.percValue, slot.color});
        }
        gpp->profileName = entry.prefabName;
        gpp->profileUnlockPrice = entry.price;
        gpp->isUnlocked = owned;
        result.push_back(std::move(gpp));
    }
    return result;
}

// The returned pointer refers to the record inside the catalogue entry, not to a copy; the list
// keeps ownership.
WarMachineProfile* PlayerList_WarMachines::ConvertFromGeneric(const GenericPlayerProfile& profile) {
    PlayerWarMachine* entry = GetListEntryByName(profile.profileName);
    if (!entry) return nullptr;
    for (std::string_view name : WarMachineProfile::kSlotNames)
        if (const GenericProfileAttribute* a = GetGenericAttributeByName(profile.values, std::string(name)))
            *entry->profile.Slot(name) = GetObjectFromValues(*a);
    entry->isUnlocked = profile.isUnlocked;
    return &entry->profile;
}

// Names are compared exactly, including case, and the first match wins.
PlayerWarMachine* PlayerList_WarMachines::GetListEntryByName(const std::string& n) {
    for (PlayerWarMachine& entry : machines)
        if (entry.prefabName == n) return &entry;
    spdlog::warn("NADJE???");
    return nullptr;
}

WarMachineUpgrade PlayerList_WarMachines::GetObjectFromValues(const GenericProfileAttribute& a) {
    // aType is copied back along with the numbers, and the maximum again goes before the level:
    // level 1 of 4 is passed as 4, 1.
    return WarMachineUpgrade{a.aType, a.aMaxIndex, a.aIndex, a.aPrice, a.aPerc, a.aColor};
}

}  // namespace cy
