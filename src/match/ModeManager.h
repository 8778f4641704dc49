#pragma once
// The mode registry: lives from the first main-menu visit to the end of the run and carries
// the chosen mode (and the vehicle family it is played with) from the menu into the arena.
// A second copy, made when the menu scene loads again, removes itself at creation.

#include <vector>

#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class ModeManager : public Component {
public:
    /// Key of the settings store under which the last chosen mode is kept (int).
    static constexpr const char* kLastUsedGameModeKey = "lastUsedGameMode";

    /// The registry of this run, or null before the main menu was first loaded.
    static ModeManager* Instance();

    GameMode activeGameMode = GameMode::Derby;
    GameModeType activePlayerType = GameModeType::Car;
    /// One record per mode (scene data).
    std::vector<ModeSettings> modeSettings;

    /// Makes `gameMode` active (when it has a record), remembers it on the device and shows
    /// the new mode's vehicle in the showroom.
    void SetActiveModeIndex(GameMode gameMode);
    /// Rebuilds the vehicle list of the active family.
    void RefreshActivePlayerList();
    GameMode ActiveMode() const { return activeGameMode; }
    GameModeType ActiveModePlayerType() const { return activePlayerType; }

    void Awake() override;
    void Update() override;

private:
    static inline Ref<ModeManager> instance_;
};

}  // namespace cy
