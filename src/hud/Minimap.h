#pragma once
// The match's radar in a screen corner. It is centred on the player's vehicle and turns with
// it: the vehicle's heading always points up and its right side to the right. Every tracked
// object is a Blip under the minimap's object, placed each frame (after all frame updates)
// at the object's offset from the player times the zoom, held inside a radius of 100 map
// units. Blips grow in when registered and grey and shrink out when their object dies
// (Blip::DestroyBlip). The whole map fades with the match: hidden until the countdown, out
// while paused, in the tuning view and at the match end.

#include <vector>

#include <glm/glm.hpp>

#include "data/GameTypes.h"
#include "platform/core/Component.h"
#include "platform/core/Instance.h"

namespace cy {

class Blip;
class CanvasGroup;
class GameObject;

class Minimap : public Component {
public:
    static Minimap* Instance() { return FindInstance<Minimap>(); }

    /// Radius of the radar, map units: blips further out are held on the rim.
    static constexpr float kRadius = 100.f;
    /// Seconds after the first run until the extra `useTarget` blip appears (game time).
    static constexpr float kExtraBlipDelay = 1.f;

    /// One tracked object. `blip` is empty when the minimap has no blip template (the object
    /// is still listed, so callers can find it).
    struct BlipEntry {
        Ref<GameObject> target;
        BlipType type = BlipType::Player;
        Ref<Blip> blip;
    };

    Ref<GameObject> Target;          ///< the object the map is centred on (the player's vehicle)
    float ZoomLevel = 10.f;          ///< map units per metre; also the blips' scale
    Ref<GameObject> BlipPrefab;      ///< template of a blip (a Blip and an Image)
    bool useTarget = false;          ///< an extra blip for `target` 1 s after the first run
    Ref<GameObject> target;          ///< the object of that extra blip
    glm::vec2 xRotation{1.f, 0.f};   ///< map offset of one metre along world x
    glm::vec2 yRotation{0.f, 1.f};   ///< map offset of one metre along world z
    /// Registered blips, in registration order. Callers find an object's blips by `target`.
    std::vector<BlipEntry> blips;
    Ref<CanvasGroup> minimapCG;      ///< the map's canvas group (alpha 0..1)

    /// Hidden until the countdown fades it in; schedules the `useTarget` blip.
    void Start() override;
    /// Turns the map with the player and places every blip.
    void LateUpdate() override;

    /// Fades the map to `fadeTo` (0..1) over `duration` real seconds (runs during the pause too).
    void FadeTo(float fadeTo, float duration = 1.f);
    /// Tracks `g` with a new blip of the given kind, growing in from nothing.
    void RegisterNewMiniMapBlip(GameObject* g, BlipType blipType);
    /// World position -> map position (map units from the centre; height ignored). (0, 0)
    /// while there is no `Target`.
    glm::vec2 TransformPosition(glm::vec3 position) const;
    /// Keeps a map position inside the radar: unchanged within the radius, pulled towards the
    /// rim outside it.
    static glm::vec2 MoveInside(glm::vec2 point);

private:
    /// Every blip this map made, so blips keep their place while shrinking out of the list.
    struct OwnedBlip {
        Ref<Blip> blip;
        bool listed = true;  ///< false for the extra `useTarget` blip, which is never in `blips`
    };
    Blip* MakeBlip(GameObject& tracked);
    void PlaceBlip(Blip& blip) const;
    /// A listed blip whose entry someone dropped from `blips` shrinks away instead of
    /// staying on the map for ever.
    void RetireUnlisted();

    std::vector<OwnedBlip> owned_;
    bool warnedNoPrefab_ = false;
};

}  // namespace cy
