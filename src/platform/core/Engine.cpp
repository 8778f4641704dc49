/*
 * Runs the game frame by frame: each frame starts new components, catches physics up in fixed
 * steps, runs the per-frame hooks, delayed calls and waiting routines, and ends with queued
 * destruction and a pending scene load. Components enter through the start queue and then sit in
 * one ordered list per hook. Handlers may create, destroy or switch objects in the middle of a
 * pass, so passes walk by index, entries are blanked instead of erased, and gaps are closed
 * between passes. Routines and delayed calls are likewise only marked as ended and are dropped
 * later, when none of their code is running.
 */
#include "platform/core/Engine.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/services/Input.h"

namespace cy {

namespace {
// The constructor makes the newest engine current and remembers the one before it; the destructor
// and RunFrame change this for their duration and then put a value back.
Engine* g_current = nullptr;
}

// --- routine plumbing used by the awaiters ------------------------------------------

namespace detail {
// Returns a reference so that ResumeTask can set the running task and restore the outer one
// afterwards. It is null while no routine is being resumed.
RoutineTask*& CurrentRoutineTask() {
    static RoutineTask* task = nullptr;
    return task;
}

// Runs while a routine is being resumed and records how it should wake. Outside a resume there is
// no task to note this on, so it does nothing.
void SetWait(WaitKind kind, float seconds, std::coroutine_handle<> leaf) {
    RoutineTask* t = CurrentRoutineTask();
    if (!t) return;
    Engine* e = Engine::Current();
    // With routines nested in one another, the innermost suspended handle is the one to resume;
    // the root is kept only for the done check and for freeing.
    t->leaf = leaf;
    e->SetTaskWait(*t, kind);
    // ResumeRoutines wants a later frame than this for frame and time waits, so even a wait of 0
    // seconds set in frame 10 ends in frame 11 at the earliest.
    t->setFrame = e->frameCount();
    if (kind == WaitKind::GameSeconds) t->wakeAt = e->time() + seconds;
    if (kind == WaitKind::RealSeconds) t->wakeAt = e->unscaledTime() + seconds;
}

// Unlike the timed waits, a condition is not held back by the frame number: one set during Update
// is already asked in the routine pass of that same frame.
void SetWaitUntil(std::function<bool()> pred, std::coroutine_handle<> leaf) {
    RoutineTask* t = CurrentRoutineTask();
    if (!t) return;
    Engine* e = Engine::Current();
    t->leaf = leaf;
    e->SetTaskWait(*t, WaitKind::Until);
    t->until = std::move(pred);
    t->setFrame = e->frameCount();
}

// Moves only the point where the next resume lands; the task's wait kind and wake time stay as
// they are.
void SetLeaf(std::coroutine_handle<> leaf) {
    if (RoutineTask* t = CurrentRoutineTask()) t->leaf = leaf;
}
}  // namespace detail

// --- life ----------------------------------------------------------------------------

Engine::Engine(std::unique_ptr<Clock> clock) : clock_(std::move(clock)), previous_(g_current) { g_current = this; }

// Handlers that run while the scenes are torn down may ask for Engine::Current(), so this engine
// is made current first. Scenes go before routines and modules because those handlers can still
// use both.
Engine::~Engine() {
    Engine* saved = g_current;
    g_current = this;
    UnloadScene(scenes_.activeScene());
    UnloadScene(scenes_.persistentScene());
    // A task holds plain coroutine handles that free nothing by themselves, so each frame must be
    // destroyed by hand before the list is cleared.
    for (auto& t : routines_)
        if (t->root) t->root.destroy();
    routines_.clear();
    invokes_.clear();
    systemOrder_.clear();
    // Modules go last, newest first, so they may still look at each other while closing.
    while (!systems_.empty()) systems_.pop_back();
    // If another engine was current it stays so; otherwise the one that was current when this
    // engine was built returns.
    g_current = saved == this ? previous_ : saved;
}

Engine* Engine::Current() { return g_current; }

// systems_ owns the modules in creation order, which the destructor walks backwards, while
// systemOrder_ is the sorted view for the frame loop. The stable sort keeps creation order among
// equals: with orders 0 and 10 present, a new 0 lands between them.
void Engine::AddSystem(std::type_index type, std::unique_ptr<EngineSystem> sys) {
    systemOrder_.push_back(sys.get());
    systems_.emplace_back(type, std::move(sys));
    std::stable_sort(systemOrder_.begin(), systemOrder_.end(),
                     [](const EngineSystem* a, const EngineSystem* b) { return a->Order() < b->Order(); });
}

// --- objects -------------------------------------------------------------------------

GameObject* Engine::NewObject(std::string name, Scene* scene, std::size_t componentRoom) {
    // The object is freed by DestroyObjectTree, which also lowers objectCount_. Without a scene it
    // is not entered as a root anywhere.
    auto* o = new GameObject(componentRoom);
    o->name = std::move(name);
    ++objectCount_;
    if (scene) scene->AddRoot(o);
    return o;
}

void Engine::RegisterComponent(Component* c) {
    // Remembering the slot lets DestroyComponentNow blank the entry without a search.
    c->updateSlot_ = components_.size();
    components_.push_back(c);
    QueueStart(c);
}

void Engine::QueueStart(Component* c) {
    // A component starts once in its life and is queued at most once at a time, however often it
    // is enabled before its first frame.
    if (c->started_ || c->startQueued_) return;
    c->startQueued_ = true;
    pendingStart_.push_back(c);
}

void Engine::AddToHookLists(Component* c) {
    // The number only grows and entries are appended, so every hook list stays sorted by order.
    // The binary search in UnparkHooks depends on that.
    c->startOrder_ = ++nextStartOrder_;
    for (int h = 0; h < 3; ++h) {
        c->hookSlot_[h] = hookLists_[h].size();
        hookLists_[h].push_back({c, c->startOrder_});
    }
}

// Blanks the entries but leaves their order numbers, so the places can be found again. One bit per
// hook records what was taken out: parked from Update and LateUpdate only gives 2 + 4 = 6.
void Engine::ParkHooks(GameObject& o) {
    for (const auto& owned : o.components_) {
        Component* c = owned.get();
        for (int h = 0; h < 3; ++h) {
            std::vector<HookEntry>& list = hookLists_[h];
            const std::size_t slot = c->hookSlot_[h];
            // Skips components that are not in this list, such as ones not started yet or whose
            // hook was dropped as unused; without a bit set, UnparkHooks will not add them.
            if (slot >= list.size() || list[slot].component != c) continue;
            list[slot].component = nullptr;
            hookListHoles_[h] = true;
            c->hookSlot_[h] = static_cast<std::size_t>(-1);
            c->parkedHooks_ |= static_cast<std::uint8_t>(1u << h);
        }
    }
}

void Engine::UnparkHooks(GameObject& o) {
    for (const auto& owned : o.components_) {
        Component* c = owned.get();
        if (!c->parkedHooks_) continue;
        for (int h = 0; h < 3; ++h) {
            if (!(c->parkedHooks_ & (1u << h))) continue;
            std::vector<HookEntry>& list = hookLists_[h];
            // Gaps keep their order number, so the search works across them.
            const auto at = std::lower_bound(list.begin(), list.end(), c->startOrder_,
                                             [](const HookEntry& e, std::uint64_t order) { return e.order < order; });
            const auto pos = static_cast<std::size_t>(at - list.begin());
            c->hookSlot_[h] = pos;
            if (at != list.end() && at->order == c->startOrder_) {
                at->component = c;  // its gap is still there
                continue;
            }
            // The gap was compacted away, so the entry is inserted and the slots behind it are
            // renumbered. With orders 3, 7, 9 and a returning 5, it takes slot 1, and 7 and 9 move
            // to slots 2 and 3.
            list.insert(at, {c, c->startOrder_});
            for (std::size_t k = pos + 1; k < list.size(); ++k)
                if (Component* moved = list[k].component) moved->hookSlot_[h] = k;
            // Passes over this list may be running, also nested ones. With next 2 and end 4, an
            // insert at 1 makes them 3 and 5, so the running entry is not repeated and the last
            // one is not missed.
            for (HookWalk* w = hookWalks_[h]; w; w = w->outer) {
                if (pos < w->next) ++w->next;  // it is behind the pass: as before, it waits
                if (pos < w->end) ++w->end;
            }
        }
        c->parkedHooks_ = 0;
    }
}

void Engine::ScheduleDestroy(Object* target, float delaySeconds) {
    if (delaySeconds <= 0.f) {
        if (auto* go = dynamic_cast<GameObject*>(target)) {
            if (go->destroying_) return;
            // Marked at once, so a second immediate request is dropped and hooks skip the doomed
            // object's components. A delayed request marks nothing until it is carried out.
            go->destroying_ = true;
        } else if (auto* c = dynamic_cast<Component*>(target)) {
            if (dynamic_cast<Transform*>(c)) {
                spdlog::error("A transform cannot be destroyed on its own ('{}')", c->gameObject().name);
                return;
            }
            if (c->destroying_) return;
            c->destroying_ = true;
        }
    }
    // Held by Ref because the target may be gone before its time comes. A delay of 0 is due at the
    // end of the current frame.
    destroyQueue_.push_back({Ref<Object>(target), time_ + delaySeconds});
}

void Engine::DestroyNow(Object* target) {
    if (auto* go = dynamic_cast<GameObject*>(target)) {
        DestroyObjectTree(go);
    } else if (auto* c = dynamic_cast<Component*>(target)) {
        // ScheduleDestroy lets a delayed request for a transform through, so it is turned away
        // here as well.
        if (dynamic_cast<Transform*>(c)) return;
        DestroyComponentNow(c, false);
    }
}

// Calls the closing handlers, then removes every pointer the engine keeps to the component. With
// objectGoing the caller walks the object's component list, so that list must not change here.
void Engine::DestroyComponentNow(Component* c, bool objectGoing) {
    c->destroying_ = true;
    if (c->enabledCalled_) {
        // Cleared before the handler, so destroying the same component again from inside it does
        // not call OnDisable twice.
        c->enabledCalled_ = false;
        c->OnDisable();
    }
    if (c->awoken_) c->OnDestroy();
    if (c->hostsTasks_) {
        StopRoutines(*c);
        CancelInvokes(*c);
    }
    if (c->updateSlot_ < components_.size() && components_[c->updateSlot_] == c) {
        // Blanked, not erased: erasing would shift the slots stored in other components and upset
        // a search in progress.
        components_[c->updateSlot_] = nullptr;
        ++componentHoles_;
    }
    for (int h = 0; h < 3; ++h)
        if (c->hookSlot_[h] < hookLists_[h].size() && hookLists_[h][c->hookSlot_[h]].component == c) {
            hookLists_[h][c->hookSlot_[h]].component = nullptr;
            hookListHoles_[h] = true;
        }
    c->parkedHooks_ = 0;
    if (c->startQueued_) {
        c->startQueued_ = false;
        // The component may sit in the waiting queue or in the batch RunStarts is working through,
        // so both are blanked; RunStarts skips nulls.
        std::replace(pendingStart_.begin(), pendingStart_.end(), c, static_cast<Component*>(nullptr));
        std::replace(startBatch_.begin(), startBatch_.end(), c, static_cast<Component*>(nullptr));
    }
    if (objectGoing) return;  // the object frees its components itself
    GameObject& go = c->gameObject();
    auto& list = go.components_;
    auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
    if (it != list.end()) {
        // Taken out of the list first, so the component is freed at the end of this block, when
        // the list no longer holds it and its handles are released.
        std::unique_ptr<Component> owned = std::move(*it);
        list.erase(it);
        owned->ReleaseHandles();
    }
}

// Works in passes over the whole subtree: mark, OnDisable everywhere, OnDestroy everywhere,
// unregister, then free. No OnDestroy of the first round runs before all objects have had their
// OnDisable.
void Engine::DestroyObjectTree(GameObject* root) {
    // Gather the subtree first: handlers below may change the hierarchy. The lists of nested
    // calls (a handler destroying another tree) follow ours on shared stacks that keep their
    // room, so retiring a car does not allocate for them.
    static std::vector<GameObject*> gathered;
    static std::vector<Transform*> stack;
    // This call owns only the entries from here on. If an outer call has gathered 5 objects, a
    // nested one starts at 5 and cuts back to 5 when done. Nested calls can regrow the vector, so
    // entries are reached by index.
    const std::size_t first = gathered.size();
    const std::size_t stackBase = stack.size();
    stack.push_back(&root->transform());
    while (stack.size() > stackBase) {
        Transform* t = stack.back();
        stack.pop_back();
        gathered.push_back(&t->gameObject());
        // Pushed in reverse so the first child is popped first: A with children B and C is
        // gathered as A, B, C, parents before children.
        for (auto it = t->children().rbegin(); it != t->children().rend(); ++it) stack.push_back(*it);
    }
    const std::size_t end = gathered.size();
    const Ref<GameObject> rootRef(root);
    // All are marked before any handler runs, so an immediate ScheduleDestroy on part of the tree
    // from a handler is ignored.
    for (std::size_t k = first; k < end; ++k) gathered[k]->destroying_ = true;
    for (std::size_t k = first; k < end; ++k) {
        GameObject* o = gathered[k];
        // The size is read anew each round, since a handler may add components to the object.
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
        }
    }
    for (std::size_t k = first; k < end; ++k) {
        GameObject* o = gathered[k];
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            // The transform is left for the next pass, so other components' OnDestroy can still
            // use it.
            if (c == &o->transform()) continue;
            const bool awoken = c->awoken_;
            // Cleared so DestroyComponentNow does not call OnDestroy a second time.
            c->awoken_ = false;
            c->enabledCalled_ = false;
            if (awoken) {
                c->destroying_ = true;
                c->OnDestroy();
            }
        }
    }
    for (std::size_t k = first; k < end; ++k)
        for (auto& c : gathered[k]->components_) {
            DestroyComponentNow(c.get(), true);
            c->ReleaseHandles();
        }
    // Detach the root from its parent or scene, then free children before parents.
    if (rootRef) {
        root->transform().DetachFromParent();
        // Walking the parents-first list backwards reaches children before parents. Handles of the
        // whole tree are released before the first object is deleted.
        for (std::size_t k = end; k-- > first;) {
            GameObject* o = gathered[k];
            if (o->scene_ && !o->transform().parent()) o->scene_->RemoveRoot(o);
            o->ReleaseHandles();
        }
        for (std::size_t k = end; k-- > first;) {
            delete gathered[k];
            --objectCount_;
        }
    }
    gathered.resize(first);
}

