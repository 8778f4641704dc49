#pragma once
// The one random source of the game. Seeded once per run (the --seed option), so a headless
// match with the same seed and the same inputs replays exactly. The generator (xoshiro256**)
// and every mapping to ints, floats and points are our own code, giving the same sequence
// with every compiler and standard library. Main thread only.

#include <cstdint>

#include <glm/glm.hpp>

namespace cy {

class Random {
public:
    /// Restarts the sequence. The same seed always gives the same sequence.
    static void Seed(std::uint64_t seed);
    /// The next raw 64 random bits.
    static std::uint64_t NextU64();
    /// Uniform integer in [a, b); returns a when b <= a.
    static int Range(int a, int b);
    /// Uniform float in [a, b] (both ends included; also when b < a).
    static float Range(float a, float b);
    /// Uniform float in [0, 1], both ends included.
    static float Value();
    /// Uniform point inside the ball of radius 1.
    static glm::vec3 InsideUnitSphere();
    /// Uniform direction (length 1).
    static glm::vec3 OnUnitSphere();
    /// Uniform point inside the disc of radius 1.
    static glm::vec2 InsideUnitCircle();
};

}  // namespace cy
