/*
 * Draws the collected widget items through ImGui's background draw list. Init creates the ImGui
 * context, the fonts and the OpenGL back-end, and has to succeed before Render is used. Each
 * Render collects the items, lets DrawImage or DrawText append vertices for each one, turns just
 * those vertices with RotateSince, and then submits the whole list. Item rectangles have y growing
 * upwards and ImGui has it growing downwards, so positions are flipped with the screen height on
 * the way. Shutdown, also run by the destructor, releases everything.
 */
#include "platform/frontend/UiRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "platform/core/Content.h"
#include "platform/frontend/GlProgram.h"
#include "platform/frontend/TextureCache.h"
#include "platform/frontend/UiFill.h"
#include "platform/storage/DataDirectory.h"

namespace cy {

namespace {

// Must stay ascending, because FontFor takes the first size that is large enough.
constexpr float kFontSizes[] = {18.f, 36.f, 72.f};

// The first existing file wins, so a font in the content folder takes precedence over the system
// ones. An empty result makes Init fall back to ImGui's built-in font.
std::string FindFontFile() {
    const std::string candidates[] = {
        ContentRoot() + "/fonts/Game.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    };
    for (const std::string& f : candidates)
        if (FileExists(f)) return f;
    return {};
}

ImU32 ToU32(const Color& c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(std::clamp(c.r, 0.f, 1.f), std::clamp(c.g, 0.f, 1.f),
                                                 std::clamp(c.b, 0.f, 1.f), std::clamp(c.a, 0.f, 1.f)));
}

/// Turns the vertices added since `first` by `degrees` counter-clockwise (as seen on screen)
/// about `centre`, in ImGui's frame whose y grows downwards.
void RotateSince(ImDrawList& dl, int first, ImVec2 centre, float degrees) {
    if (std::abs(degrees) < 1e-3f) return;
    const float a = degrees * 3.14159265f / 180.f;
    const float c = std::cos(a), s = std::sin(a);
    for (int i = first; i < dl.VtxBuffer.Size; ++i) {
        ImVec2& p = dl.VtxBuffer[i].pos;
        const float dx = p.x - centre.x, dy = p.y - centre.y;
        // The signs of the sine terms suit a y axis that grows downwards: at 90 degrees a point 10
        // to the right of the centre lands at centre.y - 10, which is above it on screen.
        p = ImVec2(centre.x + dx * c + dy * s, centre.y - dx * s + dy * c);
    }
}

/// The largest rectangle of the picture's shape centred in `r` (preserveAspect).
UiRect FitPicture(const UiRect& r, int width, int height) {
    if (width <= 0 || height <= 0) return r;
    // The smaller ratio makes both sides fit. A 100 x 50 picture in a 200 x 200 rectangle gets
    // min(2, 4) = 2, so it becomes 200 x 100 with 50 left free above and below.
    const float scale = std::min(r.width / static_cast<float>(width), r.height / static_cast<float>(height));
    const float w = static_cast<float>(width) * scale, h = static_cast<float>(height) * scale;
    UiRect out = r;
    out.x = r.x + (r.width - w) * 0.5f;
    out.y = r.y + (r.height - h) * 0.5f;
    out.width = w;
    out.height = h;
    return out;
}

}  // namespace

UiRenderer::~UiRenderer() { Shutdown(); }

bool UiRenderer::Init(std::string* error) {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of ImGui's own is saved: the widgets are ours
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    fontFile_ = FindFontFile();
    if (!fontFile_.empty()) {
        for (float size : kFontSizes) {
            ImFontConfig cfg;
            cfg.OversampleH = 2;
            cfg.OversampleV = 1;
            // A size that fails to load is left out of both lists, so fonts_ and fontSizes_ keep
            // matching indices.
            if (ImFont* f = io.Fonts->AddFontFromFileTTF(fontFile_.c_str(), size, &cfg, io.Fonts->GetGlyphRangesDefault())) {
                fonts_.push_back(f);
                fontSizes_.push_back(size);
            }
        }
    }
    // Guarantees at least one font, which FontFor relies on when it falls back to the last entry.
    if (fonts_.empty()) {
        if (!fontFile_.empty()) spdlog::warn("Ui :: cannot read the font '{}'; using the built-in one", fontFile_);
        fontFile_.clear();
        fonts_.push_back(io.Fonts->AddFontDefault());
        fontSizes_.push_back(13.f);
    }
    if (!ImGui_ImplOpenGL3_Init(GlslForEs() ? "#version 300 es" : "#version 330 core")) {
        if (error) *error = "the widget renderer (ImGui OpenGL 3 back-end) could not start";
        return false;
    }
    backendReady_ = true;
    return true;
}

// The back-end goes before the context that holds its state, and it frees GL objects, so the GL
// context must still be current. The ImFont pointers belong to the ImGui context and are dropped
// with it. A null context_ makes a repeated call do nothing.
void UiRenderer::Shutdown() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    if (backendReady_) ImGui_ImplOpenGL3_Shutdown();
    backendReady_ = false;
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    fonts_.clear();
    fontSizes_.clear();
}

