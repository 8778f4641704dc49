#pragma once
// The stored record of one war machine: its three upgrade slots. Saved as
// "<vehicle name>.json" in the profile's save folder.

#include <array>
#include <string>
#include <string_view>

#include "data/GameTypes.h"

namespace cy {

/// One upgrade slot of a war machine (same fields and defaults as a car's slot).
struct WarMachineUpgrade {
    GenericAttributeType type = GenericAttributeType::Upgrade;
    int maxIndex = 3;               ///< highest level
    int index = 0;                  ///< current level
    int price = 0;                  ///< cash
    float percValue = 0.f;          ///< percent gained per level
    std::string color = "Default";  ///< unused by war machines, kept for the shared layout

    bool operator==(const WarMachineUpgrade&) const = default;
};

struct WarMachineProfile {
    WarMachineUpgrade turretSpeed;
    WarMachineUpgrade bulletDamage;
    WarMachineUpgrade ammoRecoveryRate;

    /// Slot names in their fixed order; all three are upgrades.
    static constexpr std::array<std::string_view, 3> kSlotNames = {"turretSpeed", "bulletDamage",
                                                                   "ammoRecoveryRate"};

    /// The slot called `name`, or null.
    WarMachineUpgrade* Slot(std::string_view name);
    const WarMachineUpgrade* Slot(std::string_view name) const;

    /// The record used for a war machine without a saved file: three upgrades at price 1000,
    /// maxIndex 3, index 0, percValue 0.
    static WarMachineProfile CreateDefault();

    bool operator==(const WarMachineProfile&) const = default;
};

}  // namespace cy
