#pragma once
// The tail lights glow red while the vehicle brakes (brake or handbrake input above 0.5) and
// are dark otherwise. Only the car's own copies of the tail-light material are lit (the
// copies named "<template material> (Instance)" on the light objects' renderers), so other
// cars sharing the material stay dark.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/render/Material.h"

namespace cy {

class GameObject;
class VehiclePhysics;

class BrakeLights : public Component {
public:
    /// Brake or handbrake input above which the lights are on (0..1).
    static constexpr float kBrakeThreshold = 0.5f;
    static constexpr const char* kEmissionKeyword = "_EMISSION";
    static constexpr const char* kEmissionColor = "_EmissionColor";

    /// Objects carrying the tail-light meshes (template data).
    std::vector<Ref<GameObject>> lightObjects;
    /// The tail-light material of the template.
    MaterialRef defaultLightMaterial;
    /// The car's own copies that are lit.
    std::vector<std::shared_ptr<Material>> cachedMaterials;
    Ref<VehiclePhysics> vc;

    /// Whether the lights are on now.
    bool lit() const { return lit_; }

    void Start() override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    void GatherMaterials();
    void SetLit(bool on);

    bool lit_ = false;
};

}  // namespace cy
