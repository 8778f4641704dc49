#pragma once
// Small enums shared by tweens, sequences and the transform shortcuts.

#include <cstdint>

namespace cy {

/// What a tween does when a loop ends and another follows.
enum class LoopType : std::uint8_t {
    Restart,      ///< jump back to the start value and play again
    Yoyo,         ///< play backwards, then forwards, ...
    Incremental,  ///< each loop continues from where the last one ended (value tweens only;
                  ///< sequences treat it as Restart)
};

/// How a rotation tween given Euler angles gets to its target.
enum class RotateMode : std::uint8_t {
    Fast,           ///< the shortest way (never more than 180 degrees)
    FastBeyond360,  ///< each Euler angle moves by exactly the difference, so 0 -> 720 spins twice
};

/// Curve through a path's points.
enum class PathType : std::uint8_t {
    Linear,      ///< straight segments
    CatmullRom,  ///< smooth curve through every point
};

}  // namespace cy
