#pragma once
// What a contact-begin handler receives. Pointers are valid for the duration of the call
// only; keep a Ref<> to anything you want to use later.

#include <array>
#include <span>

#include <glm/glm.hpp>

#include "platform/physics/PhysicsTypes.h"

namespace cy {

class GameObject;

struct Collision {
    /// Most contact points kept per collider pair; deeper manifolds keep their first ones.
    static constexpr int kMaxContacts = 8;

    Collider* collider = nullptr;      // the other collider
    Collider* thisCollider = nullptr;  // ours
    Rigidbody* rigidbody = nullptr;    // the other collider's body, or null when static
    GameObject* gameObject = nullptr;  // the other collider's object
    Transform* transform = nullptr;    // the other collider's transform
    /// Velocity of the other side relative to ours at the first contact point, taken
    /// before the step resolved the impact (m/s).
    glm::vec3 relativeVelocity{0.f};
    /// Total impulse the step applied to our side at this contact (N·s).
    glm::vec3 impulse{0.f};

    int contactCount() const { return count_; }
    const ContactPoint& GetContact(int i) const { return points_[static_cast<std::size_t>(i)]; }
    std::span<const ContactPoint> contacts() const { return {points_.data(), static_cast<std::size_t>(count_)}; }

    // Filled by the physics world.
    void ClearContacts() { count_ = 0; }
    void AddContact(const ContactPoint& p) {
        if (count_ < kMaxContacts) points_[static_cast<std::size_t>(count_++)] = p;
    }

private:
    std::array<ContactPoint, kMaxContacts> points_{};
    int count_ = 0;
};

}  // namespace cy
