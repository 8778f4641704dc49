#pragma once
// Draws the widget layer's draw list over the 3D view with Dear ImGui's draw lists: plain
// and picture images (the picture multiplied by the widget colour, alpha included; Filled
// ones only the uncovered part of the picture; preserveAspect ones fitted and centred in
// their rectangle; a missing picture as a plain rectangle), texts with their size and
// alignment, each at its rectangle (lower-left origin turned into the window's top-left
// one), turned by its rotation, with its alpha. Game code never sees ImGui: it keeps
// talking to its widget objects.
//
// Text uses a system font when one is found (DejaVu Sans Bold), baked at a few sizes; the
// size nearest above the label's is scaled to it. Without one, ImGui's built-in font.

#include <string>
#include <vector>

#include "platform/ui/UiDrawList.h"

struct ImFont;
struct ImDrawList;
struct ImGuiContext;

namespace cy {

class TextureCache;

class UiRenderer {
public:
    UiRenderer() = default;
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    /// Makes the ImGui context and its GL back-end (a GL context must be current).
    bool Init(std::string* error);
    void Shutdown();

    /// Draws the current widgets onto the bound framebuffer (`width` × `height` pixels).
    void Render(int width, int height, float deltaSeconds, TextureCache& textures);

    /// Items drawn in the last frame.
    int itemCount() const { return static_cast<int>(items_.size()); }
    /// The font file in use, or "" for ImGui's own.
    const std::string& fontFile() const { return fontFile_; }

private:
    void DrawImage(ImDrawList& dl, const UiDrawItem& item, float screenHeight, TextureCache& textures);
    void DrawText(ImDrawList& dl, const UiDrawItem& item, float screenHeight);
    ImFont* FontFor(float pixels) const;

    ImGuiContext* context_ = nullptr;
    bool backendReady_ = false;
    std::vector<UiDrawItem> items_;
    std::vector<ImFont*> fonts_;  // ascending size
    std::vector<float> fontSizes_;
    std::string fontFile_;
    std::vector<std::string_view> lines_;
};

}  // namespace cy
