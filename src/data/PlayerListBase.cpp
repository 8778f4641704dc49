/*
 * Holds the helpers the vehicle lists share: attribute lookup by name and the choice of save
 * folder.
 */
#include "data/PlayerListBase.h"

#include "data/ProfileManager.h"

namespace cy {

GenericProfileAttribute* PlayerListBase::GetGenericAttributeByName(std::vector<GenericProfileAttribute>& values,
                                                                   const std::string& n) {
    for (GenericProfileAttribute& a : values)
        if (a.aName == n) return &a;
    return nullptr;
}

// Serves callers that only read, such as ConvertFromGeneric in both lists, which receive the
// profile as const.
const GenericProfileAttribute* PlayerListBase::GetGenericAttributeByName(
    const std::vector<GenericProfileAttribute>& values, const std::string& n) {
    for (const GenericProfileAttribute& a : values)
        if (a.aName == n) return &a;
    return nullptr;
}

std::string PlayerListBase::ProfileBaseDir() {
    // Asked anew on each call, so a changed profileBasePath takes effect at the next load or save.
    if (ProfileManager* pm = ProfileManager::Instance()) return pm->profileBasePath;
    return "P1";
}

}  // namespace cy
