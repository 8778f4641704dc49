/*
 * Places or turns a camera transform relative to a target. LateUpdate and Snap both go through
 * Place, which eases by the frame time or jumps straight to the goal, and then stores the target's
 * position. TargetVelocity needs that stored position from the previous call when the target has
 * no Rigidbody.
 */
#include "platform/vehicle/VehicleCameraRig.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleRegistry.h"

namespace cy {

namespace {
constexpr float kRadToDeg = 57.29578f;
// Below this speed the camera stays behind the nose even when following the motion, m/s.
constexpr float kFollowVelocitySpeed = 2.0f;

// Share of the remaining way to cover in this step, independent of frame rate: rate 6 at 1/60 s
// gives about 0.095. A rate of zero or less jumps at once.
float Ease(float rate, float dt) { return rate <= 0.0f ? 1.0f : 1.0f - std::exp(-rate * dt); }

glm::vec3 Horizontal(glm::vec3 v) {
    v.y = 0.0f;
    const float len = glm::length(v);
    return len > 1e-4f ? v / len : glm::vec3(0.0f);
}

// Rotation whose forward (+Z) points along `dir`, with +Y kept up.
glm::quat LookRotation(const glm::vec3& dir) {
    const glm::vec3 f = glm::normalize(dir);
    glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), f);
    // Looking straight up or down leaves no sideways direction, so a fixed one is used instead of
    // normalizing zero.
    if (glm::dot(right, right) < 1e-8f) right = glm::vec3(1, 0, 0);
    right = glm::normalize(right);
    const glm::vec3 up = glm::cross(f, right);
    return glm::normalize(glm::quat_cast(glm::mat3(right, up, f)));
}
}  // namespace

void VehicleCameraRig::Awake() { VehicleRegistry::Register(); }

Transform& VehicleCameraRig::Camera() const {
    Transform* cam = cameraTransform.get();
    return cam ? *cam : transform();
}

bool VehicleCameraRig::TargetVelocity(glm::vec3& v) const {
    const Transform* t = target.get();
    if (!t) return false;
    if (const Rigidbody* rb = t->gameObject().GetComponentInParent<Rigidbody>()) {
        v = rb->velocity();
        return true;
    }
    const float dt = Time::deltaTime();
    if (!haveLast_ || dt <= 0.0f) return false;
    v = (t->position() - lastTargetPos_) / dt;
    return true;
}

void VehicleCameraRig::Snap() { Place(0.0f, true); }

void VehicleCameraRig::LateUpdate() { Place(Time::deltaTime(), false); }

void VehicleCameraRig::Place(float dt, bool snap) {
    const Transform* t = target.get();
    if (!t) {
        // Keeps a later target from being measured against an outdated position.
        haveLast_ = false;
        return;
    }
    Transform& cam = Camera();
    const glm::vec3 targetPos = t->position();

    if (mode == Mode::LookAt) {
        const glm::vec3 toTarget = targetPos - cam.position();
        const float dist = glm::length(toTarget);
        if (dist > 1e-3f) {
            const float k = snap ? 1.0f : Ease(damping, dt);
            cam.SetRotation(glm::slerp(cam.rotation(), LookRotation(toTarget), k));
            if (autoFieldOfView) {
                // A radius of 4 m seen from 5 m wants about 77 degrees; from 4 m it wants 90,
                // which the default maximum cuts to 80.
                const float wanted = 2.0f * std::atan(std::max(0.0f, targetRadius) / dist) * kRadToDeg;
                // Keeps the clamp bounds in order even if the minimum is set above the maximum.
                const float lo = std::min(minimumFieldOfView, maximumFieldOfView);
                const float fov = std::clamp(wanted, lo, std::max(lo, maximumFieldOfView));
                fieldOfView += (fov - fieldOfView) * k;
            }
        }
    } else {
        // This holds the heading, not its reverse; subtracting it below puts the camera behind the
        // target.
        glm::vec3 back = Horizontal(t->forward());
        glm::vec3 v;
        if (followVelocity && TargetVelocity(v) && glm::length(glm::vec3(v.x, 0.0f, v.z)) > kFollowVelocitySpeed)
            back = Horizontal(v);
        // A target pointing straight up or down has no horizontal heading, so world +Z stands in.
        if (back == glm::vec3(0.0f)) back = glm::vec3(0, 0, 1);
        const glm::vec3 wanted = targetPos - back * distance + glm::vec3(0, height, 0);
        const float k = snap ? 1.0f : Ease(followDamping, dt);
        const glm::vec3 pos = cam.position() + (wanted - cam.position()) * k;
        const glm::vec3 view = targetPos + glm::vec3(0, height * viewHeightRatio, 0);
        const glm::vec3 look = view - pos;
        // With the camera almost at the viewed point there is no direction to look in, so the
        // rotation is kept.
        if (glm::dot(look, look) > 1e-6f) cam.SetPositionAndRotation(pos, LookRotation(look));
        else cam.SetPosition(pos);
    }
    // Must come after TargetVelocity has used the old value, or the measured motion would be zero.
    lastTargetPos_ = targetPos;
    haveLast_ = true;
}

}  // namespace cy
