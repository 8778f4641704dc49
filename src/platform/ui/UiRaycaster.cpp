/*
 * Finds the graphic under a screen point by reading a fresh walk backwards, then climbs from it to
 * the widget that handles the tap. The pointer functions only forward to the engine's UiSystem and
 * do nothing without one.
 */
#include "platform/ui/UiRaycaster.h"

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiSystem.h"

namespace cy {

namespace {

bool Holds(const UiVisit& v, glm::vec2 p) {
    glm::vec2 d = p - v.centre;
    // Turns the offset back into the box's own axes. For a 100 by 20 box rotated 90 degrees, a
    // point 40 above the centre becomes (40, 0), within 50 and 10, so it is a hit.
    if (v.rotation != 0.f) {
        const float a = glm::radians(-v.rotation);
        const float c = std::cos(a), s = std::sin(a);
        d = {d.x * c - d.y * s, d.x * s + d.y * c};
    }
    return std::abs(d.x) <= v.size.x * 0.5f && std::abs(d.y) <= v.size.y * 0.5f;
}

Selectable* HandlerFor(const Graphic& g) {
    // A disabled Selectable is passed over and the climb goes on to the parents.
    for (const Transform* t = &g.transform(); t; t = t->parent())
        for (const auto& owned : t->gameObject().components())
            if (auto* s = dynamic_cast<Selectable*>(owned.get()); s && s->enabled()) return s;
    return nullptr;
}

}  // namespace

UiHit UiRaycast(glm::vec2 screenPoint) {
    UiSystem* ui = UiSystem::Find();
    if (!ui) return {};
    const std::vector<UiVisit>& visits = ui->Walk();
    for (auto it = visits.rbegin(); it != visits.rend(); ++it) {
        if (!it->graphic->raycastTarget || !it->groups.blocksRaycasts || !Holds(*it, screenPoint)) continue;
        // The first match ends the search even when HandlerFor finds nothing.
        return {HandlerFor(*it->graphic), it->graphic};
    }
    return {};
}

Selectable* UiHitTest(glm::vec2 screenPoint) { return UiRaycast(screenPoint).selectable; }

Selectable* UiTap(glm::vec2 screenPoint) {
    Selectable* s = UiHitTest(screenPoint);
    if (s) s->OnPointerTap(screenPoint);
    return s;
}

Selectable* UiPointerDown(PointerId pointer, glm::vec2 screenPoint) {
    UiSystem* ui = UiSystem::Find();
    return ui ? ui->PointerDown(pointer, screenPoint) : nullptr;
}

void UiPointerMove(PointerId pointer, glm::vec2 screenPoint) {
    if (UiSystem* ui = UiSystem::Find()) ui->PointerMove(pointer, screenPoint);
}

Selectable* UiPointerUp(PointerId pointer, glm::vec2 screenPoint) {
    UiSystem* ui = UiSystem::Find();
    return ui ? ui->PointerUp(pointer, screenPoint) : nullptr;
}

void UiPointerCancelAll() {
    if (UiSystem* ui = UiSystem::Find()) ui->CancelPointers();
}

}  // namespace cy
