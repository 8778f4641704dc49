#pragma once
// What the vehicle lists ask of the menu's showroom while it is loaded: the index of the
// vehicle on show. The showroom spawner implements this; the lists find it among the live
// components, so the player data never depends on menu code.

namespace cy {

class ShowroomSelection {
public:
    virtual ~ShowroomSelection() = default;
    /// Position of the vehicle on show in PlayerListManager::activeProfiles.
    virtual int ShowroomIndex() const = 0;
};

}  // namespace cy
