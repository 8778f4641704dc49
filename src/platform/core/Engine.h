#pragma once
// The per-run engine context: frame loop, time, scenes, routines, delayed calls, deferred
// destruction and the modules (physics, tweens, navigation...) plugged into the loop.
//
// One frame: start pending components; fixed physics steps to catch up (each: FixedUpdate,
// module BeforePhysicsStep/PhysicsStep, routines waiting a physics step); Update; delayed
// calls and routines waiting on time; module FrameUpdate (tweens); LateUpdate; module
// LateFrame (drawing sync); routines waiting for the end of the frame; deferred destruction;
// a pending scene load.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"

namespace cy {

class Component;
class GameObject;

/// A module plugged into the frame loop.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    /// After the components' FixedUpdate, before the step.
    virtual void BeforePhysicsStep(float /*dt*/) {}
    /// The physics step itself, with its contact dispatch.
    virtual void PhysicsStep(float /*dt*/) {}
    /// After Update and the time-waiting routines.
    virtual void FrameUpdate(float /*scaledDt*/, float /*unscaledDt*/) {}
    /// After LateUpdate.
    virtual void LateFrame() {}
    /// Before the objects of a scene are destroyed by a scene load.
    virtual void SceneUnloading(Scene&) {}
    /// Lower runs first within each call.
    virtual int Order() const { return 0; }
};

namespace detail {
struct RoutineTask {
    RoutineId id = 0;
    Ref<Component> host;
    const Component* hostKey = nullptr;
    std::coroutine_handle<Routine::promise_type> root;
    std::coroutine_handle<> leaf;
    WaitKind wait = WaitKind::None;
    float wakeAt = 0.f;
    long setFrame = 0;
    std::function<bool()> until;
    bool finished = false;
};
}  // namespace detail

