/*
 * Ties the slot names of a car record to its members through one table of member pointers.
 * Registration, lookup by name and the default record all walk that table, so they share one slot
 * order.
 */
#include "data/CarProfile.h"

#include "platform/core/Reflect.h"

namespace cy {

namespace {

// Must list the members in the order of kSlotNames; the assertion below compares only the lengths,
// so a swapped pair would compile and bind names to the wrong slots.
constexpr CarUpgrade CarProfile::*kSlots[] = {
    &CarProfile::speedForward, &CarProfile::driveForce, &CarProfile::health,   &CarProfile::bumperFrontPart,
    &CarProfile::bumperRearPart, &CarProfile::spoilerPart, &CarProfile::roofPart, &CarProfile::hoodPart,
    &CarProfile::tirePart,     &CarProfile::bodyPart};
static_assert(std::size(kSlots) == CarProfile::kSlotNames.size());

const bool registered = [] {
    RecordType<CarUpgrade>("CarUpgrade")
        .Field("type", &CarUpgrade::type)
        .Field("maxIndex", &CarUpgrade::maxIndex)
        .Field("index", &CarUpgrade::index)
        .Field("price", &CarUpgrade::price)
        .Field("percValue", &CarUpgrade::percValue)
        .Field("color", &CarUpgrade::color);
    RecordType<CarProfile> car("CarProfile");
    for (std::size_t i = 0; i < std::size(kSlots); ++i) car.Field(std::string(CarProfile::kSlotNames[i]), kSlots[i]);
    car.Field("tireFriction", &CarProfile::tireFriction)
        .Field("driveBalance", &CarProfile::driveBalance)
        .Field("tractionControlRatio", &CarProfile::tractionControlRatio)
        .Field("boostValue", &CarProfile::boostValue)
        .Field("steeringLimitRatio", &CarProfile::steeringLimitRatio)
        .Field("steeringAssistRatio", &CarProfile::steeringAssistRatio);
    return true;
}();

}  // namespace

GenericAttributeType CarProfile::SlotType(std::size_t slotIndex) {
    // Relies on the three upgrades coming first: index 2 (health) is an Upgrade, index 3
    // (bumperFrontPart) a Part.
    return slotIndex < 3 ? GenericAttributeType::Upgrade : GenericAttributeType::Part;
}

CarUpgrade* CarProfile::Slot(std::string_view name) {
    for (std::size_t i = 0; i < kSlotNames.size(); ++i)
        if (kSlotNames[i] == name) return &(this->*kSlots[i]);
    return nullptr;
}

// Casting const away is harmless here because the other overload only searches and changes
// nothing.
const CarUpgrade* CarProfile::Slot(std::string_view name) const { return const_cast<CarProfile*>(this)->Slot(name); }

CarProfile CarProfile::CreateDefault() {
    CarProfile p;
    for (std::size_t i = 0; i < std::size(kSlots); ++i) {
        CarUpgrade& slot = p.*kSlots[i];
        slot = CarUpgrade{};
        slot.type = SlotType(i);
        // The price follows from the type set just above, so the type has to be assigned first.
        slot.price = slot.type == GenericAttributeType::Upgrade ? 1000 : 750;
    }
    return p;
}

}  // namespace cy
