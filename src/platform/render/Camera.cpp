/*
 * Converts points between world, viewport and screen space, builds the view and projection
 * matrices, and picks the main camera. Screen functions go through viewport coordinates, which are
 * scaled to -1..1 before the field of view or orthographic size is applied. The point and ray
 * functions repeat the projection's arithmetic by hand instead of inverting its matrix, so a
 * change to the projection has to be made in them too. Enabled cameras sit in the render system's
 * live list, which main() searches.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/core/Transform.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Screen.h"

namespace cy {

// Walks the live list once. ForEach can't be left early, so the null checks keep later cameras
// from replacing the first match. Returns null without an engine or a render system.
Camera* Camera::main() {
    Engine* e = Engine::Current();
    RenderSystem* s = e ? e->GetSystem<RenderSystem>() : nullptr;
    if (!s) return nullptr;
    Camera* tagged = nullptr;
    Camera* first = nullptr;
    s->cameras().ForEach([&](Camera& c) {
        if (c.gameObject().isDestroying()) return;
        if (!first) first = &c;
        if (!tagged && c.gameObject().CompareTag("MainCamera")) tagged = &c;
    });
    return tagged ? tagged : first;
}

// Held to at least 1 because aspect() and ScreenToViewport divide by it. A rect 0.25 wide on a
// 1366-pixel screen gives 341.5, which rounds to 342.
int Camera::pixelWidth() const {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(Screen::width()) * rect.z)));
}

int Camera::pixelHeight() const {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(Screen::height()) * rect.w)));
}

float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

glm::mat4 Camera::worldToCameraMatrix() const {
    const glm::mat4 pose = glm::translate(glm::mat4(1.f), transform().position()) * glm::mat4_cast(transform().rotation());
    return glm::inverse(pose);
}

glm::mat4 Camera::projectionMatrix() const {
    const float a = aspect();
    // The size is half the height: 5 at an aspect of 2 shows x from -10 to 10 and y from -5 to 5.
    if (orthographic)
        return glm::orthoLH_NO(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                               nearClipPlane, farClipPlane);
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), a, nearClipPlane, farClipPlane);
}

glm::vec2 Camera::ScreenToViewport(glm::vec2 pixel) const {
    const float sw = static_cast<float>(Screen::width()), sh = static_cast<float>(Screen::height());
    // With rect (0.5, 0, 0.5, 1) on a 1920x1080 screen, pixel (1440, 540) gives (480 / 960, 540 /
    // 1080), the viewport's centre. Pixels outside the viewport fall outside 0..1; nothing is
    // clamped.
    return {(pixel.x - rect.x * sw) / static_cast<float>(pixelWidth()),
            (pixel.y - rect.y * sh) / static_cast<float>(pixelHeight())};
}

Ray Camera::ViewportPointToRay(glm::vec2 viewport) const {
    const glm::vec2 ndc = viewport * 2.f - 1.f;
    const glm::quat rot = transform().rotation();
    const glm::vec3 pos = transform().position();
    Ray ray;
    if (orthographic) {
        // Orthographic rays are parallel: the viewport point shifts the origin and leaves the
        // direction alone.
        const glm::vec3 local(ndc.x * orthographicSize * aspect(), ndc.y * orthographicSize, nearClipPlane);
        ray.origin = pos + rot * local;
        ray.direction = glm::normalize(rot * glm::vec3(0.f, 0.f, 1.f));
        return ray;
    }
    const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
    const glm::vec3 d(ndc.x * t * aspect(), ndc.y * t, 1.f);
    // d has z = 1, so scaling it by nearClipPlane lands exactly on the near plane; normalizing it
    // first would break that. With a 90 degree view, aspect 1 and viewport (1, 0.5), d is (1, 0,
    // 1) and a near plane of 0.3 starts the ray at (0.3, 0, 0.3) in the camera's frame.
    ray.origin = pos + rot * (d * nearClipPlane);
    ray.direction = glm::normalize(rot * d);
    return ray;
}

Ray Camera::ScreenPointToRay(glm::vec2 pixel) const { return ViewportPointToRay(ScreenToViewport(pixel)); }

glm::vec3 Camera::WorldToViewportPoint(glm::vec3 world) const {
    const glm::vec3 p = glm::vec3(worldToCameraMatrix() * glm::vec4(world, 1.f));
    glm::vec2 ndc;
    if (orthographic) {
        ndc = {p.x / (orthographicSize * aspect()), p.y / orthographicSize};
    } else {
        const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
        // Points level with the camera have no projection; keep them far off to the side.
        const float z = std::abs(p.z) > 1e-6f ? p.z : 1e-6f;
        ndc = {p.x / (z * t * aspect()), p.y / (z * t)};
    }
    // z is the unadjusted distance, negative behind the camera, where the perspective divide also
    // mirrors x and y. Callers must check z before using the position.
    return {(ndc.x + 1.f) * 0.5f, (ndc.y + 1.f) * 0.5f, p.z};
}

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world) const {
    const glm::vec3 v = WorldToViewportPoint(world);
    const float sw = static_cast<float>(Screen::width()), sh = static_cast<float>(Screen::height());
    return {rect.x * sw + v.x * static_cast<float>(pixelWidth()), rect.y * sh + v.y * static_cast<float>(pixelHeight()), v.z};
}

// Undoes WorldToScreenPoint. In perspective the sideways offset grows with screen.z, so a z of 0
// gives the camera's own position for every pixel.
glm::vec3 Camera::ScreenToWorldPoint(glm::vec3 screen) const {
    const glm::vec2 ndc = ScreenToViewport({screen.x, screen.y}) * 2.f - 1.f;
    glm::vec3 local;
    if (orthographic) {
        local = {ndc.x * orthographicSize * aspect(), ndc.y * orthographicSize, screen.z};
    } else {
        const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
        local = {ndc.x * t * aspect() * screen.z, ndc.y * t * screen.z, screen.z};
    }
    return transform().position() + transform().rotation() * local;
}

void Camera::OnEnable() {
    if (Engine* e = Engine::Current()) e->GetOrCreateSystem<RenderSystem>().cameras().Add(this);
}

void Camera::OnDisable() {
    if (Engine* e = Engine::Current())
        if (RenderSystem* s = e->GetSystem<RenderSystem>()) s->cameras().Remove(this);
}

namespace {
const bool registered = [] {
    RegisterEnum<CameraClearFlags>({{"Skybox", CameraClearFlags::Skybox},
                                    {"SolidColor", CameraClearFlags::SolidColor},
                                    {"Depth", CameraClearFlags::Depth},
                                    {"Nothing", CameraClearFlags::Nothing}});
    ComponentType<Camera>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth)
        .Field("rect", &Camera::rect)
        .Field("cullingMask", &Camera::cullingMask);
    return true;
}();
}  // namespace

}  // namespace cy
