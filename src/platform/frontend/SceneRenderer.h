#pragma once
// Draws the 3D view of the loaded scenes for every enabled camera, lowest depth first: the
// sky and an endless ground (cameras that clear to the sky), every enabled mesh renderer on
// an active object with its first material (colour, emission while "_EMISSION" is on,
// texture offset and tiling, smoothness), lit by the first directional light with a sky and
// ground ambient and a distance haze; then skid marks and particle billboards. Opaque
// meshes first, then see-through ones from far to near.
//
// Opaque meshes that share a mesh and what their materials have in common apart from the
// colour (a car's four tyres, every car's doors) go to the card in one instanced call: the
// parts of a derby's cars cost a few dozen calls instead of several hundred. The low and mid
// presets light at the corners of the faces, the high preset at every pixel.
//
// Round parts drawn small (far cars, a car's small fittings) are drawn from coarser builds
// of their shapes, chosen so the surface strays at most the preset's `lodErrorPixels` from
// the full build on screen (see MeshDetail).
//
// The view is drawn at `renderScale` of the window (and with multisampling on the high
// preset) into an off-screen buffer that is then stretched onto the window; the widgets are
// drawn afterwards at the window's full size.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/frontend/FrontendSettings.h"
#include "platform/frontend/GlApi.h"
#include "platform/frontend/GlProgram.h"
#include "platform/frontend/GpuMeshCache.h"
#include "platform/frontend/TextureCache.h"
#include "platform/render/MeshDetail.h"
#include "platform/render/RenderSystem.h"

namespace cy {

class Camera;
class Light;
struct Material;
class ParticleSystem;
class SkidMarks;

struct SceneRenderStats {
    int cameras = 0;
    int drawCalls = 0;
    int triangles = 0;
    int particles = 0;
    int skidQuads = 0;
};

class SceneRenderer {
public:
    /// World height of the endless ground drawn under the arenas, m.
    static constexpr float kGroundHeight = -0.5f;

    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Builds the shaders and buffers (a GL context must be current). False with the reason.
    bool Init(std::string* error);
    void SetQuality(const QualityLevel& level, float renderScale);

    /// Draws every camera's view onto the window's framebuffer (`width` × `height` pixels)
    /// and leaves that framebuffer bound with a full-window viewport.
    void Render(int width, int height, long frame);

    const SceneRenderStats& stats() const { return stats_; }
    GpuMeshCache& meshes() { return meshes_; }
    MeshDetail& detail() { return detail_; }
    TextureCache& textures() { return textures_; }

private:
    struct Target {
        int width = 0, height = 0, samples = 0;
        GLuint fbo = 0, color = 0, depth = 0;
        GLuint resolveFbo = 0, resolveColor = 0;
    };
    struct FrameLight {
        glm::vec3 direction{0.3f, -0.8f, 0.5f};  // the way the light travels
        glm::vec3 color{1.f};
    };
    struct DrawEntry {
        const RenderItem* item;
        const Material* material;
        float depth;
        float pixelsPerMetre;  // one metre of the object at its distance on screen; 0: unknown
    };
    /// What the copies drawn in one call share: the mesh and the material apart from its colour.
    struct BatchKey {
        const GpuMesh* mesh = nullptr;
        GLuint texture = 0;
        bool textured = false;
        bool mirrored = false;  // a mirroring scale turns the faces round
        float emission[3] = {0.f, 0.f, 0.f};
        float smoothness = 0.f, metallic = 0.f;
        float uv[4] = {1.f, 1.f, 0.f, 0.f};
        bool SameDraw(const BatchKey& o) const;
        bool Before(const BatchKey& o) const;
    };
    struct Instance {
        BatchKey key;
        const RenderItem* item;
        const Material* material;
    };
    struct SkidCache {
        GLuint vao = 0, vbo = 0;
        std::uint32_t version = 0xffffffffu;
        int quads = 0;
        int capacity = 0;
        long lastUsedFrame = 0;
    };
    struct ParticleRange {
        int first = 0, count = 0;
        GLuint texture = 0;
        bool textured = false;
        bool additive = false;
    };

