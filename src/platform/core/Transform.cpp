/*
 * Stores local position, rotation and scale as the source values and computes the world pose from
 * them on demand. Setters write local values, converting world input through the parent, and flag
 * the transform and its cached descendants as dirty. The next world read goes through UpdateWorld,
 * which brings the ancestors up to date first and then caches the result. Separate counters report
 * pose changes to watchers; simulation poses bypass them. SetParent keeps child lists, scene
 * roots, watch counts and scene pointers in step.
 */
#include "platform/core/Transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace cy {

namespace {
// Shared by all transforms, so each MarkDirty hands out a version that no other transform has
// received.
std::uint64_t g_poseCounter = 0;
std::uint64_t g_watchedChanges = 0;

// Takes degrees as x pitch, y yaw, z roll. For example (0, 90, 0) turns forward (0, 0, 1) into (1,
// 0, 0).
glm::quat EulerToQuat(glm::vec3 deg) {
    const glm::vec3 r = glm::radians(deg);
    // Roll, then pitch, then yaw.
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

// Maps an angle into [0, 360): fmod keeps the sign, so -90 becomes 270. A tiny negative such as
// -0.00001 rounds to 360 when 360 is added, and the last check turns that into 0.
float Wrap360(float a) {
    a = std::fmod(a, 360.f);
    if (a < 0.f) a += 360.f;
    if (a >= 359.9999f) a = 0.f;
    return a;
}

glm::vec3 QuatToEuler(glm::quat q) {
    // Inverse of yaw * pitch * roll (Y, X, Z).
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // m[col][row]
    const float sinPitch = -m[2][1];
    float pitch, yaw, roll;
    // Close to straight up or down, yaw and roll turn about the same axis and cannot be told
    // apart. The whole turn goes into yaw: (90, 30, 10) reads back as (90, 20, 0).
    if (sinPitch >= 0.99999f || sinPitch <= -0.99999f) {
        pitch = sinPitch > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        yaw = std::atan2(-m[0][2], m[0][0]);
        roll = 0.f;
    } else {
        pitch = std::asin(std::clamp(sinPitch, -1.f, 1.f));
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    }
    return {Wrap360(glm::degrees(pitch)), Wrap360(glm::degrees(yaw)), Wrap360(glm::degrees(roll))};
}
}  // namespace

// The version and watch counter change even if the transform is already dirty, when MarkWorldDirty
// returns at once. Descendants keep their own poseVersion_.
void Transform::MarkDirty() {
    poseVersion_ = ++g_poseCounter;
    if (watchesBelow_) ++g_watchedChanges;
    MarkWorldDirty();
}

Transform::~Transform() {
    // Children go before their parents: the parent's count must not keep this one's watches.
    if (parent_ && watchesBelow_) parent_->AddWatchesUp(-static_cast<std::int64_t>(watchesBelow_));
    // Without this the parent's cached list would still point at the destroyed transform.
    Unlist();
}

// Applies the change from here up to the root, so each count covers the watches on a transform and
// its whole subtree.
void Transform::AddWatchesUp(std::int64_t delta) {
    for (Transform* t = this; t; t = t->parent_) t->watchesBelow_ = static_cast<std::uint32_t>(t->watchesBelow_ + delta);
}

void Transform::WatchPose() {
    AddWatchesUp(1);
    ++g_watchedChanges;
}

// Must pair with a WatchPose on the same transform: the count includes descendants' watches, so
// the zero check does not detect an extra call.
void Transform::UnwatchPose() {
    if (watchesBelow_ > 0) AddWatchesUp(-1);
}

std::uint64_t Transform::watchedPoseChanges() { return g_watchedChanges; }

void Transform::MarkWorldDirty() {
    // A dirty transform's descendants are dirty too (cleaning one cleans its ancestors first).
    if (worldDirty_) return;
    worldDirty_ = true;
    // The list holds just the direct children whose world values are up to date. It is emptied
    // here, and each next link is read before being cleared; a child returns to it when
    // UpdateWorld cleans it.
    Transform* c = firstCached_;
    firstCached_ = nullptr;
    while (c) {
        Transform* next = c->nextCached_;
        c->nextCached_ = nullptr;
        c->listedCached_ = false;
        c->MarkWorldDirty();
        c = next;
    }
}

// Needs parent_ to be still the parent whose list holds this transform. Walking the links by
// address lets the head be removed like other entries.
void Transform::Unlist() {
    if (!listedCached_) return;
    if (parent_)
        for (Transform** link = &parent_->firstCached_; *link; link = &(*link)->nextCached_)
            if (*link == this) {
                *link = nextCached_;
                break;
            }
    nextCached_ = nullptr;
    listedCached_ = false;
}

void Transform::UpdateWorld() const {
    if (!worldDirty_) return;
    // The local matrix is put together directly: translation times rotation times scale
    // comes to the rotation's columns scaled, with the position as the last column, and the
    // products glm would form there add only exact zeros and ones.
    glm::mat4 local = glm::mat4_cast(localRotation_);
    local[0] *= localScale_.x;
    local[1] *= localScale_.y;
    local[2] *= localScale_.z;
    local[3] = glm::vec4(localPosition_, 1.f);
    if (parent_) {
        // The parent's cached values are read directly below, so they must be current first.
        parent_->UpdateWorld();
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        worldScale_ = parent_->worldScale_ * localScale_;
        worldPosition_ = glm::vec3(parent_->localToWorld_ * glm::vec4(localPosition_, 1.f));
        localToWorld_ = parent_->localToWorld_ * local;
    } else {
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
        worldPosition_ = localPosition_;
        localToWorld_ = local;
    }
    worldDirty_ = false;
    // Listing itself lets the parent's next MarkWorldDirty reach this transform; otherwise its
    // cached world pose would go stale.
    if (parent_ && !listedCached_) {
        nextCached_ = parent_->firstCached_;
        parent_->firstCached_ = const_cast<Transform*>(this);
        listedCached_ = true;
    }
}

void Transform::SetLocalPosition(glm::vec3 p) {
    localPosition_ = p;
    MarkDirty();
}
void Transform::SetLocalRotation(glm::quat q) {
    localRotation_ = glm::normalize(q);
    MarkDirty();
}
void Transform::SetLocalScale(glm::vec3 s) {
    localScale_ = s;
    MarkDirty();
}
glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(glm::vec3 d) { SetLocalRotation(EulerToQuat(d)); }

glm::vec3 Transform::position() const {
    UpdateWorld();
    return worldPosition_;
}
void Transform::SetPosition(glm::vec3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }
glm::quat Transform::rotation() const {
    UpdateWorld();
    return worldRotation_;
}
void Transform::SetRotation(glm::quat q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}
void Transform::SetPositionAndRotation(glm::vec3 p, glm::quat q) {
    SetWorldPoseQuietly(p, q);
    MarkDirty();
}

// Converts a world pose to local values without touching poseVersion_ or the watch counter.
// SetPositionAndRotation adds that through MarkDirty; SetPoseFromSimulation does not.
void Transform::SetWorldPoseQuietly(glm::vec3 p, glm::quat q) {
    if (parent_) {
        localPosition_ = parent_->InverseTransformPoint(p);
        localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * q);
    } else {
        localPosition_ = p;
        localRotation_ = glm::normalize(q);
    }
    MarkWorldDirty();
}
void Transform::SetPoseFromSimulation(glm::vec3 p, glm::quat q) { SetWorldPoseQuietly(p, q); }

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }
void Transform::SetEulerAngles(glm::vec3 d) { SetRotation(EulerToQuat(d)); }
glm::vec3 Transform::lossyScale() const {
    UpdateWorld();
    return worldScale_;
}

