/*
 * Enabled lights join the render system's live list and leave it when disabled, and the light's
 * fields are registered for reflection during static initialisation.
 */
#include "platform/render/Light.h"

#include "platform/core/Engine.h"
#include "platform/core/Reflect.h"
#include "platform/render/RenderSystem.h"

namespace cy {

void Light::OnEnable() {
    if (Engine* e = Engine::Current()) e->GetOrCreateSystem<RenderSystem>().lights().Add(this);
}

void Light::OnDisable() {
    // Looks the render system up without creating it: if there is none, there is no list to leave.
    if (Engine* e = Engine::Current())
        if (RenderSystem* s = e->GetSystem<RenderSystem>()) s->lights().Remove(this);
}

namespace {
const bool registered = [] {
    RegisterEnum<LightType>({{"Directional", LightType::Directional}, {"Point", LightType::Point}, {"Spot", LightType::Spot}});
    ComponentType<Light>("Light")
        .Field("lightType", &Light::lightType)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("spotAngle", &Light::spotAngle)
        .Field("shadows", &Light::shadows);
    return true;
}();
}  // namespace

}  // namespace cy
