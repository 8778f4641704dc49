#pragma once
// The size of the screen the widgets are laid out for, in pixels. The window front-end sets
// it when the window opens or is resized; headless runs and tests keep or set their own.

namespace cy {

struct Screen {
    /// Pixels across (default 1280).
    static int width();
    /// Pixels down (default 720).
    static int height();
    /// Sizes below one pixel are refused with a logged warning and change nothing.
    static void SetSize(int widthPixels, int heightPixels);
};

}  // namespace cy
