/*
 * Checks the tween shortcuts that move, rotate, scale, punch and send a transform along a path,
 * together with the static Tweens entry points. Most tests advance the tween manager directly,
 * which gives exact control of time; the ones about destruction and time scale run whole engine
 * frames instead. The last test runs with no engine and expects quiet refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TweenTestUtil.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/math/MathUtil.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/TweenPath.h"
#include "platform/tween/Tweens.h"

using namespace cy;
using cytest::kStep;

namespace {

class TransformTweensTest : public ::testing::Test {
protected:
    // Advances the manager alone, without running engine frames.
    void RunFor(float seconds, float step = kStep) { cytest::RunFor(manager(), seconds, step); }
    TweenManager& manager() { return engine.GetOrCreateSystem<TweenManager>(); }
    Engine engine;
    // Members initialise in declaration order: the engine exists before the object is created, and
    // `t` is bound through `go`. Once `go` is destroyed, `t` must not be used.
    GameObject* go = CreateGameObject("Mover");
    Transform& t = go->transform();
};

// ToEuler reports yaw in [0, 360), so a turn slightly to the left reads just under 360.
float Yaw(const Transform& t) { return ToEuler(t.rotation()).y; }

TEST_F(TransformTweensTest, IncrementalEndlessRotationKeepsTurningPastEachLoop) {
    // The start camera: towards (0, 1, 0) over 5 s, linear, forever, each loop going on.
    DORotate(t, glm::vec3(0, 1, 0), 5.f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Incremental).SetId("startRotation");
    float last = 0.f;
    for (int second = 1; second <= 15; ++second) {
        RunFor(1.f);
        // One degree per 5 seconds is 0.2 a second. Each loop adds to the last, giving 3 degrees
        // after 15 seconds; a plain restart would drop back to 0 at 5 seconds.
        EXPECT_NEAR(Yaw(t), second * 0.2f, 1e-3f) << "after " << second << " s";
        EXPECT_GT(Yaw(t), last);
        last = Yaw(t);
    }
    EXPECT_NEAR(Yaw(t), 3.f, 1e-3f);
    EXPECT_TRUE(Tweens::IsTweening("startRotation"));
    // The shortcut registered the transform as the tween's target, so its address finds the tween
    // without the string id.
    EXPECT_EQ(Tweens::Kill(&t), 1);  // "stop every animation on the start camera"
    RunFor(1.f);
    EXPECT_NEAR(Yaw(t), 3.f, 1e-3f);
}

TEST_F(TransformTweensTest, RotationTakesTheShortWayUnlessToldToSpin) {
    t.SetEulerAngles(glm::vec3(0, 350, 0));
    DORotate(t, glm::vec3(0, 10, 0), 1.f).SetEase(Ease::Linear);
    RunFor(0.5f);
    const float mid = Yaw(t);
    // From 350 to 10 the short way is 20 degrees through 0, so the midpoint may read as just above
    // 0 or just below 360.
    EXPECT_TRUE(mid < 1e-3f || mid > 360.f - 1e-3f) << mid;
    RunFor(0.5f);
    EXPECT_NEAR(Yaw(t), 10.f, 1e-3f);

    GameObject* spinner = CreateGameObject("Spinner");
    // FastBeyond360 keeps 720 as two full turns; as a plain orientation it equals 0 and nothing
    // would move.
    DOLocalRotate(spinner->transform(), glm::vec3(0, 720, 0), 1.f, RotateMode::FastBeyond360).SetEase(Ease::Linear);
    RunFor(0.375f);
    EXPECT_NEAR(ToEuler(spinner->transform().localRotation()).y, 270.f, 1e-2f);  // 0.375 x 720 = 270
}

TEST_F(TransformTweensTest, MoveScaleAndLookAtReachTheirTargets) {
    GameObject* child = CreateGameObject("Child", &t);
    t.SetPosition(glm::vec3(10, 0, 0));
    DOMove(t, glm::vec3(0, 0, 5), 1.f);
    // The parent moves in world space while the child moves in local space, so the child's target
    // must hold whatever the parent does.
    DOLocalMove(child->transform(), glm::vec3(1, 0, 0), 1.f);
    DOScale(child->transform(), 2.f, 1.f);
    GameObject* looker = CreateGameObject("Looker");
    DOLookAt(looker->transform(), glm::vec3(10, 0, 0), 0.5f);
    RunFor(1.f);
    EXPECT_EQ(t.position(), glm::vec3(0, 0, 5));
    EXPECT_EQ(child->transform().localPosition(), glm::vec3(1, 0, 0));
    EXPECT_EQ(child->transform().localScale(), glm::vec3(2.f));
    // For unit vectors a dot product of 1 means the same direction, here along +X towards the
    // target.
    EXPECT_NEAR(glm::dot(looker->transform().forward(), glm::vec3(1, 0, 0)), 1.f, 1e-5f);
}

TEST_F(TransformTweensTest, PunchSwingsAroundTheStartAndReturnsToIt) {
    t.SetLocalScale(glm::vec3(1.f));
    t.SetLocalPosition(glm::vec3(3, 0, 0));
    // The reward panel's punch: (0.2, 0.2, 0), 1 s, no vibration, elasticity 0.5.
    DOPunchScale(t, glm::vec3(0.2f, 0.2f, 0.f), 1.f, 0, 0.5f);
    // The two punches share a transform but drive different properties, so neither may disturb the
    // other.
    DOPunchPosition(t, glm::vec3(0, 1, 0), 1.f, 10, 1.f);
    float maxScale = 0.f, minY = 0.f, maxY = 0.f;
    for (int i = 0; i < 64; ++i) {
        RunFor(kStep);
        maxScale = std::max(maxScale, t.localScale().x);
        minY = std::min(minY, t.localPosition().y);
        maxY = std::max(maxY, t.localPosition().y);
        // The punch has no z part, so z must stay exactly 1 at each step.
        EXPECT_EQ(t.localScale().z, 1.f);
    }
    // The peak is the start plus the full punch, 1 + 0.2.
    EXPECT_NEAR(maxScale, 1.2f, 1e-3f);
    EXPECT_GT(maxY, 0.9f);
    EXPECT_LT(minY, -0.5f);  // full elasticity swings past the start
    // Exact equality matters: a small leftover would build up if the punch were played again and
    // again.
    EXPECT_EQ(t.localScale(), glm::vec3(1.f));
    EXPECT_EQ(t.localPosition(), glm::vec3(3, 0, 0));
    EXPECT_EQ(manager().activeCount(), 0u);
}

TEST(TweenPath, CatmullRomPassesThroughEveryPoint) {
    const std::vector<glm::vec3> pts{{0, 0, 0}, {4, 0, 0}, {5, 3, 1}, {5, 3, 9}, {-2, 1, 9}};
    TweenPath path(PathType::CatmullRom, 10);
    path.Build(pts);
    ASSERT_GT(path.length(), 0.f);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // PointAtFraction takes a share of the path's length, not of its point count, so each
        // point's distance is divided by the total.
        const glm::vec3 p = path.PointAtFraction(path.DistanceAtPoint(i) / path.length());
        EXPECT_NEAR(glm::length(p - pts[i]), 0.f, 1e-4f) << "point " << i;
    }
    // Between the points the curve is smooth, not the straight polyline.
    EXPECT_GT(glm::length(path.PointAtParameter(2.5f) - (pts[2] + pts[3]) * 0.5f), 0.1f);
}

TEST_F(TransformTweensTest, PathTweenRunsAtEvenSpeedThroughItsWaypoints) {
    // Waypoints spaced unevenly, as the shark's two-point dash or a longer route would be.
    const std::vector<glm::vec3> wps{{1, 0, 0}, {1, 0, 8}, {2, 2, 9}};
    t.SetPosition(glm::vec3(0.f));
    DOPath(t, wps, 1.f).SetEase(Ease::Linear);
    std::vector<glm::vec3> seen{t.position()};
    for (int i = 0; i < 256; ++i) {
        // 1/256 is exact in binary, so 256 steps add up to precisely 1 second.
        RunFor(1.f / 256.f, 1.f / 256.f);
        seen.push_back(t.position());
    }
    for (const glm::vec3& w : wps) {
        float best = 1e9f;
        for (const glm::vec3& p : seen) best = std::min(best, glm::length(p - w));
        // The straight legs from the origin total about 11.4 units, so 256 samples lie about 0.045
        // apart and the nearest should be within about half of that.
        EXPECT_LT(best, 0.03f);
    }
    EXPECT_EQ(t.position(), wps.back());
    float shortest = 1e9f, longest = 0.f;
    // Leaves out the first and last steps, so the comparison covers the speed along the way and
    // not the two ends.
    for (std::size_t i = 2; i + 1 < seen.size(); ++i) {
        const float d = glm::length(seen[i] - seen[i - 1]);
        shortest = std::min(shortest, d);
        longest = std::max(longest, d);
    }
    EXPECT_LT(longest / shortest, 1.15f);
}

TEST_F(TransformTweensTest, PathStartingWhereTheObjectIsGoesStraightThere) {
    // "Through its own position and the car's position": the first waypoint is the start.
    t.SetPosition(glm::vec3(2, 0, 0));
    const glm::vec3 car(2, 0, 10);
    // The first waypoint equals the current position, giving a leg of zero length that must cause
    // neither a division by zero nor a detour.
    DOPath(t, {t.position(), car}, 1.f).SetEase(Ease::Linear).SetUpdate(true);
    float lastDistance = glm::length(car - t.position());
    for (int i = 0; i < 64; ++i) {
        RunFor(kStep);
        const float d = glm::length(car - t.position());
        // The distance may not grow at any step, which rules out the curve swinging back before it
        // sets off.
        EXPECT_LE(d, lastDistance + 1e-5f);
        EXPECT_NEAR(t.position().x, 2.f, 1e-4f);
        lastDistance = d;
    }
    EXPECT_EQ(t.position(), car);
}

TEST_F(TransformTweensTest, DestroyedObjectEndsItsTweens) {
    int updates = 0, completes = 0;
    DOMove(t, glm::vec3(0, 0, 10), 1.f).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completes; });
    engine.RunFrames(10);
    const int seen = updates;
    ASSERT_GT(seen, 0);
    Destroy(go);
    // At 60 frames per second 120 frames are 2 seconds, twice the tween's length, so a surviving
    // tween would have completed by now.
    engine.RunFrames(120);
    EXPECT_LE(updates, seen + 1);  // the frame of Destroy still runs; nothing after it
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TransformTweensTest, EngineFramesDriveScaledAndUnscaledTweens) {
    float real = 0.f, game = 0.f;
    Tweens::To([&] { return real; }, [&](float v) { real = v; }, 1.f, 1.f).SetUpdate(true).SetEase(Ease::Linear);
    Tweens::To([&] { return game; }, [&](float v) { game = v; }, 1.f, 1.f).SetEase(Ease::Linear);
    Time::SetTimeScale(0.001f);
    engine.RunFrames(61);  // a little over one real second at 60 frames per second
    EXPECT_EQ(real, 1.f);
    // 61 frames at this scale are about 0.001 seconds of game time, so the scaled tween has barely
    // begun, but it must have moved.
    EXPECT_LT(game, 0.002f);
    EXPECT_GT(game, 0.f);
    // The scale is static state and would otherwise carry over into later tests.
    Time::SetTimeScale(1.f);
}

// A plain TEST rather than the fixture, because the fixture would create an engine.
TEST(TweensWithoutEngine, MakingIsRefusedAndControlIsQuiet) {
    ASSERT_EQ(Engine::Current(), nullptr);
    float x = 0.f;
    Tween t = Tweens::To([&] { return x; }, [&](float v) { x = v; }, 1.f, 1.f);
    // With no engine to hold the tween, the caller gets an inactive handle instead of a crash.
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(Tweens::Kill(1), 0);
    EXPECT_FALSE(Tweens::IsTweening("x"));
}

}  // namespace
