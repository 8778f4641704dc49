/*
 * Finds a texture by name in a map and, on the first request, reads the picture, flips it and
 * uploads it to GL. Failures are stored under the name as well, so a file added later is not
 * noticed until Clear. Material and Sprite share Load and Upload but differ in folders, edge
 * handling and fallback. Textures are returned as plain copies of the GL id while the cache keeps
 * ownership, so copies held by callers are stale after Clear. Calls that load or delete need a
 * current GL context.
 */
#include "platform/frontend/TextureCache.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <spdlog/spdlog.h>
#include <stb/stb_image.h>

#include "platform/core/Content.h"
#include "platform/storage/DataDirectory.h"

namespace cy {

namespace {

/// A name that stays inside the sprites folder: no separators, no "..", nothing hidden.
bool IsPlainName(const std::string& name) {
    // The leading dot test covers both hidden files and "..". The colon is refused because it
    // marks a drive on Windows.
    if (name.empty() || name.front() == '.') return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

TextureCache::~TextureCache() { Clear(); }

void TextureCache::Clear() {
    // The GL functions are pointers; when they were never loaded, as at destruction without a
    // window, there is nothing to delete.
    if (!gl::DeleteTextures) return;
    // Several materials may hold the same stripe texture, so it is skipped here and deleted once
    // below.
    for (auto* table : {&materials_, &sprites_})
        for (auto& [name, tex] : *table)
            if (tex.id && tex.id != stripes_.id) gl::DeleteTextures(1, &tex.id);
    materials_.clear();
    sprites_.clear();
    for (GlTexture* t : {&stripes_, &white_})
        if (t->id) {
            // The handle is also reset to empty, which makes White and Material build these two
            // again when next needed.
            gl::DeleteTextures(1, &t->id);
            *t = GlTexture{};
        }
}

// Leaves the new texture bound. GL copies the pixels during the call, so the caller may free them
// afterwards.
GlTexture TextureCache::Upload(const unsigned char* rgba, int w, int h, bool mipmaps, bool repeat) {
    GlTexture t;
    gl::GenTextures(1, &t.id);
    gl::BindTexture(GL_TEXTURE_2D, t.id);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A texture without mipmaps must not use a mipmap filter, GL's default, or it counts as
    // incomplete and does not sample properly.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    if (mipmaps) gl::GenerateMipmap(GL_TEXTURE_2D);
    t.width = w;
    t.height = h;
    return t;
}

GlTexture TextureCache::Load(const std::string& file, bool repeat) {
    // A missing file is not reported here because the callers have fallbacks and log it
    // themselves; only an existing file that cannot be decoded warns below.
    if (!FileExists(file)) return {};
    int w = 0, h = 0, n = 0;
    // Asks for four channels whatever the file holds, which the row arithmetic and Upload rely on;
    // `n` receives the file's own count.
    unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (!pixels) {
        spdlog::warn("Textures :: cannot read '{}': {}", file, stbi_failure_reason());
        return {};
    }
    // Pictures are stored top row first; texture coordinates start at the bottom row.
    std::vector<unsigned char> flipped(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    // Row y is taken from row h - 1 - y: with three rows, row 0 receives row 2.
    for (int y = 0; y < h; ++y)
        std::copy_n(pixels + static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) * 4, static_cast<std::size_t>(w) * 4,
                    flipped.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4);
    stbi_image_free(pixels);
    return Upload(flipped.data(), w, h, true, repeat);
}

GlTexture TextureCache::White() {
    // Made on first use, and again after Clear.
    if (!white_) {
        const unsigned char px[4] = {255, 255, 255, 255};
        white_ = Upload(px, 1, 1, false, false);
    }
    return white_;
}

GlTexture TextureCache::Material(std::string_view name) {
    const std::string key(name);
    if (auto it = materials_.find(key); it != materials_.end()) return it->second;
    GlTexture t = Load(ContentRoot() + "/textures/" + key + ".png", true);
    if (!t) {
        if (!stripes_) {
            // Light bands across v: tints keep their colour and an offset visibly scrolls.
            std::vector<unsigned char> px(16 * 16 * 4);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // Rows 0-3 are grey, 4-7 white, 8-11 grey and 12-15 white, so the pattern
                    // repeats without a seam.
                    const unsigned char v = (y / 4) % 2 ? 255 : 190;
                    unsigned char* p = &px[static_cast<std::size_t>(y * 16 + x) * 4];
                    p[0] = p[1] = p[2] = v;
                    p[3] = 255;
                }
            // One texture serves every material without a picture.
            stripes_ = Upload(px.data(), 16, 16, true, true);
        }
        spdlog::info("Textures :: no picture 'textures/{}.png'; drawing a stripe pattern", key);
        t = stripes_;
    }
    // The stripe fallback is stored too, so the file is looked for and the message logged once per
    // name.
    materials_[key] = t;
    return t;
}

int TextureCache::PreloadSprites() {
    namespace fs = std::filesystem;
    std::error_code ec;
    int loaded = 0;
    // With the error code, a missing folder gives an empty walk instead of an exception, and the
    // result is 0.
    for (const fs::directory_entry& e : fs::directory_iterator(ContentRoot() + "/sprites", ec)) {
        if (!e.is_regular_file(ec) || e.path().extension() != ".png") continue;
        // Sprite does the loading and caching: "bar.png" is requested as "bar". Names already
        // cached count as well.
        if (Sprite(e.path().stem().string())) ++loaded;
    }
    return loaded;
}

GlTexture TextureCache::Sprite(std::string_view name) {
    const std::string key(name);
    if (auto it = sprites_.find(key); it != sprites_.end()) return it->second;
    GlTexture t;
    if (!IsPlainName(key)) {
        spdlog::warn("Textures :: sprite name '{}' is not a plain file name; drawing a plain rectangle", key);
    } else {
        // Widget pictures are clamped at their edges: a bar or a ring must not pick up
        // the opposite edge's pixels where it is stretched.
        t = Load(ContentRoot() + "/sprites/" + key + ".png", false);
        // The shared textures folder is the second choice, loaded with clamped edges and cached
        // apart from the material of the same name.
        if (!t) t = Load(ContentRoot() + "/textures/" + key + ".png", false);
        if (!t) spdlog::warn("Textures :: no picture 'sprites/{}.png' for a widget; drawing a plain rectangle", key);
    }
    sprites_[key] = t;  // found or not, the name is settled: one warning per name
    return t;
}

}  // namespace cy