const glm::mat4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return localToWorld_;
}
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }
glm::vec3 Transform::TransformPoint(glm::vec3 p) const { return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.f)); }
// Undoes translation, rotation and scale in that order, so world scale must have no zero
// component. With an unrotated transform at (10, 0, 0) and scale 2, world (12, 0, 0) gives (1, 0,
// 0).
glm::vec3 Transform::InverseTransformPoint(glm::vec3 p) const {
    UpdateWorld();
    const glm::vec3 d = glm::inverse(worldRotation_) * (p - worldPosition_);
    return d / worldScale_;
}
glm::vec3 Transform::TransformDirection(glm::vec3 d) const { return rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(glm::vec3 d) const { return glm::inverse(rotation()) * d; }
// The zero w drops the translation, while rotation and scale still apply; TransformDirection only
// rotates.
glm::vec3 Transform::TransformVector(glm::vec3 v) const { return glm::vec3(localToWorldMatrix() * glm::vec4(v, 0.f)); }
glm::vec3 Transform::InverseTransformVector(glm::vec3 v) const {
    UpdateWorld();
    return (glm::inverse(worldRotation_) * v) / worldScale_;
}

void Transform::Translate(glm::vec3 delta, bool worldSpace) {
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}
void Transform::Rotate(glm::vec3 eulerDegrees, bool worldSpace) {
    const glm::quat r = EulerToQuat(eulerDegrees);
    // Multiplying on the left turns about the world axes, on the right about the transform's own
    // axes.
    if (worldSpace)
        SetRotation(r * rotation());
    else
        SetLocalRotation(localRotation_ * r);
}
void Transform::LookAt(glm::vec3 worldPoint, glm::vec3 worldUp) {
    glm::vec3 f = worldPoint - position();
    if (glm::dot(f, f) < 1e-12f) return;
    f = glm::normalize(f);
    glm::vec3 r = glm::cross(worldUp, f);
    // A view direction parallel to worldUp gives no usable cross product, so world Z stands in.
    // Looking straight up then gives right (-1, 0, 0) and up (0, 0, 1).
    if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::vec3(0, 0, 1), f);
    r = glm::normalize(r);
    const glm::vec3 u = glm::cross(f, r);
    SetRotation(glm::quat_cast(glm::mat3(r, u, f)));
}

