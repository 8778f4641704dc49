#pragma once
// Behaviour attached to a scene object. The engine calls the hooks below in this order:
// Awake (once, when the object is first active), OnEnable, Start (once, before the first
// FixedUpdate or Update), then each frame FixedUpdate (per physics step), Update and
// LateUpdate; OnDisable when the component or its object is switched off; OnDestroy last.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Routine.h"

namespace cy {

class GameObject;
class Transform;
class Collider;
struct Collision;

using InvokeId = std::uint64_t;

class Component : public Object {
public:
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const { return *transform_; }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    bool CompareTag(std::string_view tag) const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The defaults mark the hook as unused so the engine stops calling it.
    virtual void FixedUpdate() { unusedHooks_ |= kFixedUpdateHook; }
    virtual void Update() { unusedHooks_ |= kUpdateHook; }
    virtual void LateUpdate() { unusedHooks_ |= kLateUpdateHook; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnJointBreak(float /*breakForce*/) {}

    /// Starts a routine hosted by this component; it runs at once until its first wait.
    /// Returns 0 (and logs) when the host's object is inactive.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    /// Calls `fn` after `delaySeconds` of game time.
    InvokeId Invoke(std::function<void()> fn, float delaySeconds);
    /// Calls `fn` after `delaySeconds`, then every `rateSeconds`, of game time.
    InvokeId InvokeRepeating(std::function<void()> fn, float delaySeconds, float rateSeconds);
    void CancelInvoke(InvokeId id);
    void CancelAllInvokes();

private:
    friend class GameObject;
    friend class Engine;
    friend class ContentBuilder;
    GameObject* owner_ = nullptr;
    Transform* transform_ = nullptr;  // the owner's, kept here because it is asked for all the time
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
    bool destroying_ = false;
    bool startQueued_ = false;   // in the engine's list of components waiting for Start
    bool hostsTasks_ = false;    // has hosted a routine or a delayed call
    static constexpr std::uint8_t kFixedUpdateHook = 1, kUpdateHook = 2, kLateUpdateHook = 4;
    std::uint8_t unusedHooks_ = 0;
    std::uint8_t parkedHooks_ = 0;  // hooks left while the object is inactive, to rejoin
    std::uint64_t startOrder_ = 0;  // when it started: its place in the hook lists
    std::size_t updateSlot_ = static_cast<std::size_t>(-1);
    std::size_t hookSlot_[3] = {static_cast<std::size_t>(-1), static_cast<std::size_t>(-1),
                                static_cast<std::size_t>(-1)};
};

}  // namespace cy
