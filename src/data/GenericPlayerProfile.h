#pragma once
// The family-neutral view of one vehicle through which the menu and the arena read and
// change it. Built from the catalogue and the record files; never saved as such.

#include <string>
#include <string_view>
#include <vector>

#include "data/GameTypes.h"

namespace cy {

/// One slot of a vehicle in the neutral view.
struct GenericProfileAttribute {
    GenericAttributeType aType = GenericAttributeType::Upgrade;
    std::string aName;               ///< slot name ("speedForward", "turretSpeed", ...)
    int aIndex = 0;                  ///< level, or position of the fitted part
    int aMaxIndex = 0;               ///< highest level
    int aPrice = 0;                  ///< cash
    float aPerc = 0.f;               ///< percent gained per level
    std::string aColor;              ///< paint: "Default" or "r,g,b,a"

    bool operator==(const GenericProfileAttribute&) const = default;
};

struct GenericPlayerProfile {
    std::string profileName;                 ///< the vehicle's name (catalogue prefabName)
    int profileUnlockPrice = 0;              ///< cash to unlock
    bool isUnlocked = false;                 ///< owned
    std::vector<GenericProfileAttribute> values;  ///< one per slot, in the family's slot order

    /// The first attribute called `name`, or null.
    GenericProfileAttribute* Attribute(std::string_view name);
};

}  // namespace cy
