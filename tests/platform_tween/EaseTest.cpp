/*
 * Checks the easing curves as pure functions of time: their fixed ends, known values in between,
 * and the symmetry linking the In, Out and InOut forms. It also checks that names convert to
 * curves and back. AllEases supplies the full list to the tests that apply to each curve.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/tween/Ease.h"

using cy::Ease;
using cy::EvaluateEase;

namespace {

// Walks the enum by number, so it relies on consecutive values with Linear first and InOutBounce
// last; a curve placed outside those two would go untested.
std::vector<Ease> AllEases() {
    std::vector<Ease> all;
    for (int i = static_cast<int>(Ease::Linear); i <= static_cast<int>(Ease::InOutBounce); ++i)
        all.push_back(static_cast<Ease>(i));
    return all;
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (Ease e : AllEases()) {
        SCOPED_TRACE(std::string(cy::EaseName(e)));
        // The ends are compared exactly, since a small error here would leave a finished tween
        // slightly off its target.
        EXPECT_EQ(EvaluateEase(e, 0.f), 0.f);
        EXPECT_EQ(EvaluateEase(e, 1.f), 1.f);
        // Outside [0, 1] the ends hold.
        EXPECT_EQ(EvaluateEase(e, -0.5f), 0.f);
        EXPECT_EQ(EvaluateEase(e, 2.f), 1.f);
    }
}

TEST(Ease, KnownMidValues) {
    struct Case {
        Ease ease;
        float t, expected;
    };
    // InOutCubic at 0.75 is in its second half: 1 - (2 * 0.25)^3 / 2 = 0.9375. The Back and
    // Elastic entries leave [0, 1] on purpose, so results must not be clamped.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},         {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InQuad, 0.5f, 0.25f},        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InCubic, 0.5f, 0.125f},      {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.75f, 0.9375f}, {Ease::InSine, 0.5f, 0.29289322f},
        {Ease::OutSine, 0.5f, 0.70710678f}, {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBack, 0.5f, -0.0876975f},  {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::OutElastic, 0.5f, 1.015625f}, {Ease::InElastic, 0.5f, -0.015625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(cy::EaseName(c.ease)));
        EXPECT_NEAR(EvaluateEase(c.ease, c.t), c.expected, 1e-5f);
    }
}

TEST(Ease, InIsOutMirroredAndInOutIsHalfWayAtHalfTime) {
    const Ease pairs[][3] = {
        {Ease::InSine, Ease::OutSine, Ease::InOutSine},       {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
        {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},    {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
        {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},    {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
        {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},       {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
        {Ease::InBack, Ease::OutBack, Ease::InOutBack},       {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(cy::EaseName(p[0])));
        // Mirroring means In(t) = 1 - Out(1 - t): InQuad(0.25) is 0.0625, and OutQuad(0.75) is
        // 0.9375.
        for (float t = 0.05f; t < 1.f; t += 0.1f) EXPECT_NEAR(EvaluateEase(p[0], t), 1.f - EvaluateEase(p[1], 1.f - t), 2e-4f);
        EXPECT_NEAR(EvaluateEase(p[2], 0.5f), 0.5f, 2e-4f);
    }
}

TEST(Ease, NamesRoundTripAndUnknownNamesAreRefused) {
    for (Ease e : AllEases()) {
        // For Linear this start value already matches, so there the returned bool is what proves
        // the parse.
        Ease back = Ease::Linear;
        ASSERT_TRUE(cy::ParseEase(cy::EaseName(e), back));
        EXPECT_EQ(back, e);
    }
    Ease untouched = Ease::OutBack;
    // Names are case sensitive, and a failed parse must leave the output as it was.
    EXPECT_FALSE(cy::ParseEase("outquad", untouched));
    EXPECT_EQ(untouched, Ease::OutBack);
}

}  // namespace