void Engine::UnloadScene(Scene& s) {
    // Modules hear of the unload while the scene's objects still exist.
    for (EngineSystem* sys : systemOrder_) sys->SceneUnloading(s);
    while (!s.roots_.empty()) DestroyObjectTree(s.roots_.back());
    s.loaded_ = false;
}

void Engine::CompactComponents() {
    for (int h = 0; h < 3; ++h) {
        // A pass in progress holds indices into the list, so its gaps stay until a later call.
        if (!hookListHoles_[h] || hookWalks_[h]) continue;
        std::vector<HookEntry>& list = hookLists_[h];
        std::size_t w = 0;
        for (std::size_t r = 0; r < list.size(); ++r)
            if (Component* c = list[r].component) {
                // Survivors slide down and learn their new slot: with a gap at 1, the entry at 2
                // moves to 1. A parked component whose gap vanishes here is inserted again by
                // UnparkHooks.
                c->hookSlot_[h] = w;
                list[w++] = list[r];
            }
        list.resize(w);
        hookListHoles_[h] = false;
    }
    // The full list is only walked by searches, which skip holes: close them once they are
    // an eighth of it rather than after every destruction.
    if (componentHoles_ == 0 || componentHoles_ * 8 < components_.size()) return;
    // With 100 entries, 12 holes (96) are left alone and 13 (104) trigger the clean-up.
    std::size_t w = 0;
    for (std::size_t r = 0; r < components_.size(); ++r)
        if (Component* c = components_[r]) {
            c->updateSlot_ = w;
            components_[w++] = c;
        }
    components_.resize(w);
    componentHoles_ = 0;
}

