#pragma once
// Keyframed transform animation: a clip moves, turns and scales objects of a hierarchy
// (found by path from the animated object; "" is the object itself) through linear keys.

#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Object.h"
#include "platform/core/Reflect.h"

namespace cy {

class Transform;

enum class WrapMode {
    Once,          ///< plays to the end and stops there
    Loop,          ///< starts again from the beginning
    PingPong,      ///< runs back and forth
    ClampForever,  ///< plays to the end and keeps holding the last pose
};

struct Vec3Key {
    float time = 0.f;  ///< s
    glm::vec3 value{0.f};
};

struct QuatKey {
    float time = 0.f;  ///< s
    glm::quat value{1.f, 0.f, 0.f, 0.f};  ///< content: Euler degrees [x, y, z] or [x, y, z, w]
};

/// The keys of one animated object, in its parent's frame (local pose).
struct TransformCurve {
    std::string path;  ///< from the animated object ("Body/Fin"); "" is the object itself
    std::vector<Vec3Key> position;  ///< m
    std::vector<QuatKey> rotation;
    std::vector<Vec3Key> scale;
};

struct AnimationClip {
    std::string name;
    float length = 1.f;  ///< s
    WrapMode wrapMode = WrapMode::Loop;
    std::vector<TransformCurve> curves;

    /// Clip time for `t` seconds of playing, by the wrap mode.
    float WrapTime(float t) const;
    /// True once a Once clip has played through.
    bool Finished(float t) const { return wrapMode == WrapMode::Once && t >= length; }
};

glm::vec3 SampleKeys(const std::vector<Vec3Key>& keys, float t);
glm::quat SampleKeys(const std::vector<QuatKey>& keys, float t);

/// A clip tied to the objects it moves under one root, with their rest poses (taken when
/// bound) for channels a clip leaves alone while blending.
class ClipBinding {
public:
    void Bind(const AnimationClip& clip, Transform& root);
    bool bound() const { return bound_; }

    /// Poses the objects at clip time `t` (already wrapped). With `weight` < 1 the pose is
    /// blended from `from` (another binding on the same root, at time `fromTime`).
    void Apply(const AnimationClip& clip, float t, float weight, const ClipBinding* from, const AnimationClip* fromClip,
               float fromTime) const;

private:
    struct Target {
        Ref<Transform> transform;
        glm::vec3 restPosition{0.f};
        glm::quat restRotation{1.f, 0.f, 0.f, 0.f};
        glm::vec3 restScale{1.f};
    };
    std::vector<Target> targets_;  // one per curve
    bool bound_ = false;
};

}  // namespace cy
