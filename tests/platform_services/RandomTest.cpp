/*
 * Checks the seeded random generator: exact sequences for fixed seeds, the bounds of the integer
 * and float ranges, and the spread of points on unit shapes. Random keeps one generator behind
 * static functions, so the tests share it and seed it before drawing. With fixed seeds the
 * statistical checks give the same result on each run.
 */
#include <climits>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/math/Random.h"

namespace cy {
namespace {

// Pinned outputs (computed independently from the xoshiro256** and splitmix64 definitions):
// a change here breaks replays recorded with a seed, on every platform.
TEST(RandomTest, SequencesArePinnedForAGivenSeed) {
    Random::Seed(42);
    EXPECT_EQ(Random::NextU64(), 0x15780b2e0c2ec716ull);
    EXPECT_EQ(Random::NextU64(), 0x6104d9866d113a7eull);
    EXPECT_EQ(Random::NextU64(), 0xae17533239e499a1ull);

    // Seeding again restarts the sequence, so the earlier draws do not affect the numbers below.
    Random::Seed(42);
    const std::vector<int> expected = {42, 2, 9, 93, 76, 84, 54, 7};
    std::vector<int> got;
    for (size_t i = 0; i < expected.size(); ++i) got.push_back(Random::Range(0, 100));
    EXPECT_EQ(got, expected);

    Random::Seed(7);
    const std::vector<int> negative = {-1, -1, 3, -1, -1, -4, 1, 1};
    got.clear();
    for (size_t i = 0; i < negative.size(); ++i) got.push_back(Random::Range(-5, 5));
    EXPECT_EQ(got, negative);

    Random::Seed(42);
    // The first 64-bit output begins 0x15780b, its top 24 bits. Dividing by 16777215, which is
    // 2^24 - 1, puts both 0 and 1 within reach; here it gives about 0.084.
    EXPECT_EQ(Random::Value(), static_cast<float>(static_cast<double>(0x15780bull) / 16777215.0));
}

TEST(RandomTest, SameSeedReplaysAndOtherSeedsDiffer) {
    // Reseeds on entry, so the two calls in one comparison do not disturb each other. Mixing
    // floats, integers and points also covers how much of the sequence each kind of draw uses up.
    auto draw = [](std::uint64_t seed) {
        Random::Seed(seed);
        std::vector<float> v;
        for (int i = 0; i < 16; ++i) {
            v.push_back(Random::Value());
            v.push_back(static_cast<float>(Random::Range(0, 1000)));
            v.push_back(Random::InsideUnitSphere().x);
        }
        return v;
    };
    EXPECT_EQ(draw(123), draw(123));
    EXPECT_NE(draw(123), draw(124));
}

TEST(RandomTest, IntRangeExcludesTheUpperBoundAndCoversEverything) {
    Random::Seed(1);
    int counts[7] = {};
    for (int i = 0; i < 70000; ++i) {
        const int v = Random::Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        // The asserts above stop the test before a bad value could index outside the seven
        // counters.
        ++counts[v + 3];
    }
    // 70000 draws over 7 values average 10000 each, with a standard deviation of about 93, so 500
    // leaves ample room.
    for (int c : counts) EXPECT_NEAR(c, 10000, 500);  // roughly uniform
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, 3), 5);
    for (int i = 0; i < 1000; ++i) {
        // This span is 4294967295, which overflows an int if the bounds are subtracted as ints.
        const int wide = Random::Range(INT_MIN, INT_MAX);
        EXPECT_LT(wide, INT_MAX);
    }
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 1000; ++i) {
        const int v = Random::Range(0, 2);
        sawLow |= v == 0;
        sawHigh |= v == 1;
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

TEST(RandomTest, FloatsStayInsideTheirInclusiveRange) {
    Random::Seed(2);
    double sum = 0.0;
    for (int i = 0; i < 50000; ++i) {
        const float v = Random::Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        const float r = Random::Range(-2.0f, 3.0f);
        ASSERT_GE(r, -2.0f);
        ASSERT_LE(r, 3.0f);
    }
    EXPECT_NEAR(sum / 50000.0, 0.5, 0.01);
    EXPECT_EQ(Random::Range(4.0f, 4.0f), 4.0f);
    // Reversed float bounds still give a value between them, unlike the integer overload, which
    // returns its first argument.
    const float reversed = Random::Range(3.0f, 1.0f);
    EXPECT_GE(reversed, 1.0f);
    EXPECT_LE(reversed, 3.0f);
}

TEST(RandomTest, PointsLieInOrOnTheUnitShapes) {
    Random::Seed(3);
    glm::vec3 meanInside(0), meanOn(0);
    for (int i = 0; i < 20000; ++i) {
        const glm::vec3 in = Random::InsideUnitSphere();
        ASSERT_LE(glm::length(in), 1.0f + 1e-6f);
        const glm::vec3 on = Random::OnUnitSphere();
        ASSERT_NEAR(glm::length(on), 1.0f, 1e-5f);
        const glm::vec2 disc = Random::InsideUnitCircle();
        ASSERT_LE(glm::length(disc), 1.0f + 1e-6f);
        meanInside += in;
        meanOn += on;
    }
    // Centred: no direction is favoured.
    EXPECT_LT(glm::length(meanInside / 20000.0f), 0.02f);
    // The mean of 20000 independent unit vectors typically has a length near 1 / sqrt(20000),
    // about 0.007.
    EXPECT_LT(glm::length(meanOn / 20000.0f), 0.02f);
}

}  // namespace
}  // namespace cy
