#pragma once
// Fades and locks a whole branch of widgets at once: its alpha multiplies into every widget
// below it (and with the groups above it), `interactable` false makes the buttons below
// ignore taps while still catching them, `blocksRaycasts` false lets taps fall through to
// whatever lies underneath. A switched-off CanvasGroup component has no effect.

#include "platform/core/Component.h"

namespace cy {

class GameObject;

class CanvasGroup final : public Component {
public:
    /// Opacity of the branch, 0..1 (values outside are clamped where used).
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
    /// Stops the groups above from having any say over this branch.
    bool ignoreParentGroups = false;

    /// This group's alpha times those of the groups above it.
    float EffectiveAlpha() const;
};

/// What the canvas groups from `object` up to the root allow.
struct GroupState {
    float alpha = 1.f;            ///< product of the group alphas, 0..1
    bool interactable = true;
    bool blocksRaycasts = true;
};

GroupState GroupStateOf(const GameObject& object);

/// Folds one group into the state inherited from above (the walk goes root first).
GroupState Apply(const GroupState& above, const CanvasGroup& group);

}  // namespace cy
