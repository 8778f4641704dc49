#pragma once
// Timed routines: C++20 coroutines hosted by a component.
//
//   Routine Blink() { co_await WaitSeconds(1); light->SetActive(false); }
//   host->StartRoutine(Blink());
//
// A routine runs synchronously until its first wait. It resumes in the frame phase its wait
// belongs to (time waits after the frame updates, physics waits after each physics step,
// end-of-frame waits at the end). `co_await Other()` runs a nested routine to completion.
// A routine ends with its host: when the host is destroyed or its object deactivated.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace cy {

class Component;

using RoutineId = std::uint64_t;

namespace detail {
struct RoutineTask;
enum class WaitKind : std::uint8_t { None, NextFrame, GameSeconds, RealSeconds, PhysicsStep, EndOfFrame, Until };
/// The task whose coroutine is being resumed right now (set by the scheduler).
RoutineTask*& CurrentRoutineTask();
void SetWait(WaitKind kind, float seconds, std::coroutine_handle<> leaf);
void SetWaitUntil(std::function<bool()> pred, std::coroutine_handle<> leaf);
void SetLeaf(std::coroutine_handle<> leaf);
}  // namespace detail

class [[nodiscard]] Routine {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto next = h.promise().continuation;
                if (next) {
                    detail::SetLeaf(next);
                    return next;
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    bool valid() const { return static_cast<bool>(handle_); }
    std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

    // Awaiting a routine runs it as a nested routine.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        handle_.promise().continuation = parent;
        detail::SetLeaf(handle_);
        return handle_;
    }
    void await_resume() const {}

private:
    std::coroutine_handle<promise_type> handle_;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::SetWait(detail::WaitKind::NextFrame, 0, h); }
    void await_resume() const noexcept {}
};

/// Waits game seconds (stretches with the time scale).
struct WaitSeconds {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::SetWait(detail::WaitKind::GameSeconds, seconds, h); }
    void await_resume() const noexcept {}
};

/// Waits real seconds (ignores the time scale).
struct WaitRealSeconds {
    float seconds;
    explicit WaitRealSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::SetWait(detail::WaitKind::RealSeconds, seconds, h); }
    void await_resume() const noexcept {}
};

/// Resumes after the next physics step.
struct WaitPhysicsStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::SetWait(detail::WaitKind::PhysicsStep, 0, h); }
    void await_resume() const noexcept {}
};

/// Resumes at the end of the current frame, after drawing.
struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::SetWait(detail::WaitKind::EndOfFrame, 0, h); }
    void await_resume() const noexcept {}
};

/// Resumes in the first frame (time phase) in which the condition holds.
struct WaitUntil {
    std::function<bool()> pred;
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    bool await_ready() const { return pred(); }
    void await_suspend(std::coroutine_handle<> h) { detail::SetWaitUntil(std::move(pred), h); }
    void await_resume() const noexcept {}
};

}  // namespace cy
