/*
 * Takes a marker off the minimap in a chain of timed steps: DestroyBlip greys it, Shrink waits and
 * shrinks it, Remove drops its list entry and destroys the object. Each step is started by a
 * callback holding a weak handle, so the chain simply ends if the blip goes first.
 */
#include "hud/Blip.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "hud/Minimap.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiTweens.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<Blip>("Blip")
        .Field("Target", &Blip::Target)
        .Field("TargetTag", &Blip::TargetTag)
        .Field("KeepInBounds", &Blip::KeepInBounds)
        .Field("LockScale", &Blip::LockScale)
        .Field("activeBlipType", &Blip::activeBlipType)
        .Field("blipImage", &Blip::blipImage)
        .Field("connectedObject", &Blip::connectedObject);
    return true;
}();
}  // namespace

void Blip::Awake() {
    RectTransform* rect = GetComponent<RectTransform>();
    if (!rect) rect = gameObject().AddComponent<RectTransform>();
    rect_ = Ref<RectTransform>(rect);
    // A picture assigned in the scene takes precedence over the one on this object.
    if (!blipImage) blipImage = Ref<Image>(GetComponent<Image>());
}

void Blip::DestroyBlip(float delay) {
    if (dying_) return;
    // Set before the first tween, so a second call cannot start a second chain.
    dying_ = true;
    const Ref<Blip> self(this);
    Image* image = blipImage.get();
    if (!image) {
        // Nothing to grey: keep the timing so the removal still comes when expected.
        Tweens::DelayedCall(kGreySeconds, [self, delay] {
            if (Blip* b = self.get()) b->Shrink(delay);
        }).SetTarget(this);
        return;
    }
    DOColor(*image, Color::Gray(), kGreySeconds).OnComplete([self, delay] {
        if (Blip* b = self.get()) b->Shrink(delay);
    });
}

void Blip::Shrink(float delay) {
    const Ref<Blip> self(this);
    RectTransform* rect = rect_.get();
    if (!rect) {
        // One timer covers both the wait and the missing shrink: a delay of 2 removes the blip
        // after 2.5 s.
        Tweens::DelayedCall(delay + kShrinkSeconds, [self] {
            if (Blip* b = self.get()) b->Remove();
        }).SetTarget(this);
        return;
    }
    DOSizeDelta(*rect, glm::vec2(0.f), kShrinkSeconds).SetDelay(delay).OnComplete([self] {
        if (Blip* b = self.get()) b->Remove();
    });
}

void Blip::Remove() {
    Minimap* map = GetComponentInParent<Minimap>();  // the map it sits on, else the scene's
    if (!map) map = Minimap::Instance();
    // The entry goes before destruction is requested, so the list does not keep a blip that is
    // about to vanish.
    if (map)
        std::erase_if(map->blips, [this](const Minimap::BlipEntry& e) { return e.blip.get() == this; });
    Destroy(&gameObject(), kRemoveDelay);
}

}  // namespace cy
