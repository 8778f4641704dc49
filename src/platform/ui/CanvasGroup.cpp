/*
 * Combines the canvas groups above an object in two ways: GroupStateOf climbs from the object to
 * the root, while Apply adds one group to a state passed down. Both skip disabled groups, clamp
 * and multiply alpha, and AND the flags, so a change to one must be made in the other.
 */
#include "platform/ui/CanvasGroup.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"

namespace cy {

GroupState GroupStateOf(const GameObject& object) {
    GroupState state;
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        const CanvasGroup* g = t->gameObject().GetComponent<CanvasGroup>();
        if (!g || !g->enabled()) continue;
        state.alpha *= std::clamp(g->alpha, 0.f, 1.f);
        state.interactable = state.interactable && g->interactable;
        state.blocksRaycasts = state.blocksRaycasts && g->blocksRaycasts;
        // The break comes after this group's own values are folded in: alpha 0.5 here under a
        // parent group of 0.2 gives 0.5, not 0.1.
        if (g->ignoreParentGroups) break;
    }
    return state;
}

GroupState Apply(const GroupState& above, const CanvasGroup& group) {
    if (!group.enabled()) return above;
    const GroupState base = group.ignoreParentGroups ? GroupState{} : above;
    return {base.alpha * std::clamp(group.alpha, 0.f, 1.f), base.interactable && group.interactable,
            base.blocksRaycasts && group.blocksRaycasts};
}

float CanvasGroup::EffectiveAlpha() const { return GroupStateOf(gameObject()).alpha; }

namespace {
const bool registered = [] {
    ComponentType<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    return true;
}();
}  // namespace

}  // namespace cy
