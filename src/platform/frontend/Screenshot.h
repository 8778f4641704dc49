#pragma once
// Saving what the window shows as a PNG file.

#include <string>

namespace cy {

/// Reads the bound framebuffer's `width` × `height` pixels (bottom row first, as GL keeps
/// them) and writes them top row first to a PNG file. False (logged) when it cannot.
bool SaveFramebufferPng(const std::string& path, int width, int height);

}  // namespace cy
