/*
 * Shows one of a slot's alternative part models and tints it on request. Init collects the direct
 * children, and their order gives the indices that EnablePartByIndex takes, so it has to run
 * before a part is chosen.
 */
#include "vehicle/TuningPartParent.h"

#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/PaintColor.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<TuningPartParent>("TuningPartParent")
        .Field("tuningPartType", &TuningPartParent::tuningPartType)
        .Field("allPartObjects", &TuningPartParent::allPartObjects);
    return true;
}();
}  // namespace

void TuningPartParent::Init() { GetAllChildParts(); }

void TuningPartParent::GetAllChildParts() {
    allPartObjects.clear();
    for (Transform* child : transform().children()) allPartObjects.emplace_back(&child->gameObject());
}

bool TuningPartParent::EnablePartByIndex(int index, std::string_view color) {
    // Everything is hidden first, so at most one alternative is left active whichever one was
    // shown before.
    for (const Ref<GameObject>& part : allPartObjects)
        if (part) part->SetActive(false);
    if (allPartObjects.empty()) {
        spdlog::warn("TuningPartParent :: {} ({}) has no parts to show", gameObject().name, ToString(tuningPartType));
        return true;
    }
    if (index < 0 || index >= GetPartsCount()) {
        // Records written by the menu stay within the slot; anything else shows the stock part.
        spdlog::warn("TuningPartParent :: {} ({}) has no part {} of {}; showing part 0", gameObject().name,
                     ToString(tuningPartType), index, GetPartsCount());
        // With 4 parts, index 4 or -1 ends up here, which keeps the array access below within
        // range.
        index = 0;
    }
    GameObject* part = allPartObjects[static_cast<std::size_t>(index)].get();
    if (!part) return true;
    part->SetActive(true);

    if (color.empty() || color == kDefaultPaint) return true;
    // Looks on the part object itself, not on its children. A part without a renderer there is
    // shown untinted and still counts as success.
    MeshRenderer* renderer = part->GetComponent<MeshRenderer>();
    if (!renderer) return true;
    Color paint;
    std::string error;
    if (!ParsePaintColor(color, paint, &error)) {
        spdlog::error("TuningPartParent :: {} keeps its paint: {}", part->name, error);
        return false;
    }
    renderer->material().color = paint;
    return true;
}

GameObject* TuningPartParent::GetEnabledPart() const {
    // Tests activity through the whole hierarchy, so the result is null while a parent object is
    // inactive, even if a part is switched on.
    for (const Ref<GameObject>& part : allPartObjects)
        if (part && part->activeInHierarchy()) return part.get();
    return nullptr;
}

}  // namespace cy