class Engine {
public:
    explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<VirtualClock>());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine in use (the most recently created one still alive).
    static Engine* Current();

    // --- modules --------------------------------------------------------------
    template <class T> T& GetOrCreateSystem() {
        if (T* s = GetSystem<T>()) return *s;
        auto owned = std::make_unique<T>();
        T& ref = *owned;
        AddSystem(typeid(T), std::move(owned));
        return ref;
    }
    template <class T> T* GetSystem() const {
        for (const auto& [type, sys] : systems_)
            if (type == typeid(T)) return static_cast<T*>(sys.get());
        return nullptr;
    }

    // --- loop -----------------------------------------------------------------
    /// Runs one frame, taking its real duration from the clock.
    void Tick();
    /// Runs one frame of the given real duration.
    void RunFrame(float realDeltaSeconds);
    /// Runs frames until `gameSeconds` of game time have passed (tests, headless).
    void RunFor(float gameSeconds);
    void RunFrames(int count);
    /// Nominal frame time from the target frame rate (1/60 s when none is set).
    float NominalFrameSeconds() const;

    SceneManager& scenes() { return scenes_; }

    // --- time -----------------------------------------------------------------
    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float time() const { return inFixedStep_ ? fixedTime_ : time_; }
    float unscaledTime() const { return unscaledTime_; }
    float fixedDeltaTime() const { return fixedDeltaTime_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float s) { timeScale_ = s < 0.f ? 0.f : s; }
    long frameCount() const { return frameCount_; }
    int targetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    /// Longest game time one frame may advance (keeps a slow frame from piling up steps).
    float maximumDeltaTime = 1.f / 3.f;

    // --- objects (used by the object model) ------------------------------------
    /// `componentRoom`: components it will get besides its transform (saves regrowing the list).
    GameObject* NewObject(std::string name, Scene* scene, std::size_t componentRoom = 0);
    void RegisterComponent(Component* c);
    /// Puts a component that has just been enabled in the queue for Start (once).
    void QueueStart(Component* c);
    void ScheduleDestroy(Object* target, float delaySeconds);
    void DestroyNow(Object* target);
    /// Calls `fn` for every live component in creation order until it returns false.
    template <class F> void ForEachComponent(F&& fn) const {
        for (Component* c : components_)
            if (c && !fn(c)) return;
    }
    std::size_t liveObjectCount() const { return objectCount_; }

    // --- routines and delayed calls -----------------------------------------------
    RoutineId StartRoutine(Component& host, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutines(const Component& host);
    std::size_t activeRoutineCount() const;
    std::uint64_t AddInvoke(Component& host, std::function<void()> fn, float delay, float rate, bool repeating);
    void CancelInvoke(std::uint64_t id);
    void CancelInvokes(const Component& host);

    /// Called for each object that becomes inactive in the hierarchy (stops its routines).
    void OnObjectDeactivated(GameObject& o);

private:
    friend class GameObject;
    friend class SceneManager;
    friend class Component;
    friend void detail::SetWait(detail::WaitKind, float, std::coroutine_handle<>);
    friend void detail::SetWaitUntil(std::function<bool()>, std::coroutine_handle<>);
    /// Sets what a task waits for, keeping the count of waiters per kind.
    void SetTaskWait(detail::RoutineTask& t, detail::WaitKind kind) {
        --routineWaiters_[static_cast<int>(t.wait)];
        ++routineWaiters_[static_cast<int>(kind)];
        t.wait = kind;
    }
    void AddSystem(std::type_index type, std::unique_ptr<EngineSystem> sys);
    void RunStarts();
    void FixedStep();
    void ResumeRoutines(detail::WaitKind phaseA, detail::WaitKind phaseB = detail::WaitKind::None);
    void ResumeTask(detail::RoutineTask& t);
    void RunInvokes();
    void ProcessDestroyQueue(bool endOfFrame);
    void DestroyObjectTree(GameObject* o);
    void DestroyComponentNow(Component* c, bool objectGoing);
    void CompactComponents();
    template <auto Hook> void RunHook(int phase);
    void AddToHookLists(Component* c);
    /// Takes the components of an object that went inactive out of the hook lists, and puts
    /// them back in their places when it is active again.
    void ParkHooks(GameObject& o);
    void UnparkHooks(GameObject& o);
    void UnloadScene(Scene& s);

    std::unique_ptr<Clock> clock_;
    SceneManager scenes_;
    std::vector<std::pair<std::type_index, std::unique_ptr<EngineSystem>>> systems_;
    std::vector<EngineSystem*> systemOrder_;

    std::vector<Component*> components_;
    // Started components per hook (FixedUpdate, Update, LateUpdate) in the order they started;
    // a component leaves a list once the hook turns out not to be overridden, and while its
    // object is inactive (wrecks would otherwise be stepped over every frame). A gap keeps
    // its entry's order until the lists are compacted.
    struct HookEntry {
        Component* component;
        std::uint64_t order;
    };
    std::vector<HookEntry> hookLists_[3];
    bool hookListHoles_[3] = {false, false, false};
    // A pass over one hook list in progress: a component put back into the list moves the
    // entries behind it, and the pass must neither repeat nor miss one.
    struct HookWalk {
        std::size_t next, end;
        HookWalk* outer;
    };
    HookWalk* hookWalks_[3] = {nullptr, nullptr, nullptr};
    std::uint64_t nextStartOrder_ = 0;
    std::vector<Component*> pendingStart_;
    std::vector<Component*> startBatch_;
    std::size_t componentHoles_ = 0;
    std::size_t objectCount_ = 0;

    struct PendingDestroy {
        Ref<Object> target;
        float at;  // game time
    };
    std::vector<PendingDestroy> destroyQueue_;
    std::vector<Ref<Object>> dueScratch_;

    std::vector<std::unique_ptr<detail::RoutineTask>> routines_;
    std::vector<std::unique_ptr<detail::RoutineTask>> newRoutines_;
    bool resuming_ = false;
    RoutineId nextRoutineId_ = 1;
    // Tasks in routines_ per wait kind, and whether one has finished since the last drop: a
    // phase none can wake in and with nothing to drop need not walk the list.
    std::size_t routineWaiters_[7] = {};
    bool routinesFinished_ = false;

    struct InvokeEntry {
        std::uint64_t id;
        Ref<Component> host;
        const Component* hostKey;
        std::function<void()> fn;
        float at;
        float rate;
        bool repeating;
        bool cancelled;
    };
    std::vector<InvokeEntry> invokes_;
    std::uint64_t nextInvokeId_ = 1;

    float deltaTime_ = 0.f, unscaledDeltaTime_ = 0.f, time_ = 0.f, unscaledTime_ = 0.f;
    float fixedTime_ = 0.f, fixedAccumulator_ = 0.f, fixedDeltaTime_ = 0.02f, timeScale_ = 1.f;
    bool inFixedStep_ = false;
    long frameCount_ = 0;
    int targetFrameRate_ = -1;
    Engine* previous_ = nullptr;
};

}  // namespace cy
