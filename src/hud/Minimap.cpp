/*
 * Draws tracked objects as blips on a map that is centred on the player's object and turns with
 * it. Registration creates a blip under the map, records it in both `blips` and `owned_`, then
 * styles it and lets it grow from nothing. Each LateUpdate drops vanished blips, retires those
 * whose entry has left `blips`, refreshes the centre and the two rotation vectors, and only then
 * places the rest. The map's visibility is separate, driven by FadeTo through its CanvasGroup.
 */
#include "hud/Minimap.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "hud/Blip.h"
#include "match/GameManager.h"
#include "match/GlobalReferences.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/tween/TweenManager.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiTweens.h"

namespace cy {

namespace {
const bool registered = [] {
    // `blips` is match state, rebuilt by the registrations; it is not scene data.
    ComponentType<Minimap>("Minimap")
        .Field("Target", &Minimap::Target)
        .Field("ZoomLevel", &Minimap::ZoomLevel)
        .Field("BlipPrefab", &Minimap::BlipPrefab)
        .Field("useTarget", &Minimap::useTarget)
        .Field("target", &Minimap::target)
        .Field("xRotation", &Minimap::xRotation)
        .Field("yRotation", &Minimap::yRotation)
        .Field("minimapCG", &Minimap::minimapCG);
    return true;
}();

/// How a registered blip of each kind looks and grows in.
struct BlipStyle {
    bool styled = false;         ///< unknown kinds keep the template's look and stay 0 x 0
    Color color;
    const std::string* sprite = nullptr;  ///< null: the template's picture
    glm::vec2 size{0.f};         ///< map units
    float growSeconds = 0.f;     ///< game time
};

// The sprite pointers lead into GlobalReferences and are meant for immediate use, as in
// RegisterNewMiniMapBlip. Without that object the sprite stays null and the template's picture is
// kept.
BlipStyle StyleOf(BlipType type) {
    const GlobalReferences* refs = GlobalReferences::Instance();
    switch (type) {
        case BlipType::Player: return {true, Color::Blue(), nullptr, {15.f, 15.f}, 0.5f};
        case BlipType::Enemy: return {true, Color::Red(), nullptr, {15.f, 15.f}, 0.5f};
        case BlipType::Meteorite:
            return {true, Color::White(), refs ? &refs->meteorSprite : nullptr, {20.f, 20.f}, 0.2f};
        case BlipType::MeteoriteTarget:
            return {true, Color::Red(), refs ? &refs->meteorTargetSprite : nullptr, {15.f, 15.f}, 0.2f};
    }
    return {};
}

// Shortens a vector without turning it: (30, 40) with a maximum of 25 is scaled by 25 / 50 to (15,
// 20). A zero vector is not longer than a non-negative maximum, so it skips the division.
glm::vec2 ClampLength(glm::vec2 v, float maxLength) {
    const float len = glm::length(v);
    return len > maxLength ? v * (maxLength / len) : v;
}
}  // namespace

void Minimap::Start() {
    // The map starts invisible and stays so until FadeTo raises the alpha.
    if (CanvasGroup* g = minimapCG.get()) g->alpha = 0.f;
    if (!useTarget) return;
    Invoke(
        [this] {
            GameObject* tracked = target.get();
            if (!tracked) {
                spdlog::warn("Minimap :: useTarget is set but the target is gone");
                return;
            }
            // MakeBlip has just appended this blip, so back() is its record. It has no entry in
            // `blips`; without clearing the flag, RetireUnlisted would remove it on the next
            // LateUpdate. It gets no style and keeps the template's look.
            if (MakeBlip(*tracked)) owned_.back().listed = false;
        },
        kExtraBlipDelay);
}

void Minimap::FadeTo(float fadeTo, float duration) {
    CanvasGroup* g = minimapCG.get();
    if (!g) return;
    TweenManager* tm = TweenManager::Get();
    // Without a tween manager the alpha jumps straight to its final value, so the map still ends
    // up in the requested state.
    if (!tm) {
        g->alpha = fadeTo;
        return;
    }
    tm->Kill(g);  // the latest fade wins (pause straight after the countdown's fade-in)
    tm->To<float>([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, fadeTo, duration)
        .SetTarget(g)
        .SetUpdate(true);
}

// --- blips --------------------------------------------------------------------------------------

Blip* Minimap::MakeBlip(GameObject& tracked) {
    GameObject* proto = BlipPrefab.get();
    if (!proto) {
        // Warns once only, since every later registration would run into the same missing
        // template.
        if (!warnedNoPrefab_) {
            spdlog::warn("Minimap :: no BlipPrefab; objects are tracked without blips");
            warnedNoPrefab_ = true;
        }
        return nullptr;
    }
    // Under the map in the map's own units: the template's local place and scale stand.
    GameObject* copy = Instantiate(*proto, &transform());
    if (!copy) return nullptr;
    Blip* blip = copy->GetComponent<Blip>();
    if (!blip) {
        spdlog::error("Minimap :: BlipPrefab '{}' has no Blip", proto->name);
        // A copy without a Blip could be neither placed nor retired, so it is removed at once.
        Destroy(copy);
        return nullptr;
    }
    blip->Target = Ref<GameObject>(&tracked);
    blip->connectedObject = Ref<GameObject>(&tracked);
    owned_.push_back({Ref<Blip>(blip), true});
    return blip;
}

void Minimap::RegisterNewMiniMapBlip(GameObject* g, BlipType blipType) {
    if (!g) {
        spdlog::warn("Minimap :: blip for no object");
        return;
    }
    Blip* blip = MakeBlip(*g);
    // The entry is added even when no blip could be made, so the object stays listed. Nothing
    // checks for duplicates: registering an object twice gives it two entries and two blips.
    blips.push_back({Ref<GameObject>(g), blipType, Ref<Blip>(blip)});
    if (!blip) return;
    blip->activeBlipType = blipType;
    RectTransform* rect = blip->rectTransform();
    // Set to zero before the style is looked up: known kinds grow from here, and an unknown kind
    // returns below still at 0 x 0.
    if (rect) rect->SetSizeWithCurrentAnchors(glm::vec2(0.f));
    const BlipStyle style = StyleOf(blipType);
    if (!style.styled) return;
    if (Image* image = blip->blipImage.get()) {
        image->color = style.color;
        if (style.sprite) image->sprite = *style.sprite;
    }
    if (rect) DOSizeDelta(*rect, style.size, style.growSeconds);
}

// --- placing ------------------------------------------------------------------------------------

glm::vec2 Minimap::TransformPosition(glm::vec3 position) const {
    const GameObject* centre = Target.get();
    if (!centre) return glm::vec2(0.f);
    const glm::vec3 d = position - centre->transform().position();
    return (d.x * xRotation + d.z * yRotation) * ZoomLevel;
}

glm::vec2 Minimap::MoveInside(glm::vec2 point) {
    // Pulls the point in along each axis separately: exact on the circle when both
    // components share a sign, a little outside it when they do not.
    const glm::vec2 c = ClampLength(point, kRadius);
    // For a radius of 50, say, (60, 80) gives c = (30, 40), v = (60, 80), w = (30, 40) and so (30,
    // 40). With mixed signs, (60, -80) gives v = (60, -40), w of about (41.6, -27.7) and a result
    // of (41.6, -40), whose length is about 57.7. A point already inside comes back unchanged.
    const glm::vec2 v = glm::max(point, c);
    const glm::vec2 w = ClampLength(v, kRadius);
    return glm::min(v, w);
}

void Minimap::PlaceBlip(Blip& blip) const {
    const GameObject* tracked = blip.Target.get();
    // A blip whose object is gone keeps its last place; removing it is not decided here.
    if (!tracked) return;
    glm::vec2 p = TransformPosition(tracked->transform().position());
    if (blip.KeepInBounds) p = MoveInside(p);
    // Unless its scale is locked, a blip grows and shrinks with the zoom, on top of the size its
    // style gave it.
    if (!blip.LockScale) blip.transform().SetLocalScale(glm::vec3(ZoomLevel, ZoomLevel, 1.f));
    if (RectTransform* rect = blip.rectTransform()) rect->anchoredPosition = p;
}

// Taking an entry out of `blips` is enough to remove its blip: the next LateUpdate finds it here.
// Blips already dying are skipped, so DestroyBlip is not called on them again.
void Minimap::RetireUnlisted() {
    for (const OwnedBlip& o : owned_) {
        Blip* b = o.blip.get();
        if (!b || !o.listed || b->isDying()) continue;
        const bool listed =
            std::any_of(blips.begin(), blips.end(), [b](const BlipEntry& e) { return e.blip.get() == b; });
        if (!listed) b->DestroyBlip(0.f);
    }
}

void Minimap::LateUpdate() {
    std::erase_if(owned_, [](const OwnedBlip& o) { return !o.blip; });
    RetireUnlisted();

    // The player's object replaces Target every frame it exists, so a Target set elsewhere lasts
    // only while there is none. When the player's object goes, the previous Target is kept.
    if (GameManager* gm = GameManager::Instance())
        if (gm->playerObject) Target = gm->playerObject;
    const GameObject* centre = Target.get();
    if (!centre) return;  // nothing to centre on: every blip stays where it is
    const Transform& t = centre->transform();
    const glm::vec3 r = t.right();
    const glm::vec3 f = t.forward();
    // These signs keep the centre's heading pointing up: facing (1, 0, 0) with right at (0, 0, -1)
    // they are (0, 1) and (-1, 0), so an object 10 units ahead lands at (0, 10) before zoom.
    xRotation = glm::vec2(r.x, -r.z);
    yRotation = glm::vec2(-f.x, f.z);
    for (const OwnedBlip& o : owned_)
        if (Blip* b = o.blip.get()) PlaceBlip(*b);
}

}  // namespace cy
