/*
 * Works out which polygon of a rectangle shows for a given fill amount. FillShape picks the shape:
 * bars come straight from Box, while the radial methods choose a pivot and a start angle and hand
 * them to Sector. Sector builds a fan around the pivot from the two points where Exit finds the
 * bounding rays leaving the rectangle, plus the corners passed between them. Nothing is kept
 * between calls.
 */
#include "platform/frontend/UiFill.h"

#include <algorithm>
#include <cmath>

namespace cy {

namespace {

constexpr float kPi = 3.14159265358979f;

/// Where the ray from `c` (inside or on the rectangle) along angle `a` leaves it.
glm::vec2 Exit(const UiRect& r, glm::vec2 c, float a) {
    const glm::vec2 d(std::cos(a), std::sin(a));
    float t = 1e30f;
    // Sides almost parallel to the ray are skipped, because in float cos(90°) is a tiny non-zero
    // number and no useful divisor. The nearest remaining side decides t.
    if (d.x > 1e-6f) t = std::min(t, (r.x + r.width - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (r.x - c.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (r.y + r.height - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (r.y - c.y) / d.y);
    return c + d * std::max(0.f, t);
}

/// The part of the rectangle swept from angle `start` by `sweep` radians about `c`
/// (positive counter-clockwise).
UiFan Sector(const UiRect& r, glm::vec2 c, float start, float sweep) {
    // At most 7 of the 8 slots are used: the pivot, the start point, up to four corners and the
    // end point.
    UiFan fan;
    fan.points[fan.count++] = c;
    fan.points[fan.count++] = Exit(r, c, start);
    const float dir = sweep < 0.f ? -1.f : 1.f;
    const float total = std::abs(sweep);
    struct Corner {
        glm::vec2 p;
        float along;
    } corners[4];
    int n = 0;
    const glm::vec2 all[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    for (const glm::vec2& p : all) {
        if (glm::length(p - c) < 1e-4f) continue;  // the sweep's own centre
        // The corner's turn from the start, measured in the sweep's direction and wrapped to
        // 0..360 degrees. For a square swept clockwise from -90 about its centre, the top-left
        // corner at 135 gives -(135 + 90) = -225, which wraps to 135.
        float along = dir * (std::atan2(p.y - c.y, p.x - c.x) - start);
        along = std::fmod(along, 2.f * kPi);
        if (along < 0.f) along += 2.f * kPi;
        // A corner on either bounding ray is left out, as Exit already supplies that point.
        if (along > 1e-5f && along < total - 1e-5f) corners[n++] = {p, along};
    }
    for (int i = 1; i < n; ++i)  // at most four: an insertion sort
        for (int j = i; j > 0 && corners[j].along < corners[j - 1].along; --j) std::swap(corners[j], corners[j - 1]);
    for (int i = 0; i < n; ++i) fan.points[fan.count++] = corners[i].p;
    fan.points[fan.count++] = Exit(r, c, start + sweep);
    return fan;
}

UiFan Box(float x0, float y0, float x1, float y1) {
    UiFan fan;
    fan.points[0] = {x0, y0};
    fan.points[1] = {x1, y0};
    fan.points[2] = {x1, y1};
    fan.points[3] = {x0, y1};
    fan.count = 4;
    return fan;
}

float Deg(float d) { return d * kPi / 180.f; }

}  // namespace

UiFan FillShape(const UiRect& r, FillMethod method, int origin, bool clockwise, float amount) {
    // The negated test makes a NaN amount give the empty fan too.
    if (!(amount > 0.f) || r.width <= 0.f || r.height <= 0.f) return {};
    amount = std::min(amount, 1.f);
    const float x1 = r.x + r.width, y1 = r.y + r.height;
    switch (method) {
        case FillMethod::Horizontal:
            return origin == 1 ? Box(x1 - r.width * amount, r.y, x1, y1) : Box(r.x, r.y, r.x + r.width * amount, y1);
        case FillMethod::Vertical:
            return origin == 1 ? Box(r.x, y1 - r.height * amount, x1, y1) : Box(r.x, r.y, x1, r.y + r.height * amount);
        case FillMethod::Radial90: {
            // The corner the sweep turns about and the middle of the quarter it covers.
            const glm::vec2 corner[4] = {{r.x, r.y}, {r.x, y1}, {x1, y1}, {x1, r.y}};
            const float middle[4] = {45.f, -45.f, -135.f, 135.f};
            const int o = std::clamp(origin, 0, 3);
            // For origin 0, clockwise starts at 45 + 45 = 90 degrees, straight up the left side,
            // and amount 0.5 ends at 45.
            const float start = Deg(middle[o] + (clockwise ? 45.f : -45.f));
            return Sector(r, corner[o], start, Deg(90.f * amount) * (clockwise ? -1.f : 1.f));
        }
        case FillMethod::Radial180: {
            const glm::vec2 edge[4] = {{r.x + r.width * 0.5f, r.y}, {r.x, r.y + r.height * 0.5f},
                                       {r.x + r.width * 0.5f, y1}, {x1, r.y + r.height * 0.5f}};
            const float outward[4] = {90.f, 0.f, -90.f, 180.f};
            const int o = std::clamp(origin, 0, 3);
            const float start = Deg(outward[o] + (clockwise ? 90.f : -90.f));
            return Sector(r, edge[o], start, Deg(180.f * amount) * (clockwise ? -1.f : 1.f));
        }
        case FillMethod::Radial360:
        default: {
            // On a full turn both bounding rays would coincide, so the plain rectangle is used.
            if (amount >= 0.9999f) return Box(r.x, r.y, x1, y1);
            const float startAngle[4] = {-90.f, 0.f, 90.f, 180.f};
            const int o = std::clamp(origin, 0, 3);
            return Sector(r, r.center(), Deg(startAngle[o]), Deg(360.f * amount) * (clockwise ? -1.f : 1.f));
        }
    }
}

}  // namespace cy
