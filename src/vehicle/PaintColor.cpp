/*
 * Converts a paint colour between a Color and text of four comma-separated numbers. Parsing is all
 * or nothing: channels gather in a local array and reach the output once all four have passed,
 * while a failure leaves it untouched and returns false, with a message if the caller passed a
 * string for one.
 */
#include "vehicle/PaintColor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace cy {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

bool ParsePaintColor(std::string_view text, Color& out, std::string* error) {
    std::array<float, 4> channels{};
    std::size_t count = 0;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = Trim(rest.substr(0, comma));
        // Tested before the item itself, so "1,0,0,1," fails as too many numbers, whereas "1,0,0,"
        // fails on its empty last item.
        if (count == channels.size())
            return Fail(error, "colour '" + std::string(text) + "' has more than four numbers");
        if (item.empty()) return Fail(error, "colour '" + std::string(text) + "' has an empty number");
        float v = 0.f;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
        // The end check rejects trailing text such as "0.5x". from_chars also accepts "inf" and
        // "nan", hence the finiteness test before the clamp.
        if (ec != std::errc() || end != item.data() + item.size() || !std::isfinite(v))
            return Fail(error, "colour '" + std::string(text) + "': '" + std::string(item) + "' is not a number");
        channels[count++] = std::clamp(v, 0.f, 1.f);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (count != channels.size())
        return Fail(error, "colour '" + std::string(text) + "' needs four numbers r,g,b,a");
    out = Color{channels[0], channels[1], channels[2], channels[3]};
    return true;
}

std::string FormatPaintColor(const Color& c) {
    std::string s;
    for (float v : {c.r, c.g, c.b, c.a}) {
        std::array<char, 32> buf{};
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // float.
        const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
        if (!s.empty()) s += ',';
        s.append(buf.data(), ec == std::errc() ? end : buf.data());
    }
    return s;
}

}  // namespace cy
