#include "hud/Minimap.h"

#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/tween/TweenManager.h"
#include "platform/ui/CanvasGroup.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<Minimap>("Minimap").Field("minimapCG", &Minimap::minimapCG);
    return true;
}();
}  // namespace

void Minimap::Start() {
    if (CanvasGroup* g = minimapCG.get()) g->alpha = 0.f;
}

void Minimap::FadeTo(float fadeTo, float duration) {
    CanvasGroup* g = minimapCG.get();
    if (!g) return;
    TweenManager* tm = TweenManager::Get();
    if (!tm) {
        g->alpha = fadeTo;
        return;
    }
    tm->Kill(g);  // the latest fade wins (pause straight after the countdown's fade-in)
    tm->To<float>([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, fadeTo, duration)
        .SetTarget(g)
        .SetUpdate(true);
}

void Minimap::RegisterNewMiniMapBlip(GameObject* g, BlipType blipType) {
    if (!g) {
        spdlog::warn("Minimap :: blip for no object");
        return;
    }
    blips.push_back({Ref<GameObject>(g), blipType});
}

}  // namespace cy
