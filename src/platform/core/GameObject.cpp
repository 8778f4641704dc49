/*
 * Builds scene objects, attaches components and carries activation changes down the hierarchy. An
 * object is active when its own switch and its parent's effective state are both on; a change
 * reaches its components first and its children after. The flags `awoken_` and `enabledCalled_` on
 * each component are shared by attaching and activation, so a component attached without waking
 * gets its callbacks at a later activation. The free functions at the end work through the current
 * engine, and creating an object requires one.
 */
#include "platform/core/GameObject.h"

#include <spdlog/spdlog.h>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace cy {

GameObject::GameObject(std::size_t componentRoom) {
    components_.reserve(1 + componentRoom);
    auto t = std::make_unique<Transform>();
    transform_ = t.get();
    t->owner_ = this;
    // The transform is a component too, so it points at itself, and code reaching `transform_`
    // through a component needs no special case.
    t->transform_ = transform_;
    t->awoken_ = true;
    t->started_ = true;
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

Component* GameObject::AttachComponent(std::unique_ptr<Component> c, bool wake) {
    Component* raw = c.get();
    raw->owner_ = this;
    raw->transform_ = transform_;
    components_.push_back(std::move(c));
    // Registration comes before Awake, with the owner already set, so the engine knows the
    // component while its own callback runs.
    if (Engine* e = Engine::Current()) e->RegisterComponent(raw);
    if (wake && activeInHierarchy_) {
        raw->awoken_ = true;
        raw->Awake();
        // Awake may have disabled or destroyed the component, or switched the object off, so the
        // state is read again before OnEnable.
        if (raw->enabled_ && !raw->destroying_ && activeInHierarchy_) {
            raw->enabledCalled_ = true;
            if (Engine* e = Engine::Current()) e->QueueStart(raw);
            raw->OnEnable();
        }
    }
    return raw;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    const Transform* p = transform_->parent();
    // A root counts as having an active parent. Switching on a child of an inactive parent just
    // records the wish: true && false is still false, so no callback runs.
    RefreshActiveInHierarchy(p ? p->gameObject().activeInHierarchy_ : true);
}

void GameObject::RefreshActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    Engine* engine = Engine::Current();
    if (engine) {
        if (now)
            engine->UnparkHooks(*this);
        else
            engine->ParkHooks(*this);
    }
    if (now) {
        // Components may add components while waking: walk by index.
        for (std::size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            if (c->destroying_ || c == transform_) continue;
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
            }
            if (c->enabled_ && !c->enabledCalled_ && activeInHierarchy_) {
                c->enabledCalled_ = true;
                if (Engine* e = Engine::Current()) e->QueueStart(c);
                c->OnEnable();
            }
        }
    } else {
        for (std::size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            // OnDisable pairs with an earlier OnEnable; a component that was never enabled is
            // passed over. Clearing the flag before the call keeps a nested switch from repeating
            // it.
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
        }
        if (Engine* e = Engine::Current()) e->OnObjectDeactivated(*this);
    }
    // A child may be re-parented by a handler above: walk a copy of the list. The copies sit
    // one after another on a stack shared by the nested calls, which keeps its room, so
    // switching a car on or off allocates nothing.
    static std::vector<Transform*> stack;
    const std::size_t first = stack.size();
    stack.insert(stack.end(), transform_->children().begin(), transform_->children().end());
    const std::size_t end = stack.size();
    // Indexing survives the stack growing in nested calls. With three children in slots 0 to 2, a
    // child's own two take 3 and 4 and are dropped before slot 1 is read. The current state is
    // passed, not `now`, because a handler may have flipped it.
    for (std::size_t i = first; i < end; ++i) stack[i]->gameObject().RefreshActiveInHierarchy(activeInHierarchy_);
    stack.resize(first);
}

GameObject* CreateGameObject(std::string name, Transform* parent) {
    Engine* e = Engine::Current();
    GameObject* o = e->NewObject(std::move(name), &e->scenes().activeScene());
    if (parent) o->transform().SetParent(parent, false);
    return o;
}

GameObject* Instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation, Transform* parent) {
    GameObject* copy = Instantiate(original, parent);
    if (copy) copy->transform().SetPositionAndRotation(position, rotation);
    return copy;
}

void Destroy(Object* target, float delaySeconds) {
    if (!target) return;
    if (Engine* e = Engine::Current()) e->ScheduleDestroy(target, delaySeconds);
}

void DestroyImmediate(Object* target) {
    if (!target) return;
    if (Engine* e = Engine::Current()) e->DestroyNow(target);
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    Engine* e = Engine::Current();
    if (object->transform().parent()) {
        spdlog::warn("DontDestroyOnLoad only works for root objects ('{}')", object->name);
        return;
    }
    Scene& persistent = e->scenes().persistentScene();
    if (object->scene_ == &persistent) return;
    if (object->scene_) object->scene_->RemoveRoot(object);
    persistent.AddRoot(object);
    // Each object stores its own scene pointer, so descendants must be updated too, although the
    // root list gets just the top object.
    std::vector<Transform*> stack{&object->transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject().scene_ = &persistent;
        stack.insert(stack.end(), t->children().begin(), t->children().end());
    }
}

}  // namespace cy
