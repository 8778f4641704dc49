/*
 * Blends colours and reads hex colour text, two digits to a channel.
 */
#include "platform/math/Color.h"

#include "platform/math/MathUtil.h"

namespace cy {

Color Lerp(const Color& a, const Color& b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

namespace {

// Returns -1 for a character that is not a hex digit, which makes ParseHtmlColor reject the text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseHtmlColor(std::string_view text, Color& out) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return false;
    float channels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // For example, the digits 80 give 8 * 16 + 0 = 128, and 128 / 255 is about 0.502.
        channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    // Assigned last, so a bad digit leaves nothing half written.
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

}  // namespace cy
