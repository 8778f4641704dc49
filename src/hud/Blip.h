#pragma once
// One marker on the minimap: a small picture standing for a tracked object (the player, an
// opponent, a meteorite or its target spot). The minimap places it each frame; the blip
// itself only knows how to go away: grey, wait, shrink, gone.

#include <string>

#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class GameObject;
class Image;
class RectTransform;

class Blip : public Component {
public:
    /// Seconds the blip takes to turn grey, and then to shrink away (game time).
    static constexpr float kGreySeconds = 0.5f;
    static constexpr float kShrinkSeconds = 0.5f;
    /// Seconds between the end of the shrink and the object's removal.
    static constexpr float kRemoveDelay = 0.01f;

    Ref<GameObject> Target;         ///< the tracked object; none leaves the blip where it is
    std::string TargetTag;          ///< scene data only
    bool KeepInBounds = true;       ///< clamp the blip into the radar circle
    bool LockScale = false;         ///< keep the template's scale instead of the zoom level
    BlipType activeBlipType = BlipType::Player;
    Ref<Image> blipImage;           ///< the blip's picture
    Ref<GameObject> connectedObject;  ///< the tracked object again (set with Target)

    /// The blip's own rectangle (taken from its object when it wakes; added if missing).
    RectTransform* rectTransform() const { return rect_.get(); }
    /// Whether DestroyBlip has been called.
    bool isDying() const { return dying_; }

    /// Greys the blip over 0.5 s, waits `delay` game seconds, shrinks it to nothing over
    /// 0.5 s, then drops it from the minimap's list and destroys it. A second call is ignored.
    void DestroyBlip(float delay = 0.f);

    void Awake() override;

private:
    void Shrink(float delay);
    void Remove();

    Ref<RectTransform> rect_;
    bool dying_ = false;
};

}  // namespace cy