void Engine::ProcessDestroyQueue(bool endOfFrame) {
    (void)endOfFrame;
    if (destroyQueue_.empty()) return;
    // Destroying may queue more destruction: take the due ones out first.
    std::size_t w = 0;
    // A member is reused so its storage survives from frame to frame. Destruction requested by
    // handlers below goes to destroyQueue_ and waits for the next call, even with no delay.
    std::vector<Ref<Object>>& due = dueScratch_;
    due.clear();
    for (std::size_t r = 0; r < destroyQueue_.size(); ++r) {
        if (destroyQueue_[r].at <= time_)
            due.push_back(destroyQueue_[r].target);
        else
            destroyQueue_[w++] = std::move(destroyQueue_[r]);
    }
    destroyQueue_.resize(w);
    // A target may already be gone, for example a child queued along with its parent; its
    // reference is then null and is skipped.
    for (std::size_t i = 0; i < due.size(); ++i)
        if (Object* o = due[i].get()) DestroyNow(o);
    due.clear();
}

void Engine::OnObjectDeactivated(GameObject& o) {
    bool hosts = false;
    // Objects that never hosted a routine or delayed call skip the walk over all routines. Delayed
    // calls are not cancelled here.
    for (const auto& c : o.components_) hosts = hosts || c->hostsTasks_;
    if (!hosts) return;
    // Following hostKey relies on destruction having marked a dead component's routines finished,
    // which the first test filters out.
    for (auto& t : routines_)
        if (!t->finished && t->hostKey && &t->hostKey->gameObject() == &o) {
            t->finished = true;
            routinesFinished_ = true;
        }
}

