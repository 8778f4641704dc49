#include "platform/frontend/CameraRigSync.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/vehicle/VehicleCameraRig.h"

namespace cy {

void CameraRigSync::Apply(Engine& engine) {
    // Rigs are looked up now and then: walking every component each frame costs more than
    // the copy itself.
    if (engine.frameCount() - scanFrame_ >= 30 || engine.frameCount() < scanFrame_) {
        scanFrame_ = engine.frameCount();
        rigs_.clear();
        engine.ForEachComponent([this](Component* c) {
            if (auto* rig = dynamic_cast<VehicleCameraRig*>(c)) rigs_.emplace_back(rig);
            return true;
        });
    }
    for (const Ref<VehicleCameraRig>& ref : rigs_) {
        VehicleCameraRig* rig = ref.get();
        if (!rig || !rig->isActiveAndEnabled()) continue;
        Transform* moved = rig->cameraTransform ? rig->cameraTransform.get() : &rig->transform();
        if (Camera* cam = moved->gameObject().GetComponent<Camera>()) cam->fieldOfView = rig->fieldOfView;
    }
}

}  // namespace cy
