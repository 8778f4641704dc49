/*
 * Describes the neutral vehicle view and its attributes to the reflection registry and looks up
 * one attribute of a vehicle by name.
 */
#include "data/GenericPlayerProfile.h"

#include "platform/core/Reflect.h"

namespace cy {

namespace {
// Registered so tests, tools and debug dumps can print a vehicle's view like any record.
const bool registered = [] {
    RecordType<GenericProfileAttribute>("GenericProfileAttribute")
        .Field("aType", &GenericProfileAttribute::aType)
        .Field("aName", &GenericProfileAttribute::aName)
        .Field("aIndex", &GenericProfileAttribute::aIndex)
        .Field("aMaxIndex", &GenericProfileAttribute::aMaxIndex)
        .Field("aPrice", &GenericProfileAttribute::aPrice)
        .Field("aPerc", &GenericProfileAttribute::aPerc)
        .Field("aColor", &GenericProfileAttribute::aColor);
    // `values` holds the attribute record described just above, so both descriptions together
    // cover a whole vehicle.
    RecordType<GenericPlayerProfile>("GenericPlayerProfile")
        .Field("profileName", &GenericPlayerProfile::profileName)
        .Field("profileUnlockPrice", &GenericPlayerProfile::profileUnlockPrice)
        .Field("isUnlocked", &GenericPlayerProfile::isUnlocked)
        .Field("values", &GenericPlayerProfile::values);
    return true;
}();
}  // namespace

// The pointer leads into `values`, so writing through it changes this profile. Adding or removing
// attributes can leave it dangling; fetch it again afterwards.
GenericProfileAttribute* GenericPlayerProfile::Attribute(std::string_view name) {
    for (GenericProfileAttribute& a : values)
        if (a.aName == name) return &a;
    return nullptr;
}

}  // namespace cy
