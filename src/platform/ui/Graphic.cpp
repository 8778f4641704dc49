/*
 * Adds a RectTransform on waking if the object lacks one, and clamps the owner's alpha to 0..1 as
 * it is stored.
 */
#include "platform/ui/Graphic.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace cy {

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

void Graphic::SetOwnerAlpha(float alpha) { ownerAlpha_ = std::clamp(alpha, 0.f, 1.f); }

void Graphic::Awake() {
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

}  // namespace cy
