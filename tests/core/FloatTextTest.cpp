// Floats are saved as the shortest text that reads back as them: the number a written
// description holds must be exactly the one that text reads as, whatever the float.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/Reflect.h"

namespace {

double ReadAsText(float f) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

void ExpectSameAsText(float f) {
    const double saved = cy::detail::ShortestFloat(f);
    const double text = ReadAsText(f);
    if (std::isnan(text)) {
        EXPECT_TRUE(std::isnan(saved)) << f;
        return;
    }
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, &saved, sizeof a);
    std::memcpy(&b, &text, sizeof b);
    EXPECT_EQ(a, b) << "float " << f << " saved as " << saved << ", its text reads as " << text;
    EXPECT_EQ(static_cast<float>(saved), f);
}

TEST(FloatTextTest, SavedNumbersAreWhatTheirTextReadsAs) {
    // Short and long digit runs, fixed and exponent forms, signs and zeros, the edges of the
    // powers of ten a double holds exactly, the smallest and largest floats, and the specials.
    const float cases[] = {0.f,
                           -0.f,
                           0.1f,
                           -0.1f,
                           1.f / 3.f,
                           2.5f,
                           1234.5678f,
                           123456790000.f,
                           16777217.f,
                           1e-7f,
                           1e22f,
                           1e23f,
                           9.999999e21f,
                           1.0000001e-22f,
                           1e-23f,
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::epsilon(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    for (float f : cases) ExpectSameAsText(f);
}

TEST(FloatTextTest, ASpreadOfEveryKindOfFloatIsSavedAsItsText) {
    // Bit patterns stepped across the whole range (every exponent, both signs), plus the
    // neighbours of each step, where the text's last digit is tightest.
    for (std::uint64_t i = 0; i < (std::uint64_t{1} << 32); i += 40009) {
        for (std::uint32_t d = 0; d < 3; ++d) {
            const std::uint32_t bits = static_cast<std::uint32_t>(i) + d;
            float f = 0.f;
            std::memcpy(&f, &bits, sizeof f);
            ExpectSameAsText(f);
        }
    }
}

}  // namespace
