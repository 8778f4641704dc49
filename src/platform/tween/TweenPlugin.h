#pragma once
// How a tween reads and writes its value. The manager owns the timing (delay, loops,
// easing); a plugin turns "eased share e of the change, after k incremental loops" into a
// value and hands it to the setter. Value plugins for float, int, vectors, colours and
// rotations live here; the transform shortcuts add punch and path plugins.

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/math/Color.h"
#include "platform/tween/TweenPath.h"
#include "platform/tween/TweenTypes.h"

namespace cy {

class TweenPlugin {
public:
    virtual ~TweenPlugin() = default;
    /// Reads the start value; called once, when the tween starts (after its delay).
    /// `relative`: the end value given at creation is an offset from the start value.
    virtual void Begin(bool relative) = 0;
    /// Writes the value at eased share `e` of the change, after `increments` earlier
    /// incremental loops (0 unless the tween loops in Incremental mode).
    virtual void Apply(float e, int increments) = 0;
    /// Size of the change, for speed-based tweens (value units; degrees; metres of path).
    virtual float ChangeSize() const = 0;
};

namespace detail {

// Arithmetic the value plugin needs, per value type.
template <class T> struct TweenValueOps;
template <> struct TweenValueOps<float> {
    static float Step(float a, float c, float s) { return a + c * s; }
    static float Sub(float a, float b) { return a - b; }
    static float Size(float c) { return std::fabs(c); }
};
template <glm::length_t N> struct TweenValueOps<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static V Step(const V& a, const V& c, float s) { return a + c * s; }
    static V Sub(const V& a, const V& b) { return a - b; }
    static float Size(const V& c) { return glm::length(c); }
};
template <> struct TweenValueOps<Color> {
    static glm::vec4 V(const Color& c) { return {c.r, c.g, c.b, c.a}; }
    static Color Step(const Color& a, const Color& c, float s) {
        const glm::vec4 v = V(a) + V(c) * s;
        return {v.x, v.y, v.z, v.w};
    }
    static Color Sub(const Color& a, const Color& b) {
        const glm::vec4 v = V(a) - V(b);
        return {v.x, v.y, v.z, v.w};
    }
    static float Size(const Color& c) { return glm::length(V(c)); }
};

template <class T> inline constexpr bool kIsTweenValue =
    std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, glm::vec2> ||
    std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4> || std::is_same_v<T, Color> ||
    std::is_same_v<T, glm::quat>;

}  // namespace detail

/// float, glm::vec2/3/4 and Color: start + change x share.
template <class T> class ValuePlugin final : public TweenPlugin {
    using Ops = detail::TweenValueOps<T>;

public:
    ValuePlugin(std::function<T()> getter, std::function<void(T)> setter, T end)
        : get_(std::move(getter)), set_(std::move(setter)), end_(end), endAbs_(end), start_(end), change_{} {}
    void Begin(bool relative) override {
        start_ = get_();
        change_ = relative ? end_ : Ops::Sub(end_, start_);
        endAbs_ = relative ? Ops::Step(start_, end_, 1.f) : end_;
    }
    void Apply(float e, int increments) override {
        // The ends are written exactly, so a finished tween holds the value it was given.
        if (increments == 0 && e == 1.f) return set_(endAbs_);
        if (increments == 0 && e == 0.f) return set_(start_);
        set_(Ops::Step(start_, change_, static_cast<float>(increments) + e));
    }
    float ChangeSize() const override { return Ops::Size(change_); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
    T end_, endAbs_, start_, change_;
};

/// Whole numbers: each step writes the nearest integer (halves to even) of the eased value.
class IntPlugin final : public TweenPlugin {
public:
    IntPlugin(std::function<int()> getter, std::function<void(int)> setter, int end)
        : get_(std::move(getter)), set_(std::move(setter)), end_(end) {}
    void Begin(bool relative) override {
        start_ = get_();
        change_ = relative ? static_cast<double>(end_) : static_cast<double>(end_) - start_;
    }
    void Apply(float e, int increments) override {
        const double v = std::nearbyint(start_ + change_ * (static_cast<double>(increments) + e));
        constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
        set_(static_cast<int>(v < lo ? lo : v > hi ? hi : v));
    }
    float ChangeSize() const override { return static_cast<float>(std::fabs(change_)); }

private:
    std::function<int()> get_;
    std::function<void(int)> set_;
    int end_;
    double start_ = 0.0, change_ = 0.0;
};

/// Rotation to a target given as Euler degrees or as a quaternion. RotateMode::Fast turns
/// the shortest way (a quaternion arc, extended past its end for incremental loops);
/// FastBeyond360 moves each Euler angle by its full difference.
class RotationPlugin final : public TweenPlugin {
public:
    /// Target as Euler angles in degrees (x pitch, y yaw, z roll).
    RotationPlugin(std::function<glm::quat()> getter, std::function<void(glm::quat)> setter, glm::vec3 endEuler,
                   RotateMode mode);
    /// Target as a rotation; always the shortest way.
    RotationPlugin(std::function<glm::quat()> getter, std::function<void(glm::quat)> setter, glm::quat end);
    void Begin(bool relative) override;
    void Apply(float e, int increments) override;
    float ChangeSize() const override;

private:
    std::function<glm::quat()> get_;
    std::function<void(glm::quat)> set_;
    glm::vec3 endEuler_{0.f};
    glm::quat endQuat_{1.f, 0.f, 0.f, 0.f};
    bool quatTarget_ = false;
    RotateMode mode_ = RotateMode::Fast;
    glm::quat start_{1.f, 0.f, 0.f, 0.f};
    glm::quat target_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 axis_{0.f, 1.f, 0.f};
    float angle_ = 0.f;  // radians, shortest arc from start to target
    glm::vec3 startEuler_{0.f}, changeEuler_{0.f};
};

/// A punch: the value swings out by `punch` and back, `vibrato` extra times with
/// decaying size, and ends exactly on its start value. `elasticity` (0..1) is how far the
/// swings go past the start on the way back (0: never, 1: as far as forwards).
class PunchPlugin final : public TweenPlugin {
public:
    PunchPlugin(std::function<glm::vec3()> getter, std::function<void(glm::vec3)> setter, glm::vec3 punch,
                int vibrato, float elasticity);
    void Begin(bool relative) override;
    void Apply(float e, int increments) override;
    float ChangeSize() const override { return glm::length(punch_); }

private:
    std::function<glm::vec3()> get_;
    std::function<void(glm::vec3)> set_;
    glm::vec3 punch_;
    int vibrato_;
    float elasticity_;
    glm::vec3 start_{0.f};
};

/// Offset of a punch at normalised time t (0 at both ends).
glm::vec3 PunchOffset(glm::vec3 punch, int vibrato, float elasticity, float t);

/// Moves a point along a path through its start value and the waypoints, at constant speed.
/// Relative: the waypoints are offsets from the start value. Incremental loops shift the
/// whole path by (last point - start) each loop.
class PathPlugin final : public TweenPlugin {
public:
    PathPlugin(std::function<glm::vec3()> getter, std::function<void(glm::vec3)> setter,
               std::vector<glm::vec3> waypoints, PathType type, int resolution);
    void Begin(bool relative) override;
    void Apply(float e, int increments) override;
    float ChangeSize() const override { return path_.length(); }
    const TweenPath& path() const { return path_; }

private:
    std::function<glm::vec3()> get_;
    std::function<void(glm::vec3)> set_;
    std::vector<glm::vec3> waypoints_;
    std::vector<glm::vec3> points_;  // start + waypoints, room kept from creation
    TweenPath path_;
};

}  // namespace cy
