/*
 * Turns keyframes into local poses. WrapTime folds playing time into the clip's range, SampleKeys
 * interpolates between the two keys around that time, and ClipBinding writes the results to the
 * transforms that Bind found. Apply covers a cross-fade in two passes: first the objects the
 * incoming clip has curves for, then those only the outgoing clip moves. Keys must be sorted by
 * time, and a binding must be applied with the clip it was bound to, because curves and targets
 * are paired by index.
 */
#include "platform/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace cy {

float AnimationClip::WrapTime(float t) const {
    // Also keeps fmod from dividing by zero, which would give NaN.
    if (length <= 0.f) return 0.f;
    switch (wrapMode) {
        case WrapMode::Loop:
            // With length 2, t = 5 gives 1, and t = 2 gives 0, so the exact end already shows the
            // first pose. Negative times, as from a negative speed, hold at 0.
            return std::fmod(std::max(0.f, t), length);
        case WrapMode::PingPong: {
            // One round trip lasts twice the length. With length 2, t = 3 is on the way back and
            // gives 4 - 3 = 1, while t = 5 wraps to 1 on the way out.
            const float m = std::fmod(std::max(0.f, t), 2.f * length);
            return m <= length ? m : 2.f * length - m;
        }
        case WrapMode::Once:
        case WrapMode::ClampForever:
            return std::clamp(t, 0.f, length);
    }
    return t;
}

namespace {
// Index of the last key at or before t (keys sorted by time), -1 before the first.
template <class K> int KeyBefore(const std::vector<K>& keys, float t) {
    // upper_bound finds the first key later than t, and the one before it is wanted. For keys at
    // 0, 1 and 2, t = 1 gives index 1 and t = -0.5 gives -1. Among keys with equal times the last
    // one wins.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const K& k) { return v < k.time; });
    return static_cast<int>(it - keys.begin()) - 1;
}
}  // namespace

// Times outside the keys hold the first or last value. The zero for an empty list is no rest pose,
// so Apply checks that a channel has keys before sampling it.
glm::vec3 SampleKeys(const std::vector<Vec3Key>& keys, float t) {
    if (keys.empty()) return glm::vec3(0.f);
    const int i = KeyBefore(keys, t);
    if (i < 0) return keys.front().value;
    if (i + 1 >= static_cast<int>(keys.size())) return keys.back().value;
    const Vec3Key& a = keys[static_cast<std::size_t>(i)];
    const Vec3Key& b = keys[static_cast<std::size_t>(i + 1)];
    const float span = b.time - a.time;
    // With keys at 1 and 3, t = 1.5 mixes in a quarter of the later value.
    return span > 0.f ? glm::mix(a.value, b.value, (t - a.time) / span) : b.value;
}

glm::quat SampleKeys(const std::vector<QuatKey>& keys, float t) {
    if (keys.empty()) return glm::quat(1.f, 0.f, 0.f, 0.f);
    const int i = KeyBefore(keys, t);
    if (i < 0) return keys.front().value;
    if (i + 1 >= static_cast<int>(keys.size())) return keys.back().value;
    const QuatKey& a = keys[static_cast<std::size_t>(i)];
    const QuatKey& b = keys[static_cast<std::size_t>(i + 1)];
    const float span = b.time - a.time;
    // slerp takes the shorter way round, so a turn of more than 180 degrees needs keys in between.
    return span > 0.f ? glm::slerp(a.value, b.value, (t - a.time) / span) : b.value;
}

void ClipBinding::Bind(const AnimationClip& clip, Transform& root) {
    targets_.clear();
    targets_.reserve(clip.curves.size());
    for (const auto& c : clip.curves) {
        Target t;
        // A path that matches nothing still gets a target, with a null transform, so that
        // targets_[i] stays paired with curves[i]; Apply skips it.
        Transform* tr = c.path.empty() ? &root : root.Find(c.path);
        t.transform = Ref<Transform>(tr);
        if (tr) {
            // The pose at this moment becomes the rest pose, so binding after a clip has moved the
            // object would record the moved pose.
            t.restPosition = tr->localPosition();
            t.restRotation = tr->localRotation();
            t.restScale = tr->localScale();
        }
        targets_.push_back(t);
    }
    bound_ = true;
}

