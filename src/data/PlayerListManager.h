#pragma once
// Owner of the vehicle catalogues for the whole run: finds the list components under its
// object, keeps the active family's vehicles as neutral profiles (`activeProfiles`) and
// writes a changed vehicle back into its catalogue entry and record file. Also carries the
// chosen mode and vehicle from the menu into the arena.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DataManager.h"
#include "data/GameTypes.h"
#include "data/GenericPlayerProfile.h"
#include "data/PlayerListBase.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class PlayerList_Cars;
class PlayerList_WarMachines;

class PlayerListManager : public Component {
public:
    /// The live manager, or null when the scene was not reached through the main menu.
    static PlayerListManager* Instance();

    GameMode activeGameMode = GameMode::Derby;  ///< chosen in the menu, read in the arena
    int playerIndex = 0;                        ///< chosen vehicle, a position in activeProfiles
    ModeSettings activeModeSettings;            ///< the chosen mode's settings
    Ref<PlayerListBase> activeList;             ///< the list of the family last refreshed
    GenericProfileList activeProfiles;          ///< the active family's vehicles
    std::vector<Ref<PlayerListBase>> playersLists;  ///< the active list components found

    /// Rebuilds playersLists from the active direct children carrying a list component.
    void FetchActiveLists();
    /// The first list of `type`; null when none.
    PlayerListBase* GetListByType(GameModeType type) const;
    /// Makes `type`'s list active and rebuilds activeProfiles from it and the record files.
    void RefreshActiveProfileList(GameModeType type);

    /// activeProfiles[index]; null (logged) when out of range.
    std::shared_ptr<GenericPlayerProfile> GetGenericProfileByIndex(int index) const;
    /// The vehicle at playerIndex (used in the arena).
    std::shared_ptr<GenericPlayerProfile> GetGenericProfileByPlayerIndex() const;
    /// The vehicle on show in the menu's showroom when it is loaded, else at playerIndex.
    std::shared_ptr<GenericPlayerProfile> GetCurrentActiveProfileForCurrentVehicle() const;
    /// The attributes of activeProfiles[index] of kind `type`, in their order.
    std::vector<GenericProfileAttribute*> GetGenericAttributesByTypeAndIndex(GenericAttributeType type, int index) const;
    /// The first attribute of `gpp` called `nameKey`; with `gpp` null, of the current vehicle.
    GenericProfileAttribute* GetAttributeByKey(GenericPlayerProfile* gpp, const std::string& nameKey) const;
    GenericProfileAttribute* GetAttributeByKey(const std::string& nameKey) const;
    /// The first profile called `name`; null when none.
    std::shared_ptr<GenericPlayerProfile> GetProfileForVehicleByPrefabName(const std::string& name) const;

    /// Writes `gpp` into the active list's entry and its record file ("Saving profile <name>").
    /// Converts through activeList whatever family `type` names; Survival and above save
    /// nothing. True when the file was written.
    bool SaveData(const GenericPlayerProfile& gpp, GameModeType type);

    /// Saves a record under `name` in the profile's save folder.
    template <class T> bool WriteData(const T& record, const std::string& name) const {
        return DataManager::SaveData(record, PlayerListBase::ProfileBaseDir(), name);
    }
    /// Loads a record saved under `name`; none when there is none.
    template <class T> std::optional<T> ReadData(const std::string& name) const {
        return DataManager::LoadData<T>(PlayerListBase::ProfileBaseDir(), name);
    }

    /// activeList as a car list or a war-machine list; null when it is not one.
    PlayerList_Cars* ActiveCarList() const;
    PlayerList_WarMachines* ActiveWarMachineList() const;

    void Awake() override;
    void Start() override;

private:
    static inline Ref<PlayerListManager> instance_;
    int count = 0;  // list components found
};

}  // namespace cy
