/*
 * Finds the listener in use by searching the running engine's components on each call, and keeps
 * one process-wide master volume that its setter holds within 0..1.
 */
#include "platform/audio/AudioListener.h"

#include <algorithm>

#include "platform/core/Instance.h"
#include "platform/core/Reflect.h"

namespace cy {

namespace {
float g_volume = 1.f;
}

AudioListener* AudioListener::Current() {
    AudioListener* found = nullptr;
    if (Engine* e = Engine::Current())
        e->ForEachComponent([&found](Component* c) {
            auto* l = dynamic_cast<AudioListener*>(c);
            // The object's flag is asked separately: isActiveAndEnabled looks only at the
            // component's own destroying flag.
            if (l && l->isActiveAndEnabled() && !l->gameObject().isDestroying()) {
                found = l;
                return false;
            }
            return true;
        });
    return found;
}

float AudioListener::volume() { return g_volume; }
void AudioListener::SetVolume(float v) { g_volume = std::clamp(v, 0.f, 1.f); }

namespace {
const bool registered = [] {
    ComponentType<AudioListener>("AudioListener");
    return true;
}();
}  // namespace

}  // namespace cy
