/*
 * Makes a vehicle's four camera offsets known to the reflection system under fixed names while the
 * program's statics are initialised, so nothing has to call it.
 */
#include "match/VehicleCameraSettings.h"

#include "platform/core/Reflect.h"

namespace cy {
namespace {
const bool registered = [] {
    ComponentType<VehicleCameraSettings>("VehicleCameraSettings")
        .Field("showRoomDistanceOffset", &VehicleCameraSettings::showRoomDistanceOffset)
        .Field("showRoomHeightOffset", &VehicleCameraSettings::showRoomHeightOffset)
        .Field("distanceOffset", &VehicleCameraSettings::distanceOffset)
        .Field("heightOffset", &VehicleCameraSettings::heightOffset);
    return true;
}();
}  // namespace
}  // namespace cy
