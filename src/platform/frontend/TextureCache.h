#pragma once
// Pictures by name for materials and widgets, loaded once from the content folder
// ("textures/<name>.png", or for widgets "sprites/<name>.png" first) with stb_image. A name
// without a picture file is reported once; materials then draw with a plain stripe pattern
// (so scrolling texture offsets still show) and widgets as plain rectangles. Widget names
// must be plain file names (no folders): anything else is refused with a warning.

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/frontend/GlApi.h"

namespace cy {

struct GlTexture {
    GLuint id = 0;
    int width = 0;
    int height = 0;
    explicit operator bool() const { return id != 0; }
};

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// A material's texture, or the stripe pattern when there is no such picture.
    GlTexture Material(std::string_view name);
    /// A widget's picture, or an empty texture (draw a plain rectangle; warned once per name).
    GlTexture Sprite(std::string_view name);
    /// Uploads every picture in the content's sprites folder now; returns how many. Done
    /// before the first frame, so no widget picture is uploaded while frames are in flight
    /// (the software renderer's threads are then drawing) and no view hitches when it first
    /// shows.
    int PreloadSprites();
    /// A 1×1 white texture (untextured draws bind it so one shader serves both).
    GlTexture White();
    /// Forgets every texture (a new content folder).
    void Clear();

private:
    /// `repeat`: wrap texture coordinates (materials scroll); else clamp at the edges.
    GlTexture Load(const std::string& file, bool repeat);
    GlTexture Upload(const unsigned char* rgba, int w, int h, bool mipmaps, bool repeat);

    std::unordered_map<std::string, GlTexture> materials_;
    std::unordered_map<std::string, GlTexture> sprites_;
    GlTexture stripes_;
    GlTexture white_;
};

}  // namespace cy