// --- routines -------------------------------------------------------------------------

RoutineId Engine::StartRoutine(Component& host, Routine routine) {
    // Ids start at 1, so 0 tells the caller that nothing was started.
    if (!routine.valid()) return 0;
    if (!host.gameObject().activeInHierarchy() || host.destroying_) {
        spdlog::error("Routine could not be started: object '{}' is inactive", host.gameObject().name);
        return 0;
    }
    host.hostsTasks_ = true;
    auto task = std::make_unique<detail::RoutineTask>();
    task->id = nextRoutineId_++;
    task->host = Ref<Component>(&host);
    task->hostKey = &host;
    task->root = routine.release();
    task->leaf = task->root;
    // Counted by hand because SetTaskWait first subtracts from the task's present kind; without
    // this the unsigned count would wrap below zero.
    ++routineWaiters_[static_cast<int>(detail::WaitKind::None)];
    detail::RoutineTask* raw = task.get();
    routines_.push_back(std::move(task));
    // Runs the routine at once up to its first wait, before the caller gets the id. It may start
    // others and regrow routines_, but the task itself stays at its address.
    ResumeTask(*raw);
    return raw->id;
}

// Resumes can nest when a routine starts another, so the current task and the resuming mark are
// saved and restored around the call.
void Engine::ResumeTask(detail::RoutineTask& t) {
    detail::RoutineTask*& current = detail::CurrentRoutineTask();
    detail::RoutineTask* saved = current;
    current = &t;
    SetTaskWait(t, detail::WaitKind::None);
    t.until = nullptr;
    const bool wasResuming = resuming_;
    // While this is set, ResumeRoutines frees no frames, since one of them is executing.
    resuming_ = true;
    t.leaf.resume();
    resuming_ = wasResuming;
    current = saved;
    // Asks the root, not the leaf: a finished inner routine does not end the task. An exception
    // kept by the promise is logged here and goes no further, so the frame carries on.
    if (t.root.done()) {
        if (auto err = t.root.promise().error) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& ex) {
                spdlog::error("Routine on '{}' failed: {}", t.host ? t.host->gameObject().name : "?", ex.what());
            } catch (...) {
                spdlog::error("Routine failed with an unknown error");
            }
        }
        t.finished = true;
        routinesFinished_ = true;
    }
}

