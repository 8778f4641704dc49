#pragma once
// The stored record of one car: three upgrade slots, seven cosmetic part slots and six
// tuning values. Saved as "<vehicle name>.json" in the profile's save folder.

#include <array>
#include <string>
#include <string_view>

#include "data/GameTypes.h"

namespace cy {

/// One slot of a car record: an upgrade level or a fitted part with its paint.
struct CarUpgrade {
    GenericAttributeType type = GenericAttributeType::Upgrade;
    int maxIndex = 3;               ///< highest level
    int index = 0;                  ///< current level, or position of the fitted part
    int price = 0;                  ///< cash
    float percValue = 0.f;          ///< percent of the base value gained per level
    std::string color = "Default";  ///< "Default" (unpainted) or "r,g,b,a"

    bool operator==(const CarUpgrade&) const = default;
};

struct CarProfile {
    CarUpgrade speedForward;
    CarUpgrade driveForce;
    CarUpgrade health;
    CarUpgrade bumperFrontPart;
    CarUpgrade bumperRearPart;
    CarUpgrade spoilerPart;
    CarUpgrade roofPart;
    CarUpgrade hoodPart;
    CarUpgrade tirePart;
    CarUpgrade bodyPart;
    // Tuning values; -1 means not set: the vehicle physics keeps its own value.
    float tireFriction = -1.f;
    float driveBalance = -1.f;
    float tractionControlRatio = -1.f;
    float boostValue = -1.f;
    float steeringLimitRatio = -1.f;
    float steeringAssistRatio = -1.f;

    /// Slot names in their fixed order: the three upgrades, then the seven parts.
    static constexpr std::array<std::string_view, 10> kSlotNames = {
        "speedForward", "driveForce", "health",   "bumperFrontPart", "bumperRearPart",
        "spoilerPart",  "roofPart",   "hoodPart", "tirePart",        "bodyPart"};
    /// The kind a slot always has: Upgrade for the first three, Part for the rest.
    static GenericAttributeType SlotType(std::size_t slotIndex);

    /// The slot called `name`, or null.
    CarUpgrade* Slot(std::string_view name);
    const CarUpgrade* Slot(std::string_view name) const;

    /// The record used for a car without a saved file: upgrades at price 1000, parts at
    /// 750, every slot maxIndex 3, index 0, percValue 0, unpainted; tuning values unset.
    static CarProfile CreateDefault();

    bool operator==(const CarProfile&) const = default;
};

}  // namespace cy
