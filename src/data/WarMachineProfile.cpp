/*
 * Registers the war-machine records, finds slots by name and builds the default record. All three
 * walk one table of member pointers, so they cover the same slots.
 */
#include "data/WarMachineProfile.h"

#include "platform/core/Reflect.h"

namespace cy {

namespace {

// Must follow the order of kSlotNames, since both are read with the same index. The assertion
// below compares lengths only; two swapped entries would still compile.
constexpr WarMachineUpgrade WarMachineProfile::*kSlots[] = {
    &WarMachineProfile::turretSpeed, &WarMachineProfile::bulletDamage, &WarMachineProfile::ammoRecoveryRate};
static_assert(std::size(kSlots) == WarMachineProfile::kSlotNames.size());

const bool registered = [] {
    RecordType<WarMachineUpgrade>("WarMachineUpgrade")
        .Field("type", &WarMachineUpgrade::type)
        .Field("maxIndex", &WarMachineUpgrade::maxIndex)
        .Field("index", &WarMachineUpgrade::index)
        .Field("price", &WarMachineUpgrade::price)
        .Field("percValue", &WarMachineUpgrade::percValue)
        .Field("color", &WarMachineUpgrade::color);
    RecordType<WarMachineProfile> machine("WarMachineProfile");
    for (std::size_t i = 0; i < std::size(kSlots); ++i)
        machine.Field(std::string(WarMachineProfile::kSlotNames[i]), kSlots[i]);
    return true;
}();

}  // namespace

WarMachineUpgrade* WarMachineProfile::Slot(std::string_view name) {
    for (std::size_t i = 0; i < kSlotNames.size(); ++i)
        if (kSlotNames[i] == name) return &(this->*kSlots[i]);
    return nullptr;
}

const WarMachineUpgrade* WarMachineProfile::Slot(std::string_view name) const {
    // The non-const overload modifies nothing, and the pointer becomes const again on return.
    return const_cast<WarMachineProfile*>(this)->Slot(name);
}

WarMachineProfile WarMachineProfile::CreateDefault() {
    WarMachineProfile p;
    for (WarMachineUpgrade WarMachineProfile::*slot : kSlots) {
        // Reset to the struct's defaults first, so price is the one value that differs from them.
        p.*slot = WarMachineUpgrade{};
        (p.*slot).price = 1000;
    }
    return p;
}

}  // namespace cy