// Only marks the task; its frame is freed by the next drop in ResumeRoutines. A routine can
// therefore stop itself while running.
void Engine::StopRoutine(RoutineId id) {
    for (auto& t : routines_)
        if (t->id == id) {
            t->finished = true;
            routinesFinished_ = true;
        }
}

void Engine::StopRoutines(const Component& host) {
    for (auto& t : routines_)
        if (t->hostKey == &host) {
            t->finished = true;
            routinesFinished_ = true;
        }
}

std::size_t Engine::activeRoutineCount() const {
    std::size_t n = 0;
    for (const auto& t : routines_) n += t->finished ? 0 : 1;
    return n;
}

void Engine::ResumeRoutines(detail::WaitKind phaseA, detail::WaitKind phaseB) {
    using detail::WaitKind;
    const bool timePhase = phaseA == WaitKind::NextFrame;
    // Outside the time phase a task wakes only on its own kind of wait. With no task waiting
    // on it and none finished, the walk below would change nothing: a task whose host is
    // gone has been stopped with it (destroying a component stops its routines first).
    if (!timePhase && !routinesFinished_ && routineWaiters_[static_cast<int>(phaseA)] == 0 &&
        (phaseB != WaitKind::EndOfFrame || routineWaiters_[static_cast<int>(WaitKind::EndOfFrame)] == 0))
        return;
    // Routines started during the walk have already run to their first wait and are not looked at
    // until the next call.
    const std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        detail::RoutineTask& t = *routines_[i];
        if (t.finished) continue;
        if (!t.host) {
            t.finished = true;
            routinesFinished_ = true;
            continue;
        }
        bool ready = false;
        switch (t.wait) {
            // Only the pass after Update counts as the time phase. A next-frame wait set in frame
            // 10 fails 10 > 10 and wakes in frame 11.
            case WaitKind::NextFrame: ready = timePhase && frameCount_ > t.setFrame; break;
            case WaitKind::GameSeconds: ready = timePhase && frameCount_ > t.setFrame && time_ >= t.wakeAt; break;
            case WaitKind::RealSeconds:
                ready = timePhase && frameCount_ > t.setFrame && unscaledTime_ >= t.wakeAt;
                break;
            case WaitKind::Until: ready = timePhase && t.until && t.until(); break;
            case WaitKind::PhysicsStep: ready = phaseA == WaitKind::PhysicsStep; break;
            case WaitKind::EndOfFrame: ready = phaseA == WaitKind::EndOfFrame || phaseB == WaitKind::EndOfFrame; break;
            case WaitKind::None: break;
        }
        if (ready) ResumeTask(t);
    }
    if (resuming_) return;
    // Drop finished routines (their frames are destroyed here, never while running). A frame's
    // clean-up that stops another routine sets the mark again.
    routinesFinished_ = false;
    std::size_t w = 0;
    for (std::size_t r = 0; r < routines_.size(); ++r) {
        if (routines_[r]->finished) {
            // A stopped task still counts under its last wait kind; taking it off here keeps the
            // early return above correct.
            --routineWaiters_[static_cast<int>(routines_[r]->wait)];
            if (routines_[r]->root) routines_[r]->root.destroy();
        } else {
            if (w != r) routines_[w] = std::move(routines_[r]);
            ++w;
        }
    }
    routines_.resize(w);
}

