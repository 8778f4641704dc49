#pragma once
// RGBA colour with float channels in [0, 1], and parsing of HTML-style hex colours.

#include <string_view>

namespace cy {

struct Color {
    float r = 1.0f;  ///< red, 0..1
    float g = 1.0f;  ///< green, 0..1
    float b = 1.0f;  ///< blue, 0..1
    float a = 1.0f;  ///< opacity, 0..1

    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color Red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color Green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static constexpr Color Blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    /// The warm yellow the HUD uses, (1, 235/255, 4/255).
    static constexpr Color Yellow() { return {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f}; }
    static constexpr Color Cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
    static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
    /// Fully transparent black.
    static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

/// Channel-wise a + (b - a) * t with t clamped to [0, 1].
Color Lerp(const Color& a, const Color& b, float t);

/// Parses "#RRGGBB", "#RRGGBBAA", "RRGGBB" or "RRGGBBAA" (hex, either case). On bad text
/// returns false and leaves `out` unchanged; alpha is 1 when not given.
bool ParseHtmlColor(std::string_view text, Color& out);

}  // namespace cy