ImFont* UiRenderer::FontFor(float pixels) const {
    // The 5% tolerance lets a baked size be enlarged slightly: 18 serves labels up to about 18.9
    // pixels, while a 20 pixel label shrinks the 36 font. Beyond the largest size, that one is
    // stretched.
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fontSizes_[i] >= pixels * 0.95f) return fonts_[i];
    return fonts_.back();
}

void UiRenderer::Render(int width, int height, float deltaSeconds, TextureCache& textures) {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1.f, 1.f);
    // ImGui needs a positive time step, so a frame of zero seconds is raised to a tiny one.
    io.DeltaTime = std::max(deltaSeconds, 1e-4f);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    CollectUiDrawList(items_);
    const float h = static_cast<float>(height);
    for (const UiDrawItem& item : items_) {
        // Remembers where this item's vertices begin, so that the rotation below leaves earlier
        // items alone.
        const int first = dl.VtxBuffer.Size;
        if (item.kind == UiDrawKind::Text)
            DrawText(dl, item, h);
        else
            DrawImage(dl, item, h, textures);
        const glm::vec2 c = item.rect.center();
        // The full rectangle's centre also suits a picture shrunk by FitPicture, which keeps the
        // same centre.
        RotateSince(dl, first, ImVec2(c.x, h - c.y), item.rotation);
    }
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void UiRenderer::DrawImage(ImDrawList& dl, const UiDrawItem& item, float screenHeight, TextureCache& textures) {
    const ImU32 col = ToU32(item.color);
    const GlTexture tex = item.sprite.empty() ? GlTexture{} : textures.Sprite(item.sprite);
    const UiRect r = tex && item.preserveAspect ? FitPicture(item.rect, tex.width, tex.height) : item.rect;
    if (r.width <= 0.f || r.height <= 0.f) return;
    const ImTextureID id = tex ? reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(tex.id)) : ImTextureID{};
    // An almost full image takes the ordinary whole-rectangle path below.
    if (item.imageType == ImageType::Filled && item.fillAmount < 0.9999f) {
        const UiFan fan = FillShape(r, item.fillMethod, item.fillOrigin, item.fillClockwise, item.fillAmount);
        if (fan.count < 3) return;
        // Has to come before PrimReserve, which counts the reserved indices towards the draw
        // command current at that moment.
        if (tex) dl.PushTextureID(id);
        // Without a picture, the vertices sample the white texel of ImGui's font texture, leaving
        // just the widget colour.
        const ImVec2 white = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
        // A fan of n points makes n - 2 triangles, so 5 points need 9 indices. The writes below
        // must match this reservation exactly.
        dl.PrimReserve((fan.count - 2) * 3, fan.count);
        // Read after PrimReserve, which can start a new vertex range and reset this index.
        const ImDrawIdx base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
        for (int i = 0; i < fan.count; ++i) {
            // The picture stays put and the fan uncovers part of it: texture coordinates
            // follow the point's place in the rectangle (v = 0 is the picture's bottom row).
            const glm::vec2 p = fan.points[i];
            const ImVec2 uv = tex ? ImVec2((p.x - r.x) / r.width, (p.y - r.y) / r.height) : white;
            dl.PrimWriteVtx(ImVec2(p.x, screenHeight - p.y), uv, col);
        }
        for (int i = 1; i + 1 < fan.count; ++i) {
            dl.PrimWriteIdx(base);
            dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
            dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
        }
        if (tex) dl.PopTextureID();
        return;
    }
    // Opposite corners in ImGui's frame, top-left then bottom-right: with a screen height of 600,
    // a rectangle at y 100 and 50 high spans 450 to 500.
    const ImVec2 a(r.x, screenHeight - (r.y + r.height));
    const ImVec2 b(r.x + r.width, screenHeight - r.y);
    if (!tex) {
        dl.AddRectFilled(a, b, col);
        return;
    }
    // Pictures are uploaded bottom row first: v = 1 is the picture's top.
    dl.AddImage(id, a, b, ImVec2(0.f, 1.f), ImVec2(1.f, 0.f), col);
}

