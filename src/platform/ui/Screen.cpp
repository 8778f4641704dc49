/*
 * Holds one screen size for the whole program; SetSize checks both numbers before storing either,
 * so a refused call never leaves a mixed size.
 */
#include "platform/ui/Screen.h"

#include <spdlog/spdlog.h>

namespace cy {

namespace {
int g_width = 1280;
int g_height = 720;
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }

void Screen::SetSize(int widthPixels, int heightPixels) {
    if (widthPixels < 1 || heightPixels < 1) {
        spdlog::warn("Screen :: refused size {}x{}; staying at {}x{}", widthPixels, heightPixels, g_width, g_height);
        return;
    }
    g_width = widthPixels;
    g_height = heightPixels;
}

}  // namespace cy
