#pragma once
// Position, rotation and scale of a scene object relative to its parent. World values are
// cached and recomputed lazily when this transform or an ancestor changes.

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Component.h"

namespace cy {

class Transform final : public Component {
public:
    ~Transform() override;
    glm::vec3 localPosition() const { return localPosition_; }
    void SetLocalPosition(glm::vec3 p);
    glm::quat localRotation() const { return localRotation_; }
    void SetLocalRotation(glm::quat q);
    glm::vec3 localScale() const { return localScale_; }
    void SetLocalScale(glm::vec3 s);
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(glm::vec3 degrees);

    glm::vec3 position() const;
    void SetPosition(glm::vec3 p);
    glm::quat rotation() const;
    void SetRotation(glm::quat q);
    void SetPositionAndRotation(glm::vec3 p, glm::quat q);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(glm::vec3 degrees);
    /// World scale, ignoring rotation-induced shear.
    glm::vec3 lossyScale() const;

    Transform* parent() const { return parent_; }
    /// Re-parents; with `worldPositionStays` the world pose is kept, else the local pose.
    /// A null parent makes the object a root of its scene.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const { return children_[static_cast<std::size_t>(i)]; }
    const std::vector<Transform*>& children() const { return children_; }
    /// Finds a descendant by a slash-separated path of names ("Body/DoorLeft").
    Transform* Find(std::string_view path) const;
    Transform* root() const;
    bool IsChildOf(const Transform& other) const;

    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;
    glm::vec3 TransformPoint(glm::vec3 p) const;
    glm::vec3 InverseTransformPoint(glm::vec3 p) const;
    glm::vec3 TransformDirection(glm::vec3 d) const;
    glm::vec3 InverseTransformDirection(glm::vec3 d) const;
    glm::vec3 TransformVector(glm::vec3 v) const;
    glm::vec3 InverseTransformVector(glm::vec3 v) const;
    const glm::mat4& localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;

    void Translate(glm::vec3 delta, bool worldSpace = false);
    void Rotate(glm::vec3 eulerDegrees, bool worldSpace = false);
    void LookAt(glm::vec3 worldPoint, glm::vec3 worldUp = {0, 1, 0});

    /// Places the transform where a simulation moved it: like SetPositionAndRotation, but
    /// not counted as a change of pose (the simulation already knows where it is).
    void SetPoseFromSimulation(glm::vec3 position, glm::quat rotation);

    /// Asks to hear of pose changes at this transform and above it (counted: each call is
    /// undone by one UnwatchPose). Watching alone counts as a change.
    void WatchPose();
    void UnwatchPose();
    /// Moves on whenever the pose of a watched transform or of an ancestor of one is set (not
    /// by a simulation): a watcher that saw the same value before may skip comparing its
    /// transforms' pose versions, none of them has changed.
    static std::uint64_t watchedPoseChanges();

    /// Changes whenever this transform's or an ancestor's pose is set (not by a simulation).
    std::uint64_t poseVersion() const {
        std::uint64_t v = poseVersion_;
        for (const Transform* p = parent_; p; p = p->parent_) v = p->poseVersion_ > v ? p->poseVersion_ : v;
        return v;
    }

private:
    friend class GameObject;
    friend class ContentBuilder;
    friend class Engine;
    void MarkDirty();
    void MarkWorldDirty();
    /// Sets the world pose without counting it as a change of pose.
    void SetWorldPoseQuietly(glm::vec3 position, glm::quat rotation);
    void UpdateWorld() const;
    void DetachFromParent();
    /// Adds `delta` watches to this transform and every ancestor.
    void AddWatchesUp(std::int64_t delta);

    glm::vec3 localPosition_{0.f};
    glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale_{1.f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;

    mutable bool worldDirty_ = true;
    // The children whose world values are cached, linked through them: a change of pose only
    // has to reach those, not every part of a car the physics moves each step. A cached
    // child is always in its parent's list; a listed child may have gone stale since.
    mutable Transform* firstCached_ = nullptr;
    mutable Transform* nextCached_ = nullptr;
    mutable bool listedCached_ = false;
    void Unlist();
    mutable glm::mat4 localToWorld_{1.f};
    mutable glm::vec3 worldPosition_{0.f};
    mutable glm::quat worldRotation_{1.f, 0.f, 0.f, 0.f};
    mutable glm::vec3 worldScale_{1.f};
    std::uint64_t poseVersion_ = 0;  // of this transform's own last change
    // Watches on this transform and its descendants: a pose set here concerns a watcher
    // exactly when this is above zero (a physics world watches its colliders and bodies, and
    // so learns in one comparison that no game code moved any of them).
    std::uint32_t watchesBelow_ = 0;
};

}  // namespace cy
