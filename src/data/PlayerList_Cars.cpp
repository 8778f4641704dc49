/*
 * Translates between car catalogue entries and neutral profiles. ConvertToGeneric loads each
 * entry's saved record and copies its slots into a new profile; ConvertFromGeneric finds the entry
 * by name and copies the slots back. Both walk CarProfile::kSlotNames, which fixes the slots
 * exchanged and their order.
 */
#include "data/PlayerList_Cars.h"

#include "platform/core/Reflect.h"

namespace cy {

namespace {
const bool registered = [] {
    RecordType<PlayerCar>("PlayerCar")
        .Field("prefabName", static_cast<std::string PlayerCar::*>(&PlayerBase::prefabName))
        .Field("isUnlocked", static_cast<bool PlayerCar::*>(&PlayerBase::isUnlocked))
        .Field("price", static_cast<int PlayerCar::*>(&PlayerBase::price))
        .Field("playerType", static_cast<GameModeType PlayerCar::*>(&PlayerBase::playerType))
        .Field("profile", &PlayerCar::profile);
    ComponentType<PlayerList_Cars>("PlayerList_Cars")
        .Field("listType", &PlayerListBase::listType)
        .Field("cars", &PlayerList_Cars::cars);
    return true;
}();
}  // namespace

GenericProfileList PlayerList_Cars::ConvertToGeneric() {
    GenericProfileList result;
    result.reserve(cars.size());
    const std::string baseDir = ProfileBaseDir();
    for (PlayerCar& entry : cars) {
        bool owned = entry.isUnlocked;
        // Has to come before the slots are read, because it may replace entry.profile. An entry
        // with isUnlocked false becomes owned when its record file is found.
        if (LoadEntryRecord(entry, baseDir)) owned = true;
        auto gpp = std::make_shared<GenericPlayerProfile>();
        // Counts by position because SlotType takes the slot's index, not its name.
        for (std::size_t i = 0; i < CarProfile::kSlotNames.size(); ++i) {
            const CarUpgrade& slot = *entry.profile.Slot(CarProfile::kSlotNames[i]);
            gpp->values.push_back({CarProfile::SlotType(i), std::string(CarProfile::kSlotNames[i]), slot.index,
                                   slot.maxIndex, slot.price, slot.percValue, slot.color});
        }
        gpp->profileName = entry.prefabName;
        gpp->profileUnlockPrice = entry.price;
        gpp->isUnlocked = owned;
        result.push_back(std::move(gpp));
    }
    return result;
}

CarProfile* PlayerList_Cars::ConvertFromGeneric(const GenericPlayerProfile& profile) {
    PlayerCar* entry = GetListEntryByName(profile.profileName);
    if (!entry) return nullptr;
    // Only known slot names are visited, so an attribute with another name is ignored.
    for (std::string_view name : CarProfile::kSlotNames)
        // A slot missing from the view keeps its stored value.
        if (const GenericProfileAttribute* a = GetGenericAttributeByName(profile.values, std::string(name)))
            *entry->profile.Slot(name) = GetObjectFromValues(*a);
    entry->isUnlocked = profile.isUnlocked;
    return &entry->profile;
}

// The pointer leads into `cars` and becomes invalid if that vector reallocates.
PlayerCar* PlayerList_Cars::GetListEntryByName(const std::string& n) {
    for (PlayerCar& entry : cars)
        if (entry.prefabName == n) return &entry;
    spdlog::warn("NADJE???");
    return nullptr;
}

CarUpgrade PlayerList_Cars::GetObjectFromValues(const GenericProfileAttribute& a) {
    // The upgrade takes the maximum before the level, the reverse of the attribute: level 2 of 5
    // is passed as 5, 2. Both are ints, so a swap would still compile.
    return CarUpgrade{a.aType, a.aMaxIndex, a.aIndex, a.aPrice, a.aPerc, a.aColor};
}

}  // namespace cy