// Matches one path part per pass against direct children, taking the first with that name. Empty
// parts and "." are skipped, so an empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject().name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

// A transform counts as its own child, which also makes SetParent refuse to parent it to itself.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

void Transform::DetachFromParent() {
    // Comes before parent_ is cleared, since Unlist searches the old parent's list.
    Unlist();
    if (parent_) {
        if (watchesBelow_) parent_->AddWatchesUp(-static_cast<std::int64_t>(watchesBelow_));
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        parent_ = nullptr;
    } else if (Scene* s = gameObject().scene()) {
        s->RemoveRoot(&gameObject());
    }
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && newParent->IsChildOf(*this)) return;  // would make a cycle
    // World values are read before detaching, while the old parent still defines them.
    const glm::vec3 wp = position();
    const glm::quat wr = rotation();
    const glm::vec3 ws = lossyScale();
    DetachFromParent();
    GameObject& go = gameObject();
    parent_ = newParent;
    if (newParent) {
        newParent->children_.push_back(this);
        if (watchesBelow_) newParent->AddWatchesUp(watchesBelow_);
        go.scene_ = newParent->gameObject().scene_;
        // Children follow their parent's scene.
        std::vector<Transform*> stack(children_.begin(), children_.end());
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->gameObject().scene_ = go.scene_;
            stack.insert(stack.end(), t->children_.begin(), t->children_.end());
        }
    } else if (go.scene_) {
        go.scene_->AddRoot(&go);
    }
    if (worldPositionStays) {
        if (newParent) {
            localPosition_ = newParent->InverseTransformPoint(wp);
            localRotation_ = glm::normalize(glm::inverse(newParent->rotation()) * wr);
            // Divides per axis: world scale 2 under a parent of scale 4 gives local scale 0.5.
            localScale_ = ws / newParent->lossyScale();
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    MarkDirty();
    // A root has no parent to switch it off, so true is passed.
    go.RefreshActiveInHierarchy(newParent ? newParent->gameObject().activeInHierarchy() : true);
}

}  // namespace cy
