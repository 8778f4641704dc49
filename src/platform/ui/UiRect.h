#pragma once
// An axis-aligned rectangle of the widget layer: `x`, `y` is the lower-left corner (y grows
// upwards, as on screen coordinates whose origin is the lower-left corner).

#include <glm/glm.hpp>

namespace cy {

struct UiRect {
    float x = 0.f;       ///< left edge
    float y = 0.f;       ///< bottom edge
    float width = 0.f;
    float height = 0.f;

    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 size() const { return {width, height}; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// Edges count as inside.
    bool Contains(glm::vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }

    friend bool operator==(const UiRect&, const UiRect&) = default;
};

}  // namespace cy