void UiRenderer::DrawText(ImDrawList& dl, const UiDrawItem& item, float screenHeight) {
    const float size = item.fontSize > 0.f ? item.fontSize : 14.f;
    ImFont* font = FontFor(size);
    const float scale = size / font->FontSize;
    const UiRect& r = item.rect;
    const char* text = item.text.data();
    const char* end = text + item.text.size();

    // Lines: the text's own breaks, then words wrapped at the rectangle's width.
    lines_.clear();
    // The condition allows para == end so that empty text, or text ending in a line break, still
    // yields a last empty line.
    for (const char* para = text; para <= end;) {
        const char* paraEnd = std::find(para, end, '\n');
        const char* s = para;
        if (s == paraEnd) lines_.emplace_back(s, 0);
        while (s < paraEnd) {
            const char* wrap = font->CalcWordWrapPositionA(scale, s, paraEnd, std::max(1.f, r.width));
            // Forces progress when not even one character fits the width; otherwise the loop would
            // not end.
            if (wrap <= s) wrap = s + 1;
            // Trailing spaces and carriage returns are cut so they don't shift centred or
            // right-aligned lines.
            const char* lineEnd = wrap;
            while (lineEnd > s && (lineEnd[-1] == ' ' || lineEnd[-1] == '\r')) --lineEnd;
            // These are views into item.text, valid just for this call, so lines_ is refilled each
            // time.
            lines_.emplace_back(s, static_cast<std::size_t>(lineEnd - s));
            s = wrap;
            while (s < paraEnd && *s == ' ') ++s;
        }
        if (paraEnd == end) break;
        para = paraEnd + 1;
    }

    const float lineHeight = size;
    const float total = lineHeight * static_cast<float>(lines_.size());
    // For example, 5 gives column 2 and row 1: right-aligned, in the middle.
    const int a = static_cast<int>(item.alignment);
    const int column = a % 3;  // 0 left, 1 centre, 2 right
    const int row = a / 3;     // 0 upper, 1 middle, 2 lower
    const float top = screenHeight - (r.y + r.height);
    // Two 20 pixel lines centred in a height of 100 start 30 below the top. Text taller than the
    // rectangle spills over its edges, as nothing here clips it.
    float y = row == 0 ? top : row == 1 ? top + (r.height - total) * 0.5f : top + r.height - total;
    const ImU32 col = ToU32(item.color);
    for (std::string_view line : lines_) {
        const float w = font->CalcTextSizeA(size, FLT_MAX, 0.f, line.data(), line.data() + line.size()).x;
        const float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - w) * 0.5f : r.x + r.width - w;
        // Whole-pixel positions keep the glyphs from blurring. Empty lines draw nothing but still
        // take up their height.
        if (!line.empty()) dl.AddText(font, size, ImVec2(std::floor(x), std::floor(y)), col, line.data(), line.data() + line.size());
        y += lineHeight;
    }
}

}  // namespace cy