// --- delayed calls ----------------------------------------------------------------------

std::uint64_t Engine::AddInvoke(Component& host, std::function<void()> fn, float delay, float rate, bool repeating) {
    const std::uint64_t id = nextInvokeId_++;
    host.hostsTasks_ = true;
    // A negative delay counts as 0. The time is game time, so it follows the time scale.
    invokes_.push_back({id, Ref<Component>(&host), &host, std::move(fn), time_ + std::max(0.f, delay),
                        rate, repeating, false});
    return id;
}

void Engine::CancelInvoke(std::uint64_t id) {
    for (auto& inv : invokes_)
        if (inv.id == id) inv.cancelled = true;
}

void Engine::CancelInvokes(const Component& host) {
    for (auto& inv : invokes_)
        if (inv.hostKey == &host) inv.cancelled = true;
}

void Engine::RunInvokes() {
    // Calls added by a callback wait for the next frame, and entries are reached by index because
    // adding can regrow the vector.
    const std::size_t n = invokes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled) continue;
        if (!invokes_[i].host) {
            invokes_[i].cancelled = true;
            continue;
        }
        if (time_ < invokes_[i].at) continue;
        // Moved out so the running function does not live in a vector that may regrow under it. It
        // is put back only if the entry repeats and was not cancelled during the call.
        auto fn = std::move(invokes_[i].fn);
        if (!invokes_[i].repeating) invokes_[i].cancelled = true;
        fn();
        if (!invokes_[i].cancelled) {
            invokes_[i].fn = std::move(fn);
            // A repeating call without a positive rate runs at the fixed step interval.
            const float rate = invokes_[i].rate > 0.f ? invokes_[i].rate : fixedDeltaTime_;
            invokes_[i].at += rate;
            // Missed repeats are skipped, not made up. Due at 1.0 with rate 0.1 but run at time
            // 1.5, the next would be 1.1, so it becomes 1.6.
            if (invokes_[i].at < time_) invokes_[i].at = time_ + rate;
        }
    }
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeEntry& e) { return e.cancelled; }),
                   invokes_.end());
}