    void EnsureTarget(int w, int h, int samples);
    void FreeTarget();
    void DrawCamera(const Camera& cam, int targetW, int targetH, long frame);
    void DrawSky(const glm::mat4& viewProj);
    void DrawGround(const glm::mat4& viewProj, const glm::vec3& eye, float fogDensity);
    void SortItems(const Camera& cam, const glm::mat4& view, int viewportHeight);
    void DrawMeshes(const Camera& cam, const glm::mat4& viewProj, const glm::vec3& eye, float fogDensity, long frame,
                    bool seeThroughPass);
    /// Adds `e`'s copy to the instance list; false when its mesh has nothing to draw.
    bool AddInstance(const DrawEntry& e, long frame);
    /// Draws instances_[first, first + count), which share one key.
    void DrawInstances(int first, int count);
    void DrawSkidMarks(const Camera& cam, const glm::mat4& viewProj, long frame);
    void DrawParticles(const Camera& cam, const glm::mat4& viewProj, const glm::mat4& view, const glm::vec3& eye);
    void EnsureQuadIndices(int quads);
    void EnsurePuffIndices(int puffs);
    struct PixelRect {
        int x, y, w, h;
    };
    /// The part of a `targetW` × `targetH` buffer that `cam` draws into, pixels.
    static PixelRect CameraPixels(const Camera& cam, int targetW, int targetH);
    static bool CoversTarget(const Camera& cam, int targetW, int targetH);
    FrameLight FindLight();

    // Mesh programs: lit at every pixel (high) and at the corners (low, mid).
    GlProgram pixelLitProgram_, vertexLitProgram_;
    // Particles: textured sprites, and untextured soft puffs (most smoke) without the fetch.
    GlProgram skyProgram_, groundProgram_, particleProgram_, puffProgram_, skidProgram_;
    struct MeshUniforms {
        GLint viewProj, emission, uvTransform, smoothness, metallic, textured, tex;
        GLint lightDir, lightColor, skyAmbient, groundAmbient, eye, fogColor, fogDensity;
    } pixelLitUniforms_{}, vertexLitUniforms_{};
    const GlProgram* meshProgram_ = &vertexLitProgram_;
    const MeshUniforms* mu_ = &vertexLitUniforms_;
    // Per-copy data of the instanced mesh calls: model matrix, normal matrix, colour.
    GLuint instanceVbo_ = 0;
    GLsizeiptr instanceVboBytes_ = 0;
    std::vector<Instance> instances_;
    std::vector<float> instanceData_;
    GLuint emptyVao_ = 0;
    GLuint groundVao_ = 0, groundVbo_ = 0;
    GLuint quadIbo_ = 0;
    int quadIboQuads_ = 0;
    // Every particle is eight corners drawn as a fan: a puff's outline cut just outside where
    // it fades below what an 8-bit colour shows (a fifth fewer pixels than its square), a
    // sprite's square with its corners and edge middles.
    static constexpr std::uint32_t kPuffCorners = 8;
    static constexpr int kPuffIndices = 3 * (kPuffCorners - 2);
    GLuint puffIbo_ = 0;
    int puffIboPuffs_ = 0;
    GLuint particleVao_ = 0, particleVbo_ = 0;
    GLsizeiptr particleVboBytes_ = 0;
    std::vector<float> particleVerts_;
    std::vector<ParticleRange> particleRanges_;

    GpuMeshCache meshes_;
    MeshDetail detail_;
    TextureCache textures_;
    std::unordered_map<std::uint64_t, SkidCache> skids_;
    std::vector<float> skidVerts_;

    QualityLevel quality_;
    float renderScale_ = 1.f;
    int maxSamples_ = 0;
    Target target_;

    // Per-frame lists, kept to avoid allocating each frame.
    std::vector<RenderItem> items_;
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<SkidMarks*> skidMarks_;
    std::vector<ParticleSystem*> particleSystems_;
    std::vector<DrawEntry> opaque_, transparent_;
    struct SystemOrder {
        ParticleSystem* system;
        float depth;
    };
    std::vector<SystemOrder> systemOrder_;
    FrameLight light_;
    glm::vec3 skyZenith_{0.28f, 0.50f, 0.82f};
    glm::vec3 skyHorizon_{0.74f, 0.83f, 0.93f};
    SceneRenderStats stats_;
};

}  // namespace cy
