#pragma once
// Base of everything that lives in a scene (objects and components) and the weak handle
// through which one thing refers to another. A handle reads empty once its target is gone,
// so no reference ever dangles.

#include <cstdint>
#include <memory>
#include <string>

namespace cy {

class Object;

namespace detail {
// Shared between an object and every handle to it; the object clears `target` when it dies.
struct Anchor {
    Object* target = nullptr;
};
}  // namespace detail

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::shared_ptr<detail::Anchor>& anchor() const { return anchor_; }
    /// Unique for the run; never reused.
    std::uint64_t instanceId() const { return id_; }

protected:
    /// Empties every handle to this object now (before the destructor chain runs).
    void ReleaseHandles() { anchor_->target = nullptr; }

private:
    std::shared_ptr<detail::Anchor> anchor_;
    std::uint64_t id_;
};

/// Weak handle. Empty when default-made, made from null, or when the target was destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : anchor_(p ? static_cast<const Object*>(p)->anchor() : nullptr) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& o) : Ref(o.get()) {}

    T* get() const { return anchor_ && anchor_->target ? static_cast<T*>(anchor_->target) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { anchor_.reset(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    std::shared_ptr<detail::Anchor> anchor_;
};

}  // namespace cy
