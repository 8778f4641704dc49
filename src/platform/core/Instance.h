#pragma once
// The accessor pattern of the game's managers: `T::Instance()` returns the cached live
// component, or looks up the first live one in the loaded scenes and caches it.

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

namespace cy {

/// First component of type T on an active object of the loaded scenes, in creation order.
template <class T> T* FindFirstObjectOfType() {
    T* found = nullptr;
    if (Engine* e = Engine::Current())
        e->ForEachComponent([&](Component* c) {
            if (c->gameObject().activeInHierarchy() && !c->gameObject().isDestroying())
                if (auto* t = dynamic_cast<T*>(c)) {
                    found = t;
                    return false;
                }
            return true;
        });
    return found;
}

template <class T> T* FindInstance() {
    static Ref<T> cached;
    if (T* t = cached.get(); t && !t->gameObject().isDestroying()) return t;
    cached = Ref<T>(FindFirstObjectOfType<T>());
    return cached.get();
}

/// For managers that live for the whole run: the first one detaches its object, keeps it
/// across scene loads and becomes `slot`; a later copy destroys its object and returns false.
template <class T> bool ClaimPersistentInstance(T* self, Ref<T>& slot) {
    if (slot && slot.get() != self) {
        Destroy(&self->gameObject());
        return false;
    }
    slot = Ref<T>(self);
    self->transform().SetParent(nullptr, true);
    DontDestroyOnLoad(&self->gameObject());
    return true;
}

}  // namespace cy
