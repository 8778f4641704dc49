#include "platform/frontend/Screenshot.h"

#include <vector>

#include <spdlog/spdlog.h>
#include <stb/stb_image_write.h>

#include "platform/frontend/GlApi.h"

namespace cy {

bool SaveFramebufferPng(const std::string& path, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> pixels(row * static_cast<std::size_t>(height));
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Opaque picture: the alpha left in the framebuffer by blending means nothing on screen.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    // Write from the last row backwards so the file's first row is the top of the screen.
    const int ok = stbi_write_png(path.c_str(), width, height, 4, pixels.data() + row * static_cast<std::size_t>(height - 1),
                                  -static_cast<int>(row));
    if (!ok) spdlog::error("Screenshot :: cannot write {}", path);
    return ok != 0;
}

}  // namespace cy
