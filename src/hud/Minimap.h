#pragma once
// The match's radar in a screen corner. This is the part the match flow and the mode
// managers use: fading the whole map and registering the objects it tracks. Placing and
// styling the blips each frame comes with the HUD work.

#include <vector>

#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Instance.h"

namespace cy {

class CanvasGroup;
class GameObject;

class Minimap : public Component {
public:
    static Minimap* Instance() { return FindInstance<Minimap>(); }

    /// One tracked object.
    struct BlipEntry {
        Ref<GameObject> target;
        BlipType type = BlipType::Player;
    };

    /// The map's canvas group (alpha 0..1).
    Ref<CanvasGroup> minimapCG;
    /// Registered blips, in registration order.
    std::vector<BlipEntry> blips;

    /// Hidden until the countdown fades it in.
    void Start() override;
    /// Fades the map to `fadeTo` (0..1) over `duration` real seconds (runs during the pause too).
    void FadeTo(float fadeTo, float duration = 1.f);
    /// Tracks `g` with a blip of the given kind.
    void RegisterNewMiniMapBlip(GameObject* g, BlipType blipType);
};

}  // namespace cy
