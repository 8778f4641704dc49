#pragma once
// Lets an arena run when it is opened on its own, without the main menu (the editor, a
// headless run, a test). Its object's first child carries a PlayerListManager of its own
// with the vehicle catalogues, and the fixture carries the other run-long managers an arena
// needs (profile owner, mode registry). Reached from the menu, the run's managers already
// exist: the fixture then switches its whole object off at creation, before any of the
// managers under it wake.

#include "platform/core/Component.h"

namespace cy {

class PlayerListManager;

class TestGameConfig : public Component {
public:
    /// Switches the fixture off when another PlayerListManager serves the run; otherwise
    /// makes its own lists carry the mode its registry holds, as the menu would have.
    void Awake() override;

    /// The PlayerListManager on the first child, or null.
    PlayerListManager* OwnPlayerList() const;

private:
    void SelectFixtureMode(PlayerListManager& lists);
};

}  // namespace cy
