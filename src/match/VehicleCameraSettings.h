#pragma once
// Camera offsets that suit one vehicle, set on its template: the arena camera and the menu
// showroom camera add them to their own settings.

#include "platform/core/Component.h"

namespace cy {

class VehicleCameraSettings : public Component {
public:
    /// How far the showroom camera moves back from its view position for this vehicle, metres.
    float showRoomDistanceOffset = 0.f;
    /// How far the showroom camera moves up for this vehicle, metres.
    float showRoomHeightOffset = 0.f;
    /// Added to the arena camera's follow distance, metres.
    float distanceOffset = 0.f;
    /// Added to the arena camera's follow height, metres.
    float heightOffset = 0.f;
};

}  // namespace cy
