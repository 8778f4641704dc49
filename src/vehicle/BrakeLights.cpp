/*
 * Switches the emission of a car's tail-light materials from its brake inputs. Start finds the
 * vehicle and gathers the materials once, each LateUpdate applies the inputs to them, and
 * OnDisable puts them out.
 */
#include "vehicle/BrakeLights.h"

#include <algorithm>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/VehiclePhysics.h"

namespace cy {

namespace {

const bool registered = [] {
    using B = BrakeLights;
    ComponentType<B>("BrakeLights")
        .Field("lightObjects", &B::lightObjects)
        .Field("defaultLightMaterial", &B::defaultLightMaterial)
        .Field("vc", &B::vc);
    return true;
}();

constexpr std::string_view kInstanceSuffix = " (Instance)";

}  // namespace

void BrakeLights::Start() {
    // A vehicle already set by content is kept; the search through the parents is only the
    // fallback.
    if (!vc) vc = Ref<VehiclePhysics>(GetComponentInParent<VehiclePhysics>());
    GatherMaterials();
}

void BrakeLights::GatherMaterials() {
    cachedMaterials.clear();
    if (!defaultLightMaterial) return;
    // The match is on the whole name: a template called "Tail" picks up "Tail (Instance)" but not
    // "Tail" itself.
    const std::string wanted = defaultLightMaterial->name + std::string(kInstanceSuffix);
    for (const Ref<GameObject>& obj : lightObjects) {
        if (!obj) continue;
        MeshRenderer* renderer = obj->GetComponent<MeshRenderer>();
        if (!renderer) continue;
        for (const MaterialRef& m : renderer->materials())
            if (m && m->name == wanted) cachedMaterials.push_back(m.material);
    }
    // Renderers may share one copy. Sorting by pointer puts equal entries side by side, which
    // unique needs to drop them.
    std::sort(cachedMaterials.begin(), cachedMaterials.end());
    cachedMaterials.erase(std::unique(cachedMaterials.begin(), cachedMaterials.end()), cachedMaterials.end());
    std::erase_if(cachedMaterials, [](const std::shared_ptr<Material>& m) {
        return m->name.find("(Instance)") == std::string::npos;
    });
}

void BrakeLights::LateUpdate() {
    const VehiclePhysics* v = vc.get();
    // The comparison is strict, so an input of exactly 0.5 stays dark, as does a missing vehicle.
    SetLit(v && (v->brakeInput > kBrakeThreshold || v->handbrakeInput > kBrakeThreshold));
}

void BrakeLights::OnDisable() { SetLit(false); }

void BrakeLights::SetLit(bool on) {
    lit_ = on;
    for (const std::shared_ptr<Material>& m : cachedMaterials) {
        if (on) {
            m->EnableKeyword(kEmissionKeyword);
            m->SetColor(kEmissionColor, Color{1.f, 0.f, 0.f, 1.f});
        } else {
            // Only the keyword goes; the red stays stored and is set again at the next lighting.
            m->DisableKeyword(kEmissionKeyword);
        }
    }
}

}  // namespace cy