// --- the frame ----------------------------------------------------------------------------

float Engine::NominalFrameSeconds() const { return targetFrameRate_ > 0 ? 1.f / targetFrameRate_ : 1.f / 60.f; }

void Engine::Tick() { RunFrame(clock_->NextFrameSeconds(NominalFrameSeconds())); }

void Engine::RunFrames(int count) {
    for (int i = 0; i < count; ++i) Tick();
}

// Runs whole frames, so it may pass the end by part of one; the small tolerance avoids an extra
// frame from rounding. The time scale must be above zero, as game time ends the loop.
void Engine::RunFor(float gameSeconds) {
    const float end = time_ + gameSeconds;
    while (time_ < end - 1e-6f) Tick();
}

void Engine::RunStarts() {
    if (pendingStart_.empty()) return;
    // Components queued by a Start land in the other vector and wait for the next RunStarts.
    startBatch_.swap(pendingStart_);
    for (std::size_t i = 0; i < startBatch_.size(); ++i) {
        Component* c = startBatch_[i];
        if (!c) continue;
        c->startQueued_ = false;
        if (c->started_ || c->destroying_) continue;
        // Switched off again before its first frame: enabling it queues it anew.
        if (!c->isActiveAndEnabled() || !c->awoken_) continue;
        c->started_ = true;
        // Entered before Start runs, so if Start deactivates its own object, ParkHooks finds the
        // entries to park.
        AddToHookLists(c);
        c->Start();
    }
    startBatch_.clear();
}

