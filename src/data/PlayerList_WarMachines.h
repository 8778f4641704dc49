#pragma once
// The catalogue of the war-machine family.

#include <string>
#include <vector>

#include "data/PlayerListBase.h"
#include "data/WarMachineProfile.h"

namespace cy {

/// A war machine in the catalogue with its default record.
struct PlayerWarMachine : PlayerBase {
    WarMachineProfile profile;
};

class PlayerList_WarMachines : public PlayerListBase {
public:
    std::vector<PlayerWarMachine> machines;  ///< scene data; the last entry is the placeholder

    PlayerList_WarMachines() { listType = GameModeType::WarMachine; }

    GenericProfileList ConvertToGeneric() override;
    /// Copies `profile`'s slots and ownership into its catalogue entry and returns the
    /// entry's record; null when no entry has that name.
    WarMachineProfile* ConvertFromGeneric(const GenericPlayerProfile& profile);
    /// The first entry called `n`; null (and "NADJE???") when none.
    PlayerWarMachine* GetListEntryByName(const std::string& n);
    /// A new slot copied from an attribute.
    static WarMachineUpgrade GetObjectFromValues(const GenericProfileAttribute& a);
};

}  // namespace cy