void ClipBinding::Apply(const AnimationClip& clip, float t, float weight, const ClipBinding* from,
                        const AnimationClip* fromClip, float fromTime) const {
    const bool blend = weight < 1.f && from && fromClip;
    const bool fading = from && fromClip;  // also at weight 1: the outgoing channels land on rest
    for (std::size_t i = 0; i < clip.curves.size() && i < targets_.size(); ++i) {
        Transform* tr = targets_[i].transform.get();
        if (!tr) continue;
        const TransformCurve& c = clip.curves[i];
        const Target& rest = targets_[i];
        const TransformCurve* fc = nullptr;
        // Curves are paired by path, as the two clips may list their objects in different orders;
        // the first match is used.
        if (fading)
            for (const auto& other : fromClip->curves)
                if (other.path == c.path) {
                    fc = &other;
                    break;
                }
        // A channel this clip keys: blended in from the outgoing clip (or the rest pose).
        // A channel only the outgoing clip keys: blended from it back to the rest pose.
        if (!c.position.empty()) {
            glm::vec3 p = SampleKeys(c.position, t);
            // At weight 0.25, an outgoing x of 4 and an incoming x of 8 give 5. When the outgoing
            // clip has no position keys here, the rest position takes its place.
            if (blend) p = glm::mix(fc && !fc->position.empty() ? SampleKeys(fc->position, fromTime) : rest.restPosition, p, weight);
            tr->SetLocalPosition(p);
        } else if (fc && !fc->position.empty()) {
            // Here the weight leads to rest: from 4 towards a rest of 0, weight 0.25 gives 3 and
            // weight 1 lands exactly on 0.
            tr->SetLocalPosition(glm::mix(SampleKeys(fc->position, fromTime), rest.restPosition, weight));
        }
        // Each channel is decided separately, so a curve that keys only rotation can still have
        // its position and scale eased back from the outgoing clip.
        if (!c.rotation.empty()) {
            glm::quat q = SampleKeys(c.rotation, t);
            if (blend) q = glm::slerp(fc && !fc->rotation.empty() ? SampleKeys(fc->rotation, fromTime) : rest.restRotation, q, weight);
            tr->SetLocalRotation(q);
        } else if (fc && !fc->rotation.empty()) {
            tr->SetLocalRotation(glm::slerp(SampleKeys(fc->rotation, fromTime), rest.restRotation, weight));
        }
        if (!c.scale.empty()) {
            glm::vec3 s = SampleKeys(c.scale, t);
            if (blend) s = glm::mix(fc && !fc->scale.empty() ? SampleKeys(fc->scale, fromTime) : rest.restScale, s, weight);
            tr->SetLocalScale(s);
        } else if (fc && !fc->scale.empty()) {
            tr->SetLocalScale(glm::mix(SampleKeys(fc->scale, fromTime), rest.restScale, weight));
        }
    }
    if (!fading) return;
    // Objects only the outgoing clip moves ease back to their rest pose.
    for (std::size_t i = 0; i < fromClip->curves.size() && i < from->targets_.size(); ++i) {
        const TransformCurve& fc = fromClip->curves[i];
        // Paths present in both clips were posed in the first pass; writing them again here would
        // overwrite that blend with a move towards rest.
        bool shared = false;
        for (const auto& c : clip.curves) shared = shared || c.path == fc.path;
        if (shared) continue;
        Transform* tr = from->targets_[i].transform.get();
        if (!tr) continue;
        // The rest pose comes from the outgoing binding, since this one has no target for the
        // path.
        const Target& rest = from->targets_[i];
        if (!fc.position.empty()) tr->SetLocalPosition(glm::mix(SampleKeys(fc.position, fromTime), rest.restPosition, weight));
        if (!fc.rotation.empty()) tr->SetLocalRotation(glm::slerp(SampleKeys(fc.rotation, fromTime), rest.restRotation, weight));
        if (!fc.scale.empty()) tr->SetLocalScale(glm::mix(SampleKeys(fc.scale, fromTime), rest.restScale, weight));
    }
}

namespace {
// The initialiser runs for its side effect, registering the types during static initialisation.
// The strings are separate from the C++ identifiers, so renaming a member does not change its
// registered name.
const bool registered = [] {
    RegisterEnum<WrapMode>({{"Once", WrapMode::Once},
                            {"Loop", WrapMode::Loop},
                            {"PingPong", WrapMode::PingPong},
                            {"ClampForever", WrapMode::ClampForever}});
    RecordType<Vec3Key>("Vec3Key").Field("time", &Vec3Key::time).Field("value", &Vec3Key::value);
    RecordType<QuatKey>("QuatKey").Field("time", &QuatKey::time).Field("value", &QuatKey::value);
    RecordType<TransformCurve>("TransformCurve")
        .Field("path", &TransformCurve::path)
        .Field("position", &TransformCurve::position)
        .Field("rotation", &TransformCurve::rotation)
        .Field("scale", &TransformCurve::scale);
    RecordType<AnimationClip>("AnimationClip")
        .Field("name", &AnimationClip::name)
        .Field("length", &AnimationClip::length)
        .Field("wrapMode", &AnimationClip::wrapMode)
        .Field("curves", &AnimationClip::curves);
    return true;
}();
}  // namespace

}  // namespace cy
