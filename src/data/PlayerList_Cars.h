#pragma once
// The catalogue of a car-like family (Car, BigCar, Meteorite).

#include <string>
#include <vector>

#include "data/CarProfile.h"
#include "data/PlayerListBase.h"

namespace cy {

/// A car in the catalogue with its default record (replaced by the saved one when loaded).
struct PlayerCar : PlayerBase {
    CarProfile profile;
};

class PlayerList_Cars : public PlayerListBase {
public:
    std::vector<PlayerCar> cars;  ///< scene data; the last entry is the placeholder

    GenericProfileList ConvertToGeneric() override;
    /// Copies `profile`'s slots and ownership into its catalogue entry and returns the
    /// entry's record (tuning values unchanged); null when no entry has that name.
    CarProfile* ConvertFromGeneric(const GenericPlayerProfile& profile);
    /// The first entry called `n`; null (and "NADJE???") when none.
    PlayerCar* GetListEntryByName(const std::string& n);
    /// A new slot copied from an attribute.
    static CarUpgrade GetObjectFromValues(const GenericProfileAttribute& a);
};

}  // namespace cy