template <auto Hook> void Engine::RunHook(int phase) {
    static constexpr std::uint8_t kBits[3] = {Component::kFixedUpdateHook, Component::kUpdateHook,
                                              Component::kLateUpdateHook};
    const std::uint8_t bit = kBits[phase];
    std::vector<HookEntry>& list = hookLists_[phase];
    // Components started by a hook wait for the next round of it.
    HookWalk walk{0, list.size(), hookWalks_[phase]};
    hookWalks_[phase] = &walk;
    // Takes the walk off the chain even if a hook throws; the walk lives on this stack frame and
    // must not stay linked.
    struct Leave {
        HookWalk*& top;
        HookWalk* outer;
        ~Leave() { top = outer; }
    } leave{hookWalks_[phase], walk.outer};
    std::size_t i = 0;
    while (i < walk.end) {
        Component* c = list[i++].component;
        if (!c || !c->enabled_ || c->destroying_ || !c->owner_->activeInHierarchy_) continue;
        // The position is published for the call and read back after it, since UnparkHooks may
        // shift the entries meanwhile.
        walk.next = i;
        (c->*Hook)();
        i = walk.next;
        // The hook may have parked or moved its own component, so the slot is read again and
        // checked before the unused entry is blanked.
        const std::size_t slot = c->hookSlot_[phase];
        if ((c->unusedHooks_ & bit) && slot < list.size() && list[slot].component == c) {
            list[slot].component = nullptr;
            c->hookSlot_[phase] = static_cast<std::size_t>(-1);
            hookListHoles_[phase] = true;
        }
    }
}

void Engine::FixedStep() {
    // While set, time() and deltaTime() report the fixed clock. fixedTime_ advances last, so code
    // in the step sees the time at its beginning.
    inFixedStep_ = true;
    RunHook<&Component::FixedUpdate>(0);
    // Every module finishes its preparation before the first one steps.
    for (EngineSystem* s : systemOrder_) s->BeforePhysicsStep(fixedDeltaTime_);
    for (EngineSystem* s : systemOrder_) s->PhysicsStep(fixedDeltaTime_);
    ResumeRoutines(detail::WaitKind::PhysicsStep);
    fixedTime_ += fixedDeltaTime_;
    inFixedStep_ = false;
}

void Engine::RunFrame(float realDt) {
    Engine* saved = g_current;
    g_current = this;
    ++frameCount_;
    if (realDt < 0.f) realDt = 0.f;
    unscaledDeltaTime_ = realDt;
    unscaledTime_ += realDt;
    // The limit applies before the scale: 0.5 real seconds at scale 2 give 1/3 * 2, about 0.67.
    // Unscaled time is not limited.
    deltaTime_ = std::min(realDt, maximumDeltaTime) * timeScale_;

    RunStarts();

    // Physics catches up with game time in fixed steps.
    fixedAccumulator_ += deltaTime_;
    // With 0.05 s gathered and steps of 0.02, two steps run and 0.01 carries over. The tolerance
    // keeps rounding from delaying a step that is due.
    while (fixedAccumulator_ >= fixedDeltaTime_ - 1e-7f) {
        fixedAccumulator_ -= fixedDeltaTime_;
        FixedStep();
        // Components created in a step get their Start before the next step or before Update.
        RunStarts();
    }
    time_ += deltaTime_;

    RunHook<&Component::Update>(1);
    RunInvokes();
    ResumeRoutines(detail::WaitKind::NextFrame);
    for (EngineSystem* s : systemOrder_) s->FrameUpdate(deltaTime_, unscaledDeltaTime_);
    RunHook<&Component::LateUpdate>(2);
    for (EngineSystem* s : systemOrder_) s->LateFrame();
    ResumeRoutines(detail::WaitKind::EndOfFrame);
    // Keys pressed or released count for this one frame only.
    Input::Get().EndFrame();
    ProcessDestroyQueue(true);
    // Gaps are closed before the scene load and again after it, since the load may destroy objects
    // too.
    CompactComponents();
    scenes_.ProcessPendingLoad();
    CompactComponents();
    g_current = saved;
}

}  // namespace cy
