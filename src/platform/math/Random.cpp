#include "platform/math/Random.h"

#include <cmath>

namespace cy {

namespace {

// xoshiro256** state, filled from the seed by splitmix64 (its authors' recommendation: never
// all zero, and nearby seeds give unrelated streams).
struct State {
    std::uint64_t s[4];
};

std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

State MakeState(std::uint64_t seed) {
    State st;
    for (auto& word : st.s) word = SplitMix64(seed);
    return st;
}

State& Global() {
    static State state = MakeState(0);
    return state;
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Uniform double in [-1, 1] from 53 random bits.
double Signed() {
    const double u = static_cast<double>(Random::NextU64() >> 11) * (1.0 / 9007199254740992.0);
    return u * 2.0 - 1.0;
}

}  // namespace

void Random::Seed(std::uint64_t seed) { Global() = MakeState(seed); }

std::uint64_t Random::NextU64() {
    std::uint64_t* s = Global().s;
    const std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

int Random::Range(int a, int b) {
    if (b <= a) return a;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
    // Reject the few values that would make the modulo favour small results.
    const std::uint64_t threshold = (0 - span) % span;
    std::uint64_t r;
    do {
        r = NextU64();
    } while (r < threshold);
    return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(r % span));
}

float Random::Value() {
    // 24 bits fill a float's mantissa; dividing by 2^24 - 1 makes both 0 and 1 reachable.
    const std::uint64_t bits = NextU64() >> 40;
    return static_cast<float>(static_cast<double>(bits) / 16777215.0);
}

float Random::Range(float a, float b) {
    const double t = Value();
    return static_cast<float>(static_cast<double>(a) + (static_cast<double>(b) - a) * t);
}

glm::vec3 Random::InsideUnitSphere() {
    // Rejection from the cube keeps the distribution uniform and the arithmetic exact.
    for (;;) {
        const double x = Signed(), y = Signed(), z = Signed();
        if (x * x + y * y + z * z <= 1.0) return glm::vec3(x, y, z);
    }
}

glm::vec3 Random::OnUnitSphere() {
    for (;;) {
        const double x = Signed(), y = Signed(), z = Signed();
        const double len2 = x * x + y * y + z * z;
        if (len2 <= 1.0 && len2 > 1e-12) {
            const double inv = 1.0 / std::sqrt(len2);
            return glm::vec3(x * inv, y * inv, z * inv);
        }
    }
}

glm::vec2 Random::InsideUnitCircle() {
    for (;;) {
        const double x = Signed(), y = Signed();
        if (x * x + y * y <= 1.0) return glm::vec2(x, y);
    }
}

}  // namespace cy
