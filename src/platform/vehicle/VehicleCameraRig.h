#pragma once
// The camera rig that follows the player's vehicle. Each late update it places a camera
// transform (its own unless `cameraTransform` is set):
//
//   SmoothFollow (1): behind the target (behind its motion with `followVelocity`) at
//     `distance` and `height`, looking at a point `height` × `viewHeightRatio` above it,
//     easing there at `followDamping`.
//   LookAt (3): stays where it is and turns to the target at `damping`; with
//     `autoFieldOfView` the field of view frames a sphere of `targetRadius` around the
//     target, never narrower than `minimumFieldOfView`.
//
// `fieldOfView` is the camera's, in degrees: other code (the boost) may change it too.

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace cy {

class VehicleCameraRig final : public Component {
public:
    enum class Mode { SmoothFollow = 1, LookAt = 3 };

    Ref<Transform> target;
    /// The camera moved by the rig; none means this object's transform.
    Ref<Transform> cameraTransform;
    Mode mode = Mode::SmoothFollow;

    // Smooth follow
    /// Distance behind the target, m.
    float distance = 6.0f;
    /// Height above the target, m.
    float height = 2.5f;
    /// The camera looks at height × this ratio above the target.
    float viewHeightRatio = 0.45f;
    /// Stay behind the target's motion (when it moves) rather than its nose.
    bool followVelocity = true;
    /// How quickly the camera catches up, 1/s.
    float followDamping = 6.0f;

    // Look at
    bool autoFieldOfView = false;
    /// Radius of the sphere kept in view, m.
    float targetRadius = 4.0f;
    /// How quickly the camera turns and zooms, 1/s.
    float damping = 50.0f;
    /// Narrowest automatic field of view, degrees.
    float minimumFieldOfView = 60.0f;
    /// Widest automatic field of view, degrees.
    float maximumFieldOfView = 80.0f;

    /// Vertical field of view of the camera, degrees.
    float fieldOfView = 60.0f;

    /// Puts the camera where it should be now, without easing (after a cut or a new target).
    void Snap();

    void Awake() override;
    void LateUpdate() override;

private:
    Transform& Camera() const;
    bool TargetVelocity(glm::vec3& v) const;
    void Place(float dt, bool snap);

    glm::vec3 lastTargetPos_{0.0f};
    bool haveLast_ = false;
};

}  // namespace cy
