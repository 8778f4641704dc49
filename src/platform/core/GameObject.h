#pragma once
// A scene object: name, tag, layer, activation, a transform and components.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace cy {

class Scene;

class GameObject final : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    ~GameObject() override;

    Transform& transform() const { return *transform_; }
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool CompareTag(std::string_view t) const { return tag == t; }
    /// Destroy() was called and the object goes at the end of the frame (or after its delay).
    bool isDestroying() const { return destroying_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from cy::Component");
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c), true);
        return raw;
    }
    /// Adds an already-made component (used by content loading); `wake` runs Awake/OnEnable now.
    Component* AttachComponent(std::unique_ptr<Component> c, bool wake);

    template <class T> T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->destroying_) return t;
        return nullptr;
    }
    template <class T> void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->destroying_) out.push_back(t);
    }
    /// Self first, then children depth-first.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_->children())
            if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        GetComponents<T>(out);
        for (Transform* child : transform_->children())
            child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
    }
    /// Self first, then each parent up to the root.
    template <class T> T* GetComponentInParent() const {
        for (const Transform* t = transform_; t; t = t->parent())
            if (T* c = t->gameObject().template GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    // A final type is only ever itself: comparing the type is cheaper than a dynamic_cast
    // walking the class tree, and searches look through hundreds of components.
    template <class T> static T* As(Component* c) {
        if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>)
            return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
        else
            return dynamic_cast<T*>(c);
    }

    friend class Engine;
    friend class ContentBuilder;
    friend void DontDestroyOnLoad(GameObject* object);
    friend class Transform;
    friend class Scene;
    explicit GameObject(std::size_t componentRoom);
    void RefreshActiveInHierarchy(bool parentActive);

    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    Scene* scene_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroying_ = false;
};

template <class T> T* Component::GetComponent() const { return owner_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner_->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return owner_->GetComponentInParent<T>(); }

/// Makes an empty object in the active scene (or under `parent`).
GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
/// Copies a live object or a template with its children and components. References inside
/// the copied hierarchy point to the copy; references outside stay as they were.
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation, Transform* parent = nullptr);
/// Destroys an object (with its children) or a component at the end of this frame, or
/// after `delaySeconds` of game time.
void Destroy(Object* target, float delaySeconds = 0.f);
/// Destroys at once. Avoid during iteration over the hierarchy.
void DestroyImmediate(Object* target);
/// Keeps a root object (and its children) alive across scene loads.
void DontDestroyOnLoad(GameObject* object);

}  // namespace cy
