#pragma once
// A vehicle catalogue of one family (cars, big cars, war machines): a component on a child
// of the vehicle lists manager whose entries are scene data. The last entry of every list
// is a placeholder that the showroom shows as a suggestion panel and opponents never use.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "data/DataManager.h"
#include "data/GameTypes.h"
#include "data/GenericPlayerProfile.h"
#include "platform/core/Component.h"

namespace cy {

/// Fields every catalogue entry has.
struct PlayerBase {
    std::string prefabName;  ///< names the vehicle's template and its record file
    bool isUnlocked = false;  ///< owned from the start
    int price = 0;            ///< cash to unlock
    GameModeType playerType = GameModeType::Car;
};

/// Profiles are shared so a view that holds one keeps a valid object after a refresh.
using GenericProfileList = std::vector<std::shared_ptr<GenericPlayerProfile>>;

class PlayerListBase : public Component {
public:
    GameModeType listType = GameModeType::Car;  ///< the family this list serves

    virtual void Init() {}
    /// One new neutral profile per entry, in catalogue order; loads each entry's record file.
    virtual GenericProfileList ConvertToGeneric() { return {}; }

    /// The first attribute in `values` called `n`, or null.
    static GenericProfileAttribute* GetGenericAttributeByName(std::vector<GenericProfileAttribute>& values,
                                                              const std::string& n);
    static const GenericProfileAttribute* GetGenericAttributeByName(const std::vector<GenericProfileAttribute>& values,
                                                                    const std::string& n);
    /// Save folder of the vehicle record files: the profile owner's, or "P1" without one.
    static std::string ProfileBaseDir();

protected:
    /// Reads the entry's record file into `entry.profile`; true when a file was there (the
    /// vehicle is owned). A file that is not a valid record is set aside by the store and
    /// the entry's record saved in its place, so a bought vehicle stays bought.
    template <class Entry> static bool LoadEntryRecord(Entry& entry, const std::string& baseDir) {
        using Record = decltype(entry.profile);
        if (!DataManager::FileExists(baseDir, entry.prefabName)) return false;
        DataManager::LoadStatus status = DataManager::LoadStatus::Missing;
        std::optional<Record> loaded = DataManager::LoadData<Record>(baseDir, entry.prefabName, &status);
        switch (status) {
            case DataManager::LoadStatus::Loaded: entry.profile = std::move(*loaded); return true;
            case DataManager::LoadStatus::Corrupt:
                spdlog::error("PlayerList :: record of '{}' could not be read; keeping it owned with its default record",
                              entry.prefabName);
                DataManager::SaveData(entry.profile, baseDir, entry.prefabName);
                return true;
            case DataManager::LoadStatus::Missing: return false;
        }
        return false;
    }
};

}  // namespace cy
