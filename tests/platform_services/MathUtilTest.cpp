/*
 * Exercises the engine's math helpers: rotations built from Euler degrees and read back, scalar
 * interpolation and wrapping, and hex colour parsing. Expected results are plain numbers where a
 * result has one spelling, while round trips compare rotations by the angle between them, because
 * different Euler triples can name the same turn. The rotation tests lean on each other's
 * functions, so a fault in Euler or Angle tends to show up in several tests together. No state
 * passes from one test to another.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/math/Color.h"
#include "platform/math/MathUtil.h"

namespace cy {
namespace {

// The tolerance is absolute and per component, which suits the small vectors compared here; with
// large coordinates float rounding alone would exceed it.
void ExpectVec(glm::vec3 actual, glm::vec3 expected, float tol = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// The world frame is left-handed: these are the turns the game's frame descriptions rely on.
TEST(MathRotation, EulerAxesFollowTheWorldConventions) {
    ExpectVec(Euler(0, 90, 0) * kForward, kRight);                 // yaw right
    ExpectVec(Euler(90, 0, 0) * kForward, glm::vec3(0, -1, 0));    // pitch points the nose down
    ExpectVec(Euler(0, 0, 90) * kUp, glm::vec3(-1, 0, 0));         // roll tilts the roof left
    // Roll first, then pitch, then yaw.
    const glm::vec3 e(30, 40, 50);
    // In a quaternion product the rightmost factor acts first, so roll stands last. Three
    // different non-zero angles are used so that swapping two factors would change the result.
    const glm::quat composed = Euler(0, e.y, 0) * Euler(e.x, 0, 0) * Euler(0, 0, e.z);
    EXPECT_LT(Angle(Euler(e), composed), 1e-3f);
}

TEST(MathRotation, ToEulerReturnsTheAnglesInZeroTo360) {
    struct Case {
        glm::vec3 in, out;
    };
    // At pitch 90 just yaw minus roll matters, so {90, 30, 20} comes back with yaw 30 - 20 = 10;
    // at pitch -90 it is the sum, 30 + 20 = 50. The tiny negative yaw guards the wrap at the top
    // of the range.
    const Case cases[] = {
        {{10, 20, 30}, {10, 20, 30}},
        {{-10, -20, -30}, {350, 340, 330}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 360, 0}, {0, 0, 0}},
        {{0, -0.00001f, 0}, {0, 0, 0}},
        {{90, 30, 0}, {90, 30, 0}},
        {{-90, 30, 0}, {270, 30, 0}},
        // At gimbal lock yaw and roll share an axis: the turn goes to yaw, roll is 0.
        {{90, 30, 20}, {90, 10, 0}},
        {{-90, 30, 20}, {270, 50, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        const glm::vec3 e = ToEuler(Euler(c.in));
        for (int i = 0; i < 3; ++i) {
            // Compares around the circle, so 359.999 counts as close to 0: 359.999 + 540 =
            // 899.999, fmod leaves 179.999, and minus 180 gives -0.001. Adding 540 rather than 180
            // keeps the dividend positive, since fmod takes the dividend's sign.
            EXPECT_NEAR(std::fmod(e[i] - c.out[i] + 540.0f, 360.0f) - 180.0f, 0.0f, 2e-3f);
        }
    }
}

TEST(MathRotation, ToEulerRoundTripsEverywhereIncludingNearGimbalLock) {
    // Pitches beyond 90 have a second spelling: (135, 0, 0) is the same turn as (45, 180, 180).
    // The values crowd around 90 and -90, where yaw and roll are hardest to tell apart.
    const float pitches[] = {-90.0f, -89.9999f, -89.99f, -45.0f, 0.0f, 12.5f, 89.9f, 89.999f, 90.0f, 90.001f, 135.0f, 200.0f};
    for (float pitch : pitches) {
        for (float yaw = -180.0f; yaw <= 360.0f; yaw += 37.0f) {
            for (float roll = -170.0f; roll <= 360.0f; roll += 53.0f) {
                const glm::quat q = Euler(pitch, yaw, roll);
                const glm::vec3 e = ToEuler(q);
                SCOPED_TRACE(testing::Message() << pitch << "," << yaw << "," << roll << " -> " << e.x << "," << e.y << "," << e.z);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_GE(e[i], 0.0f);
                    // The upper bound is strict. A tiny negative angle such as -0.00001 plus 360
                    // rounds to exactly 360 in float, so adding 360 to negatives is not enough on
                    // its own.
                    EXPECT_LT(e[i], 360.0f);
                }
                // The rebuilt rotation is compared, not the three angles, because the input triple
                // need not come back unchanged.
                EXPECT_LT(Angle(Euler(e), q), 0.01f);
            }
        }
    }
}

TEST(MathRotation, LookRotationPointsForwardWithUpOnTop) {
    const glm::vec3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {3, 2, 1}, {-1, -5, 0.5f}};
    for (glm::vec3 d : dirs) {
        const glm::quat q = LookRotation(d);
        ExpectVec(Forward(q), glm::normalize(d));
        EXPECT_GE(Up(q).y, 0.0f);
        EXPECT_NEAR(glm::dot(Right(q), kUp), 0.0f, 1e-5f);  // no roll
    }
    // right = cross(up, forward): looking along +X, right is -Z.
    ExpectVec(Right(LookRotation(kRight)), glm::vec3(0, 0, -1));
    // A custom up is honoured.
    ExpectVec(Up(LookRotation(kForward, kRight)), kRight);
    // Forward parallel to up still yields a valid rotation that points forward.
    const glm::quat straightUp = LookRotation(kUp);
    ExpectVec(Forward(straightUp), kUp);
    // With forward parallel to up their cross product is zero, and normalising that gives NaN.
    // EXPECT_NEAR fails on NaN, so this also catches a missing fallback.
    EXPECT_NEAR(glm::length(straightUp), 1.0f, 1e-5f);
    // Nothing to look at: no turn.
    EXPECT_EQ(LookRotation(glm::vec3(0)), glm::quat(1, 0, 0, 0));
}

TEST(MathRotation, RotateTowardsStepsByAtMostTheLimit) {
    const glm::quat from = Euler(0, 0, 0);
    const glm::quat to = Euler(0, 90, 0);
    // The turn is 90 degrees in total: a step of 30 leaves 60, which the next line measures from
    // the other end.
    EXPECT_NEAR(Angle(from, RotateTowards(from, to, 30.0f)), 30.0f, 1e-3f);
    EXPECT_NEAR(Angle(RotateTowards(from, to, 30.0f), to), 60.0f, 1e-3f);
    EXPECT_LT(Angle(RotateTowards(from, to, 500.0f), to), 1e-4f);  // never past the target
    // The short way round even when the quaternions sit in opposite hemispheres.
    const glm::quat flipped = -to;
    // A quaternion and its negation are the same rotation, so negating the target must not change
    // the size of the step.
    EXPECT_NEAR(Angle(from, RotateTowards(from, flipped, 10.0f)), 10.0f, 1e-3f);
}

TEST(MathRotation, AnglesBetweenRotationsAndDirections) {
    EXPECT_NEAR(Angle(Euler(0, 10, 0), Euler(0, 100, 0)), 90.0f, 1e-3f);
    // A yaw of 270 is 90 the short way round; the angle between rotations does not go above 180.
    EXPECT_NEAR(Angle(Euler(0, 0, 0), Euler(0, 270, 0)), 90.0f, 1e-3f);
    // The cosine of so small an angle rounds to 1 in float, so taking acos of the dot product
    // would lose the angle.
    EXPECT_NEAR(Angle(Euler(1, 2, 3), Euler(1, 2, 3.001f)), 0.001f, 2e-4f);  // tiny angles stay exact
    EXPECT_NEAR(Angle(kForward, kRight), 90.0f, 1e-4f);
    EXPECT_NEAR(Angle(kForward, -kForward), 180.0f, 1e-4f);
    // A zero vector has no direction; the agreed answer is 0 rather than NaN from dividing by its
    // length.
    EXPECT_EQ(Angle(glm::vec3(0), kRight), 0.0f);
    // Turning right about up is positive.
    EXPECT_NEAR(SignedAngle(kForward, kRight, kUp), 90.0f, 1e-4f);
    EXPECT_NEAR(SignedAngle(kForward, -kRight, kUp), -90.0f, 1e-4f);
    // From forward to (1, 0, 1) is 45 degrees to the right about up, and flipping the axis flips
    // the sign.
    EXPECT_NEAR(SignedAngle(kForward, glm::vec3(1, 0, 1), -kUp), -45.0f, 1e-4f);
}

TEST(MathScalar, RoundToIntGoesToTheEvenNeighbourOnHalves) {
    // Halves go to the even integer, so 2.5 gives 2 but 3.5 gives 4. Values beyond the int range
    // saturate and NaN gives 0, because a direct cast of either is undefined behaviour in C++.
    const std::pair<float, int> cases[] = {
        {2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4}, {0.5f, 0}, {1.5f, 2}, {-0.5f, 0},
        {2.4999f, 2}, {2.5001f, 3}, {-2.6f, -3}, {7.0f, 7}, {0.0f, 0},
        {1e20f, std::numeric_limits<int>::max()}, {-1e20f, std::numeric_limits<int>::min()},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (auto [in, out] : cases) EXPECT_EQ(RoundToInt(in), out) << in;
}

TEST(MathScalar, InterpolationAndWrapping) {
    EXPECT_EQ(Clamp01(-1.0f), 0.0f);
    EXPECT_EQ(Clamp01(0.25f), 0.25f);
    EXPECT_EQ(Clamp01(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(Lerp(10, 20, 0.25f), 12.5f);
    // Lerp holds its factor to [0, 1], so 2 stops at 20; LerpUnclamped carries on to 10 + 2 * 10 =
    // 30.
    EXPECT_FLOAT_EQ(Lerp(10, 20, 2.0f), 20.0f);
    EXPECT_FLOAT_EQ(LerpUnclamped(10, 20, 2.0f), 30.0f);
    EXPECT_FLOAT_EQ(InverseLerp(10, 20, 12.5f), 0.25f);
    // A falling range works too: (12.5 - 20) / (10 - 20) = 0.75.
    EXPECT_FLOAT_EQ(InverseLerp(20, 10, 12.5f), 0.75f);
    EXPECT_FLOAT_EQ(InverseLerp(10, 20, 30.0f), 1.0f);
    // An empty range would divide 0 by 0, so it has a fixed answer of 0.
    EXPECT_EQ(InverseLerp(5, 5, 5), 0.0f);
    EXPECT_FLOAT_EQ(Repeat(370.0f, 360.0f), 10.0f);
    EXPECT_FLOAT_EQ(Repeat(-10.0f, 360.0f), 350.0f);
    // In float, -1e-9 + 360 rounds to 360 itself, which lies outside the half-open range, so the
    // result has to be 0.
    EXPECT_EQ(Repeat(-1e-9f, 360.0f), 0.0f);  // stays below the length
    // The result is the short way from the first angle to the second, with a half turn reported as
    // +180: 540 wraps to 180 and stays positive, while 340 becomes -20.
    const std::pair<glm::vec2, float> deltas[] = {
        {{10, 30}, 20}, {{350, 10}, 20}, {{10, 350}, -20}, {{0, 180}, 180}, {{0, 540}, 180}, {{-720, 90}, 90},
    };
    for (auto [io, out] : deltas) EXPECT_FLOAT_EQ(DeltaAngle(io.x, io.y), out) << io.x << " -> " << io.y;
}

TEST(MathScalar, MoveTowardsAndClampMagnitudeNeverOvershoot) {
    EXPECT_FLOAT_EQ(MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(MoveTowards(0.0f, -10.0f, 3.0f), -3.0f);
    EXPECT_FLOAT_EQ(MoveTowards(9.0f, 10.0f, 3.0f), 10.0f);
    // (3, 4, 0) has length 5, so a step of 2.5 lands halfway; the larger step below must stop on
    // the target.
    ExpectVec(MoveTowards(glm::vec3(0), glm::vec3(3, 4, 0), 2.5f), glm::vec3(1.5f, 2.0f, 0));
    ExpectVec(MoveTowards(glm::vec3(0), glm::vec3(3, 4, 0), 9.0f), glm::vec3(3, 4, 0));
    ExpectVec(ClampMagnitude(glm::vec3(3, 4, 0), 2.5f), glm::vec3(1.5f, 2.0f, 0));
    ExpectVec(ClampMagnitude(glm::vec3(3, 4, 0), 10.0f), glm::vec3(3, 4, 0));
}

TEST(MathScalar, SmoothDampSettlesOnTheTargetWithoutOvershoot) {
    float x = 0.0f, v = 0.0f, peak = 0.0f;
    for (int i = 0; i < 200; ++i) {
        // `v` is passed by reference and carries the speed from step to step, so each smoothed
        // value needs its own. 200 steps of 0.02 make 4 seconds, over 13 times the 0.3 smoothing
        // time.
        x = SmoothDamp(x, 10.0f, v, 0.3f, 0.02f);
        peak = std::max(peak, x);
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);
    EXPECT_LE(peak, 10.0f);
    // The speed limit holds: 4 units/s for 0.5 s covers at most 2 units.
    float y = 0.0f, w = 0.0f;
    for (int i = 0; i < 25; ++i) y = SmoothDamp(y, 100.0f, w, 0.1f, 0.02f, 4.0f);
    EXPECT_LE(y, 2.0f + 1e-4f);
    // The lower bound keeps a version that hardly moves from passing the speed limit check.
    EXPECT_GT(y, 1.0f);
    // No time passed: nothing moves.
    float z = 1.0f, u = 0.0f;
    EXPECT_EQ(SmoothDamp(z, 5.0f, u, 0.3f, 0.0f), 1.0f);
}

TEST(MathColor, ParsesHtmlHexColours) {
    struct Case {
        const char* text;
        bool ok;
        Color out;
    };
    // The leading # is optional, letter case is ignored, and exactly six or eight digits are
    // accepted, the last pair being alpha. 0x80 is 128, hence 128 / 255.
    const Case cases[] = {
        {"#FF8000", true, {1.0f, 128 / 255.0f, 0.0f, 1.0f}},
        {"ff8000", true, {1.0f, 128 / 255.0f, 0.0f, 1.0f}},
        {"#00ff0080", true, {0.0f, 1.0f, 0.0f, 128 / 255.0f}},
        {"0000FFff", true, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"", false, {}},
        {"#", false, {}},
        {"#FFF", false, {}},
        {"#GG0000", false, {}},
        {"#FF00001", false, {}},
        {"##FF0000", false, {}},
        {"red", false, {}},
    };
    for (const Case& c : cases) {
        // Filled with values no accepted case produces, so a refused text that still wrote to its
        // output would be noticed.
        Color out{0.1f, 0.2f, 0.3f, 0.4f};
        EXPECT_EQ(ParseHtmlColor(c.text, out), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(out, c.out) << c.text;
        else EXPECT_EQ(out, (Color{0.1f, 0.2f, 0.3f, 0.4f})) << c.text << " must leave the colour alone";
    }
}

TEST(MathColor, DefaultsAndLerp) {
    EXPECT_EQ(Color{}, Color::White());
    EXPECT_EQ(Lerp(Color::Black(), Color::White(), 0.5f), (Color{0.5f, 0.5f, 0.5f, 1.0f}));
    // The factor 2 is held to 1, so the result is exactly the second colour, alpha included.
    EXPECT_EQ(Lerp(Color::Red(), Color::Clear(), 2.0f), Color::Clear());
}

}  // namespace
}  // namespace cy
