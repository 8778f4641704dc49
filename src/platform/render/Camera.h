#pragma once
// A view into the scene. The camera looks along its transform's +Z with +Y up (our
// left-handed frame); screen points are pixels with the origin at the lower-left corner of
// the screen (Screen::width() x Screen::height()), and `rect` places the camera's viewport
// on the screen in 0..1 units.

#include <cstddef>

#include <glm/glm.hpp>

#include "platform/core/Component.h"
#include "platform/math/Color.h"
#include "platform/render/LiveList.h"
#include "platform/render/Ray.h"

namespace cy {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
public:
    float fieldOfView = 60.f;     ///< vertical, degrees
    float nearClipPlane = 0.3f;   ///< m
    float farClipPlane = 1000.f;  ///< m
    bool orthographic = false;
    float orthographicSize = 5.f;  ///< half the view height, m (orthographic only)
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.192f, 0.302f, 0.475f, 1.f};
    /// Drawing order: higher depth draws later (on top).
    float depth = 0.f;
    /// Viewport on the screen: x, y, width, height in 0..1.
    glm::vec4 rect{0.f, 0.f, 1.f, 1.f};
    /// Bit n set: objects on layer n are drawn.
    int cullingMask = -1;

    /// The enabled camera on an active object tagged "MainCamera" (the first one), else the
    /// first enabled camera; null when there is none.
    static Camera* main();

    int pixelWidth() const;
    int pixelHeight() const;
    /// Viewport width over height.
    float aspect() const;

    /// World to the camera's own frame (+Z forward), ignoring the transform's scale.
    glm::mat4 worldToCameraMatrix() const;
    /// The camera frame to clip space (left-handed, depth -1..1).
    glm::mat4 projectionMatrix() const;

    /// The ray from the near plane through a screen pixel.
    Ray ScreenPointToRay(glm::vec2 pixel) const;
    /// The ray through a viewport point (0..1 across the camera's own viewport).
    Ray ViewportPointToRay(glm::vec2 viewport) const;
    /// Pixels (x, y) and the distance in front of the camera (z, m).
    glm::vec3 WorldToScreenPoint(glm::vec3 world) const;
    /// Viewport units (x, y) and the distance in front of the camera (z, m).
    glm::vec3 WorldToViewportPoint(glm::vec3 world) const;
    /// The world point at pixel (x, y), z metres in front of the camera.
    glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class LiveList<Camera>;
    glm::vec2 ScreenToViewport(glm::vec2 pixel) const;
    std::size_t liveSlot_ = kNoLiveSlot;
};

}  // namespace cy
