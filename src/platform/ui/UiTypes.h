#pragma once
// Small enums shared by the widgets and the draw list. Numbers are stable: content files may
// give either the name or the number.

#include <cstdint>

namespace cy {

/// How a canvas maps its units to screen pixels.
enum class CanvasScaleMode : std::uint8_t {
    ConstantPixelSize = 0,    ///< one unit is `scaleFactor` pixels whatever the screen
    ScaleWithScreenSize = 1,  ///< the reference resolution is stretched to the screen
};

/// Where a text sits inside its rectangle.
enum class TextAnchor : std::uint8_t {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};

/// How an image covers its rectangle.
enum class ImageType : std::uint8_t {
    Simple = 0,  ///< the whole picture, stretched
    Sliced = 1,  ///< nine-slice (drawn as Simple until the renderer knows borders)
    Tiled = 2,   ///< repeated (drawn as Simple until the renderer knows picture sizes)
    Filled = 3,  ///< only the part given by fillAmount and fillMethod
};

/// The shape a Filled image grows in.
enum class FillMethod : std::uint8_t {
    Horizontal = 0,
    Vertical = 1,
    Radial90 = 2,
    Radial180 = 3,
    Radial360 = 4,
};

/// Which way a slider's value grows across its rectangle.
enum class SliderDirection : std::uint8_t {
    LeftToRight = 0,
    RightToLeft = 1,
    BottomToTop = 2,
    TopToBottom = 3,
};

}  // namespace cy
