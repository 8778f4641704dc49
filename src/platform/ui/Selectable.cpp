/*
 * Decides whether a widget may react, from its own flag, its active state and the canvas groups'
 * state.
 */
#include "platform/ui/Selectable.h"

#include "platform/core/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

namespace cy {

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && GroupStateOf(gameObject()).interactable;
}

bool Selectable::CanBeTapped() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    const GroupState groups = GroupStateOf(gameObject());
    return groups.interactable && groups.blocksRaycasts;
}

RectTransform* Selectable::rectTransform() const { return GetComponent<RectTransform>(); }

// Adds a rectangle only where none exists, so one already set up keeps its anchors and size.
void Selectable::Awake() {
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

}  // namespace cy
