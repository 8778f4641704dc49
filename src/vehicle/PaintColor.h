#pragma once
// The paint text of a car record's part slot: "Default" (keep the template's paint) or
// four decimal numbers "r,g,b,a", each 0..1, written with a decimal point whatever the
// device locale.

#include <string>
#include <string_view>

#include "platform/math/Color.h"

namespace cy {

/// The text that keeps a part's template paint.
inline constexpr std::string_view kDefaultPaint = "Default";

/// Reads "r,g,b,a" (spaces around the numbers allowed; channels clamped to 0..1). On bad
/// text returns false, leaves `out` unchanged and says why in `error`.
bool ParsePaintColor(std::string_view text, Color& out, std::string* error = nullptr);

/// Writes a colour in the form ParsePaintColor reads (shortest exact decimals).
std::string FormatPaintColor(const Color& c);

}  // namespace cy
