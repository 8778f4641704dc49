/*
 * Builds tweens that drive a transform's position, rotation or scale. Each shortcut pairs a getter
 * and a setter for one property, wraps them in a plugin that works out the values, and passes it
 * to Make, which registers it with the manager and ties the tween to the transform. The returned
 * handle can be configured further by chaining. World and local variants differ only in which
 * accessors they hand over.
 */
#include "platform/tween/TransformTweens.h"

#include <memory>

#include "platform/core/Transform.h"
#include "platform/tween/Tweens.h"

namespace cy {

namespace {

// Without a manager the plugin is destroyed here and the caller gets an inactive handle, on which
// later settings do nothing. Setting the target matters because the accessors hold a raw pointer,
// so a new shortcut should go through here too.
Tween Make(Transform& t, std::unique_ptr<TweenPlugin> plugin, float duration) {
    TweenManager* m = Tweens::Manager();
    if (!m) return Tween{};
    Tween tw = m->Add(std::move(plugin), duration);
    tw.SetTarget(&t);
    return tw;
}

// Getters and setters hold the raw transform: the tween's target ends it before the
// transform goes, so they never see a dead one.
auto GetPosition(Transform* p) {
    return [p] { return p->position(); };
}
auto SetPosition(Transform* p) {
    return [p](glm::vec3 v) { p->SetPosition(v); };
}
auto GetLocalPosition(Transform* p) {
    return [p] { return p->localPosition(); };
}
auto SetLocalPosition(Transform* p) {
    return [p](glm::vec3 v) { p->SetLocalPosition(v); };
}
auto GetRotation(Transform* p) {
    return [p] { return p->rotation(); };
}
auto SetRotation(Transform* p) {
    return [p](glm::quat q) { p->SetRotation(q); };
}
auto GetLocalRotation(Transform* p) {
    return [p] { return p->localRotation(); };
}
auto SetLocalRotation(Transform* p) {
    return [p](glm::quat q) { p->SetLocalRotation(q); };
}
auto GetLocalScale(Transform* p) {
    return [p] { return p->localScale(); };
}
auto SetLocalScale(Transform* p) {
    return [p](glm::vec3 v) { p->SetLocalScale(v); };
}

}  // namespace

Tween DOMove(Transform& t, glm::vec3 to, float duration) {
    return Make(t, std::make_unique<ValuePlugin<glm::vec3>>(GetPosition(&t), SetPosition(&t), to), duration);
}

Tween DOLocalMove(Transform& t, glm::vec3 to, float duration) {
    return Make(t, std::make_unique<ValuePlugin<glm::vec3>>(GetLocalPosition(&t), SetLocalPosition(&t), to), duration);
}

Tween DORotate(Transform& t, glm::vec3 eulerDegrees, float duration, RotateMode mode) {
    return Make(t, std::make_unique<RotationPlugin>(GetRotation(&t), SetRotation(&t), eulerDegrees, mode), duration);
}

Tween DOLocalRotate(Transform& t, glm::vec3 eulerDegrees, float duration, RotateMode mode) {
    return Make(t, std::make_unique<RotationPlugin>(GetLocalRotation(&t), SetLocalRotation(&t), eulerDegrees, mode),
                duration);
}

// No rotate mode is passed: a quaternion names an orientation and not a number of turns, so 10 and
// 370 degrees would be the same goal.
Tween DORotateQuaternion(Transform& t, glm::quat to, float duration) {
    return Make(t, std::make_unique<RotationPlugin>(GetRotation(&t), SetRotation(&t), to), duration);
}

Tween DOLocalRotateQuaternion(Transform& t, glm::quat to, float duration) {
    return Make(t, std::make_unique<RotationPlugin>(GetLocalRotation(&t), SetLocalRotation(&t), to), duration);
}

// The goal is fixed at the call, so a delay or a later move of the transform does not change it.
// From position (1, 0, 0) to the point (1, 0, 5), the direction handed on is (0, 0, 5), not
// normalised here.
Tween DOLookAt(Transform& t, glm::vec3 worldPoint, float duration, glm::vec3 up) {
    const glm::quat to = LookRotation(worldPoint - t.position(), up);
    return DORotateQuaternion(t, to, duration);
}

Tween DOScale(Transform& t, glm::vec3 to, float duration) {
    return Make(t, std::make_unique<ValuePlugin<glm::vec3>>(GetLocalScale(&t), SetLocalScale(&t), to), duration);
}

// One factor for all axes: 2 becomes (2, 2, 2).
Tween DOScale(Transform& t, float to, float duration) { return DOScale(t, glm::vec3(to), duration); }

Tween DOPunchScale(Transform& t, glm::vec3 punch, float duration, int vibrato, float elasticity) {
    Tween tw = Make(t, std::make_unique<PunchPlugin>(GetLocalScale(&t), SetLocalScale(&t), punch, vibrato, elasticity),
                    duration);
    // Replaces the default OutQuad, which would bend the timing of the swings. The handle is
    // returned by value, as SetEase gives back a reference to the local one.
    return tw.SetEase(Ease::Linear);
}

Tween DOPunchPosition(Transform& t, glm::vec3 punch, float duration, int vibrato, float elasticity) {
    Tween tw = Make(t, std::make_unique<PunchPlugin>(GetLocalPosition(&t), SetLocalPosition(&t), punch, vibrato, elasticity),
                    duration);
    return tw.SetEase(Ease::Linear);
}

Tween DOPath(Transform& t, std::vector<glm::vec3> waypoints, float duration, PathType type, int resolution) {
    // The waypoints arrive by value and are moved on, so a vector the caller keeps is not changed.
    return Make(t,
                std::make_unique<PathPlugin>(GetPosition(&t), SetPosition(&t), std::move(waypoints), type, resolution),
                duration);
}

Tween DOLocalPath(Transform& t, std::vector<glm::vec3> waypoints, float duration, PathType type, int resolution) {
    return Make(t,
                std::make_unique<PathPlugin>(GetLocalPosition(&t), SetLocalPosition(&t), std::move(waypoints), type,
                                             resolution),
                duration);
}

}  // namespace cy
