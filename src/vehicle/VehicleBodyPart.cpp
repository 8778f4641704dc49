/*
 * Paints the body's car-paint materials with the colour from the current vehicle's record.
 * Enabling the component schedules a delayed check, and that check calls ColorBody for a player's
 * car or a car without a PlayerCarManager.
 */
#include "vehicle/VehicleBodyPart.h"

#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/PaintColor.h"
#include "vehicle/PlayerCarManager.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<VehicleBodyPart>("VehicleBodyPart").Field("meshRenderers", &VehicleBodyPart::meshRenderers);
    return true;
}();
}  // namespace

void VehicleBodyPart::OnEnable() {
    // The delayed call goes through a reference, not a bare this, because the body may be
    // destroyed before the delay ends.
    const Ref<VehicleBodyPart> self(this);
    Invoke(
        [self] {
            VehicleBodyPart* body = self.get();
            if (!body) return;
            // The variant is read when the delay is over, which gives the car's creator time to
            // call Init first.
            const PlayerCarManager* car = body->transform().root()->gameObject().GetComponent<PlayerCarManager>();
            if (!car || car->activeType == VariantType::Player) body->ColorBody();
        },
        kSelfPaintDelay);
}

bool VehicleBodyPart::ColorBody() {
    spdlog::info("ColorBody");
    if (MeshRenderer* own = GetComponent<MeshRenderer>()) meshRenderers.emplace_back(own);
    const PlayerListManager* lists = PlayerListManager::Instance();
    const GenericProfileAttribute* paint = lists ? lists->GetAttributeByKey("bodyPart") : nullptr;
    if (!paint) {
        spdlog::warn("VehicleBodyPart :: no vehicle record to paint {} from", transform().root()->gameObject().name);
        return false;
    }
    // Keeping the template paint is a valid choice, so it returns true.
    if (paint->aColor == kDefaultPaint || paint->aColor.empty()) return true;
    Color color;
    std::string error;
    // Parsed before the loop, so bad text leaves every material untouched.
    if (!ParsePaintColor(paint->aColor, color, &error)) {
        spdlog::error("VehicleBodyPart :: {} keeps its paint: {}", transform().root()->gameObject().name, error);
        return false;
    }
    for (const Ref<MeshRenderer>& r : meshRenderers) {
        MeshRenderer* renderer = r.get();
        if (!renderer) continue;
        // Materials with another shader keep their colour.
        for (const MaterialRef& m : renderer->materials())
            if (m && m->shader == kCarPaintShader) m->color = color;
    }
    return true;
}

}  // namespace cy
