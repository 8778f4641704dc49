#pragma once
// The vehicle camera rig keeps the field of view it wants (its own zoom, the boost's
// widening); this hands it to the camera the rig moves before each picture, the way the rig
// drives that camera's position and turn.

#include <vector>

#include "platform/core/Object.h"

namespace cy {

class Engine;
class VehicleCameraRig;

class CameraRigSync {
public:
    /// Copies each active rig's field of view onto its camera.
    void Apply(Engine& engine);

private:
    std::vector<Ref<VehicleCameraRig>> rigs_;
    long scanFrame_ = -1000;
};

}  // namespace cy
