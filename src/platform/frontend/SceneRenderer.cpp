// Index
// [SECTION] shaders
// [SECTION] set-up and render targets
// [SECTION] frame
// [SECTION] sky and ground
// [SECTION] meshes
// (particles and skid marks: SceneRendererEffects.cpp)

#include "platform/frontend/SceneRenderer.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

namespace cy {

// [SECTION] shaders -----------------------------------------------------------------------

namespace {

// One program draws every mesh, several copies per call: each copy's model and normal
// matrices and its paint come with the copy (per-instance attributes), what the copies share
// (emission, smoothness, texture) with the call. With VERTEX_LIGHTING the light, the shine
// and the haze are worked out at the corners and blended across the face: a software
// renderer then spends a few operations per pixel instead of a few dozen.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
layout(location = 10) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec4 uUvTransform;
out vec2 vUv;
out vec4 vColor;
#ifdef VERTEX_LIGHTING
uniform float uSmoothness;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uEye;
uniform float uFogDensity;
out vec3 vLit;
out vec3 vShine;
out float vFog;
#else
out vec3 vWorld;
out vec3 vNormal;
#endif
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 w = model * vec4(aPos, 1.0);
    vec3 n = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    vUv = aUv * uUvTransform.xy + uUvTransform.zw;
    vColor = iColor;
    gl_Position = uViewProj * w;
#ifdef VERTEX_LIGHTING
    n = normalize(n);
    vec3 l = -uLightDir;
    float ndl = max(dot(n, l), 0.0);
    vLit = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5) + uLightColor * ndl;
    vec3 toEye = uEye - w.xyz;
    float dist = length(toEye);
    vec3 h = normalize(l + toEye / max(dist, 1e-4));
    float shininess = exp2(10.0 * uSmoothness + 1.0);
    vShine = uLightColor * (2.0 * pow(max(dot(n, h), 0.0), shininess) * uSmoothness * ndl);
    vFog = clamp(1.0 - exp(-uFogDensity * dist), 0.0, 1.0);
#else
    vWorld = w.xyz;
    vNormal = n;
#endif
}
)";

// Diffuse light loses up to half its strength as metallic rises to 1, while the highlight's tint
// moves from a flat 0.04 grey to the paint colour. Smoothness sets the exponent as 2^(10s+1), so 0
// gives 2, 0.5 gives 64 and 1 gives 2048; it also scales the highlight, so a smoothness of 0 shows
// none. The formulas under VERTEX_LIGHTING in the vertex shader mirror these, so a change to one
// path needs the same change in the other. Haze is mixed in last and leaves alpha alone.
const char* kMeshFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform vec3 uEmission;
uniform float uMetallic;
uniform int uTextured;
uniform sampler2D uTex;
uniform vec3 uFogColor;
#ifdef VERTEX_LIGHTING
in vec3 vLit;
in vec3 vShine;
in float vFog;
#else
in vec3 vWorld;
in vec3 vNormal;
uniform float uSmoothness;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uEye;
uniform float uFogDensity;
#endif
out vec4 oColor;
void main() {
    vec4 base = vColor;
    if (uTextured == 1) base *= texture(uTex, vUv);
    vec3 diffuse = base.rgb * (1.0 - 0.5 * uMetallic);
    vec3 shineColor = mix(vec3(0.04), base.rgb, uMetallic);
#ifdef VERTEX_LIGHTING
    vec3 c = diffuse * vLit + shineColor * vShine + uEmission;
    float fog = vFog;
#else
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -uLightDir;
    float ndl = max(dot(n, l), 0.0);
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 v = normalize(uEye - vWorld);
    vec3 h = normalize(l + v);
    float shininess = exp2(10.0 * uSmoothness + 1.0);
    float shine = pow(max(dot(n, h), 0.0), shininess) * uSmoothness * ndl;
    vec3 c = diffuse * (ambient + uLightColor * ndl) + shineColor * shine * uLightColor * 2.0 + uEmission;
    float fog = clamp(1.0 - exp(-uFogDensity * length(uEye - vWorld)), 0.0, 1.0);
#endif
    oColor = vec4(mix(c, uFogColor, fog), base.a);
}
)";

// The way to each corner of the screen is worked out once per corner: it changes linearly
// across the screen, so each pixel only normalises the blend.
const char* kSkyVs = R"(
uniform mat4 uInvViewProj;
out vec3 vRay;
void main() {
    vec2 ndc = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 near = uInvViewProj * vec4(ndc, -1.0, 1.0);
    vec4 far = uInvViewProj * vec4(ndc, 1.0, 1.0);
    vRay = far.xyz / far.w - near.xyz / near.w;
    gl_Position = vec4(ndc, 1.0, 1.0);  // on the far plane: drawn only where nothing else is
}
)";

// Above the horizon the 0.6 power makes the colour leave the horizon tint quickly; below it the
// blend is complete once d.y reaches -0.25. The sun is two lobes round the reversed light
// direction: the power of 400 gives a tight disc, the power of 12 a wide faint glow.
const char* kSkyFs = R"(
in vec3 vRay;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uBelow;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 oColor;
void main() {
    vec3 d = normalize(vRay);
    vec3 c = d.y > 0.0 ? mix(uHorizon, uZenith, pow(d.y, 0.6)) : mix(uHorizon, uBelow, clamp(-d.y * 4.0, 0.0, 1.0));
    float sun = max(dot(d, -uSunDir), 0.0);
    c += uSunColor * (pow(sun, 400.0) * 1.5 + pow(sun, 12.0) * 0.15);
    oColor = vec4(c, 1.0);
}
)";

// Scales a square with corners at -1 and 1 to uHalf and lays it flat at the height of uCenter, so
// one small static buffer serves wherever the eye goes.
const char* kGroundVs = R"(
layout(location = 0) in vec2 aPos;
uniform vec3 uCenter;
uniform float uHalf;
uniform mat4 uViewProj;
out vec3 vWorld;
void main() {
    vWorld = vec3(uCenter.x + aPos.x * uHalf, uCenter.y, uCenter.z + aPos.y * uHalf);
    gl_Position = uViewProj * vec4(vWorld, 1.0);
}
)";

// The checks come from the world position, not from the moving square, so they stay put on the
// ground. GLSL's mod never goes negative for a positive divisor: cell (-1, 0) gives 1 and cell (0,
// 0) gives 0, so the pattern carries on unbroken across the origin. The ground's normal is
// straight up, which reduces the light term to -uLightDir.y.
const char* kGroundFs = R"(
in vec3 vWorld;
uniform vec3 uColorA;
uniform vec3 uColorB;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec4 oColor;
void main() {
    vec2 cell = floor(vWorld.xz / 8.0);
    float check = mod(cell.x + cell.y, 2.0);
    vec3 base = mix(uColorA, uColorB, check);
    float ndl = max(-uLightDir.y, 0.0);
    vec3 c = base * (uAmbient + uLightColor * ndl);
    float fog = 1.0 - exp(-uFogDensity * length(uEye - vWorld));
    oColor = vec4(mix(c, uFogColor, clamp(fog, 0.0, 1.0)), 1.0);
}
)";

// Shared by the textured particles and the soft puffs. Positions arrive already in world space, so
// any turning towards the camera has to be done before the vertices are uploaded.
const char* kParticleVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// No discard in either: depth writes are off, so a texel with nothing to add blends to no
// change anyway, and a shader that may discard costs a software renderer its early depth test.
const char* kParticleFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vColor * texture(uTex, vUv); }
)";

// A soft round puff: full in the middle, fading to nothing at the edge. Its own program, so no
// pixel of the many smoke puffs pays for a texture fetch behind a branch.
const char* kPuffFs = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 oColor;
void main() {
    vec2 d = vUv * 2.0 - 1.0;
    float a = max(1.0 - dot(d, d), 0.0);
    oColor = vec4(vColor.rgb, vColor.a * a * sqrt(a));
}
)";

// Each vertex brings its own alpha, so a mark can fade along its length while uColor stays the
// same for the whole draw.
const char* kSkidVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in float aAlpha;
uniform mat4 uViewProj;
out float vAlpha;
void main() {
    vAlpha = aAlpha;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kSkidFs = R"(
in float vAlpha;
uniform vec4 uColor;
out vec4 oColor;
void main() { oColor = vec4(uColor.rgb, uColor.a * vAlpha); }
)";

// The mesh shaders blend these two by the height of the normal: a face looking up gets the sky
// value, one looking down the ground value, and a vertical wall the average, (0.33, 0.34, 0.36).
// DrawGround derives its own ambient from the same pair, so changing them alters both.
const glm::vec3 kSkyAmbient{0.42f, 0.46f, 0.52f};
const glm::vec3 kGroundAmbient{0.24f, 0.22f, 0.20f};
const glm::vec3 kBelowHorizon{0.50f, 0.48f, 0.42f};
const glm::vec3 kGroundA{0.43f, 0.39f, 0.31f};
const glm::vec3 kGroundB{0.40f, 0.36f, 0.29f};

void SetVec3(GLint loc, const glm::vec3& v) { gl::Uniform3f(loc, v.x, v.y, v.z); }

// Folds only the ASCII letters, so the result does not depend on the locale. Writing the bound as
// i + n <= size avoids an unsigned subtraction that would wrap when the text is shorter than the
// word; in that case the loop never runs and the answer is false. An empty word matches any text.
bool ContainsNoCase(const std::string& text, const char* word) {
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    const std::size_t n = std::char_traits<char>::length(word);
    for (std::size_t i = 0; i + n <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < n && lower(text[i + k]) == lower(word[k])) ++k;
        if (k == n) return true;
    }
    return false;
}

}  // namespace

// [SECTION] set-up and render targets ------------------------------------------------------

SceneRenderer::~SceneRenderer() {
    // The GL entry points are pointers filled in at run time. If they were never loaded there are
    // no GL objects to delete, and calling through them would crash. Past this check the GL
    // context must still be current.
    if (!gl::DeleteBuffers) return;
    FreeTarget();
    for (auto& [id, s] : skids_) {
        gl::DeleteBuffers(1, &s.vbo);
        gl::DeleteVertexArrays(1, &s.vao);
    }
    // GL never hands out the name 0, so a zero here stands for an object that was not made, as
    // when Init stopped at a failing shader.
    for (GLuint b : {groundVbo_, quadIbo_, puffIbo_, particleVbo_, instanceVbo_})
        if (b) gl::DeleteBuffers(1, &b);
    for (GLuint a : {emptyVao_, groundVao_, particleVao_})
        if (a) gl::DeleteVertexArrays(1, &a);
}

// Builds the programs first and returns false at the first that fails, before any buffer or vertex
// array is made. Must run with a current GL context and before Render, which relies on the objects
// and the sample limit set up here.
bool SceneRenderer::Init(std::string* error) {
    // The define has to go in front of both stages. With it the vertex shader hands over vLit,
    // vShine and vFog, without it vWorld and vNormal; a mixed pair would not link.
    const std::string vertexLitVs = std::string("#define VERTEX_LIGHTING\n") + kMeshVs;
    const std::string vertexLitFs = std::string("#define VERTEX_LIGHTING\n") + kMeshFs;
    if (!pixelLitProgram_.Build("mesh", kMeshVs, kMeshFs, error) ||
        !vertexLitProgram_.Build("mesh (lit at the corners)", vertexLitVs.c_str(), vertexLitFs.c_str(), error) ||
        !skyProgram_.Build("sky", kSkyVs, kSkyFs, error) || !groundProgram_.Build("ground", kGroundVs, kGroundFs, error) ||
        !particleProgram_.Build("particle", kParticleVs, kParticleFs, error) ||
        !puffProgram_.Build("puff", kParticleVs, kPuffFs, error) ||
        !skidProgram_.Build("skid", kSkidVs, kSkidFs, error))
        return false;
    // The order of this list must match the order of the fields in MeshUniforms, as they are
    // filled by position. Looking the locations up once here spares DrawInstances a search by name
    // on each call.
    auto locations = [](const GlProgram& m) {
        return MeshUniforms{m.Uniform("uViewProj"),   m.Uniform("uEmission"),    m.Uniform("uUvTransform"),
                            m.Uniform("uSmoothness"), m.Uniform("uMetallic"),    m.Uniform("uTextured"),
                            m.Uniform("uTex"),        m.Uniform("uLightDir"),    m.Uniform("uLightColor"),
                            m.Uniform("uSkyAmbient"), m.Uniform("uGroundAmbient"), m.Uniform("uEye"),
                            m.Uniform("uFogColor"),   m.Uniform("uFogDensity")};
    };
    pixelLitUniforms_ = locations(pixelLitProgram_);
    vertexLitUniforms_ = locations(vertexLitProgram_);
    // Only the name is made here; DrawMeshes gives the buffer its storage and sizes it to the
    // copies in a pass.
    gl::GenBuffers(1, &instanceVbo_);

    // Holds no attributes. The sky needs some vertex array bound although it reads no vertex data,
    // and the two index builders below use this one as their scratch, so it must exist before they
    // are called.
    gl::GenVertexArrays(1, &emptyVao_);

    // Corners in order round the square, as DrawGround draws them as a fan of two triangles.
    const float ground[8] = {-1.f, -1.f, 1.f, -1.f, 1.f, 1.f, -1.f, 1.f};
    gl::GenVertexArrays(1, &groundVao_);
    gl::GenBuffers(1, &groundVbo_);
    gl::BindVertexArray(groundVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, groundVbo_);
    gl::BufferData(GL_ARRAY_BUFFER, sizeof ground, ground, GL_STATIC_DRAW);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);

    gl::GenBuffers(1, &quadIbo_);
    EnsureQuadIndices(1024);
    gl::GenBuffers(1, &puffIbo_);
    EnsurePuffIndices(1024);

    gl::GenVertexArrays(1, &particleVao_);
    gl::GenBuffers(1, &particleVbo_);
    gl::BindVertexArray(particleVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    // The index buffer binding is stored in the vertex array. EnsurePuffIndices later refills the
    // same buffer name instead of making a new one, so this binding stays good when the buffer
    // grows.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, puffIbo_);
    // Nine floats per vertex: position at 0, texture coordinates at 3, colour at 5. This has to
    // agree with the inputs of kParticleVs and with whatever fills particleVbo_.
    const GLsizei stride = 9 * sizeof(float);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    gl::BindVertexArray(0);

    // The driver's limit on samples. Render takes the smaller of this and the quality setting, and
    // EnsureTarget sets it to 0 if multisampling turns out not to work.
    gl::GetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    return true;
}

// The program and its table of locations are switched together, because a location looked up in
// one program means nothing in the other. The scale is held between a quarter and full size, so
// the scene is never drawn larger than the window.
void SceneRenderer::SetQuality(const QualityLevel& level, float renderScale) {
    quality_ = level;
    renderScale_ = std::clamp(renderScale, 0.25f, 1.f);
    meshProgram_ = level.pixelLighting ? &pixelLitProgram_ : &vertexLitProgram_;
    mu_ = level.pixelLighting ? &pixelLitUniforms_ : &vertexLitUniforms_;
}

// Makes sure the shared index buffer covers at least this many quads. It only ever grows, by
// doubling: with 1024 in place, a request for 1500 builds 2048, and a later request for 2000
// returns at once.
void SceneRenderer::EnsureQuadIndices(int quads) {
    if (quads <= quadIboQuads_) return;
    int n = std::max(1024, quadIboQuads_);
    while (n < quads) n *= 2;
    std::vector<std::uint32_t> idx(static_cast<std::size_t>(n) * 6);
    for (int q = 0; q < n; ++q) {
        // Four vertices and six indices per quad. Quad 2 starts at vertex 8 and gets 8, 9, 10 and
        // 8, 10, 11, so the vertices must be written in order round the outline.
        const std::uint32_t b = static_cast<std::uint32_t>(q) * 4;
        std::uint32_t* p = &idx[static_cast<std::size_t>(q) * 6];
        p[0] = b, p[1] = b + 1, p[2] = b + 2, p[3] = b, p[4] = b + 2, p[5] = b + 3;
    }
    // Element buffers bind through a vertex array; use a scratch one so no other loses its own.
    gl::BindVertexArray(emptyVao_);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
                   GL_STATIC_DRAW);
    // Unbound while the scratch array is still the bound one, so that array does not keep a hold
    // on the index buffer.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::BindVertexArray(0);
    quadIboQuads_ = n;
}

// Grows like EnsureQuadIndices, but for the eight-cornered puffs, whose outline wastes fewer empty
// corner pixels than a square.
void SceneRenderer::EnsurePuffIndices(int puffs) {
    if (puffs <= puffIboPuffs_) return;
    int n = std::max(1024, puffIboPuffs_);
    while (n < puffs) n *= 2;
    // Each puff is a fan of six triangles round its eight outline corners.
    std::vector<std::uint32_t> idx(static_cast<std::size_t>(n) * kPuffIndices);
    for (int q = 0; q < n; ++q) {
        const std::uint32_t b = static_cast<std::uint32_t>(q) * kPuffCorners;
        std::uint32_t* p = &idx[static_cast<std::size_t>(q) * kPuffIndices];
        // All the triangles share the puff's first corner. Puff 1 starts at vertex 8 and gets 8,
        // 9, 10, then 8, 10, 11, up to 8, 14, 15. The pointer moves on three per triangle, so
        // kPuffIndices has to equal 3 * (kPuffCorners - 2).
        for (std::uint32_t t = 0; t < kPuffCorners - 2; ++t, p += 3) p[0] = b, p[1] = b + t + 1, p[2] = b + t + 2;
    }
    gl::BindVertexArray(emptyVao_);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, puffIbo_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
                   GL_STATIC_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::BindVertexArray(0);
    puffIboPuffs_ = n;
}

// Resetting the whole record matters as much as the deletes: a zero fbo is how EnsureTarget knows
// it must build again and how Render knows it has to draw straight to the window.
void SceneRenderer::FreeTarget() {
    if (target_.fbo) gl::DeleteFramebuffers(1, &target_.fbo);
    if (target_.resolveFbo) gl::DeleteFramebuffers(1, &target_.resolveFbo);
    for (GLuint rb : {target_.color, target_.depth, target_.resolveColor})
        if (rb) gl::DeleteRenderbuffers(1, &rb);
    target_ = Target{};
}

// Keeps the off-screen buffer if size and sample count are unchanged, otherwise rebuilds it. On
// failure it falls back in steps, first without multisampling, then to no buffer at all, so the
// caller must check target_.fbo afterwards.
void SceneRenderer::EnsureTarget(int w, int h, int samples) {
    if (target_.fbo && target_.width == w && target_.height == h && target_.samples == samples) return;
    FreeTarget();
    auto storage = [&](GLuint rb, GLenum format, int s) {
        gl::BindRenderbuffer(GL_RENDERBUFFER, rb);
        if (s > 0)
            gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, s, format, w, h);
        else
            gl::RenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    };
    gl::GenFramebuffers(1, &target_.fbo);
    gl::GenRenderbuffers(1, &target_.color);
    gl::GenRenderbuffers(1, &target_.depth);
    gl::BindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
    storage(target_.color, GL_RGBA8, samples);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target_.color);
    // Colour and depth need the same sample count, or the framebuffer is not complete.
    storage(target_.depth, GL_DEPTH_COMPONENT24, samples);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target_.depth);
    bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A second, single-sampled buffer for Render to resolve into before stretching. It needs no
    // depth, since only colour is copied to it.
    if (ok && samples > 0) {
        gl::GenFramebuffers(1, &target_.resolveFbo);
        gl::GenRenderbuffers(1, &target_.resolveColor);
        gl::BindFramebuffer(GL_FRAMEBUFFER, target_.resolveFbo);
        storage(target_.resolveColor, GL_RGBA8, 0);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target_.resolveColor);
        ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    target_.width = w;
    target_.height = h;
    target_.samples = samples;
    // The half-built buffers go first, so the retry starts from an empty record. The retry asks
    // for 0 samples and so takes the other branch if it fails too; the recursion is never more
    // than one level deep.
    if (!ok) {
        FreeTarget();
        if (samples > 0) {
            spdlog::warn("Renderer :: {}x multisampling is not available here; drawing without it", samples);
            quality_.msaaSamples = 0;
            // Clearing the limit as well as the setting keeps multisampling off even after
            // SetQuality brings in a level that asks for it, so the failing attempt and its
            // warning do not come back each frame.
            maxSamples_ = 0;
            EnsureTarget(w, h, 0);
        } else {
            spdlog::error("Renderer :: cannot make a {}x{} off-screen buffer; drawing at the window's size", w, h);
            // At full scale and without samples Render no longer asks for an off-screen buffer, so
            // the failure is not repeated each frame; a later SetQuality can set a smaller scale
            // and try again.
            renderScale_ = 1.f;
        }
    }
}

// [SECTION] frame --------------------------------------------------------------------------

SceneRenderer::FrameLight SceneRenderer::FindLight() {
    // The first directional light in the list lights the whole scene and the others are passed
    // over. With none, the defaults of FrameLight stand.
    FrameLight l;
    for (Light* light : lights_) {
        if (light->lightType != LightType::Directional) continue;
        l.direction = light->transform().forward();
        l.color = glm::vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
        break;
    }
    // Normalising a zero vector would give NaN and spoil all the lighting, so a missing direction
    // becomes straight down.
    if (glm::length(l.direction) < 1e-4f) l.direction = {0.f, -1.f, 0.f};
    l.direction = glm::normalize(l.direction);
    return l;
}

// Draws one frame: collects the scene once, draws it for each camera in list order into the window
// or an off-screen buffer, then copies that buffer to the window. The collected lists must stay
// unchanged until the last camera is done, because the draw entries point into them.
void SceneRenderer::Render(int width, int height, long frame) {
    stats_ = {};
    // A minimised window can report a size of 0, which would break the buffer sizes and the
    // camera's proportions.
    width = std::max(1, width);
    height = std::max(1, height);
    RenderSystem& rs = RenderSystem::Get();
    rs.CollectRenderables(items_);
    rs.CollectCameras(cameras_);
    rs.CollectLights(lights_);
    rs.CollectSkidMarks(skidMarks_);
    rs.CollectParticleSystems(particleSystems_);
    light_ = FindLight();

    // Rounded to the nearest pixel: a width of 1281 at scale 0.75 is 960.75 and becomes 961.
    const int rw = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * renderScale_)));
    const int rh = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * renderScale_)));
    const int samples = std::min(quality_.msaaSamples, maxSamples_);
    // An off-screen buffer is needed for a scaled size or for multisampling; otherwise the scene
    // goes straight to the window and the final copy is saved.
    bool offscreen = rw != width || rh != height || samples > 0;
    if (offscreen) {
        EnsureTarget(rw, rh, samples);
        // EnsureTarget may have given up, in which case this frame is drawn to the window at its
        // full size.
        offscreen = target_.fbo != 0;
    }
    const int tw = offscreen ? target_.width : width;
    const int th = offscreen ? target_.height : height;
    gl::BindFramebuffer(GL_FRAMEBUFFER, offscreen ? target_.fbo : 0);
    // Clears obey the scissor box and the write masks, so whatever state was left behind must be
    // undone before the clear below.
    gl::Disable(GL_SCISSOR_TEST);
    gl::Viewport(0, 0, tw, th);
    gl::DepthMask(GL_TRUE);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // When the first camera fills the whole view with its sky, every pixel gets drawn anyway
    // (the sky goes wherever nothing else is) and the camera clears its own depth: clearing
    // the colour first would touch every pixel once more for nothing.
    const Camera* first = nullptr;
    // Picks the first camera that will really be drawn, by the same test as the drawing loop; a
    // camera about to go must not be counted on to cover the screen.
    for (const Camera* cam : cameras_)
        if (!cam->gameObject().isDestroying()) {
            first = cam;
            break;
        }
    if (!first || first->clearFlags != CameraClearFlags::Skybox || !CoversTarget(*first, tw, th)) {
        gl::ClearColor(0.06f, 0.06f, 0.07f, 1.f);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    for (const Camera* cam : cameras_) {
        if (cam->gameObject().isDestroying()) continue;
        DrawCamera(*cam, tw, th, frame);
        ++stats_.cameras;
    }

    if (offscreen) {
        // If the sizes are equal the multisampled buffer can go to the window directly, as the
        // blit resolves it on the way. Only a scaled one needs the extra step through resolveFbo.
        GLuint src = target_.fbo;
        if (target_.samples > 0 && (tw != width || th != height)) {
            // A multisampled buffer resolves only at its own size; stretch afterwards.
            gl::BindFramebuffer(GL_READ_FRAMEBUFFER, target_.fbo);
            gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, target_.resolveFbo);
            gl::BlitFramebuffer(0, 0, tw, th, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            src = target_.resolveFbo;
        }
        gl::BindFramebuffer(GL_READ_FRAMEBUFFER, src);
        gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl::BlitFramebuffer(0, 0, tw, th, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                            tw == width && th == height ? GL_NEAREST : GL_LINEAR);
    }
    // Leaves the window bound with a full viewport and no scissor, so that what is drawn after the
    // scene does not inherit the last camera's rectangle.
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Viewport(0, 0, width, height);
    gl::Disable(GL_SCISSOR_TEST);
    gl::BindVertexArray(0);

    // Frees GPU copies not used for more than 600 frames. As the check runs every 120 frames, an
    // idle skid mark buffer goes between 601 and 720 frames after its last use.
    if (frame % 120 == 0) {
        detail_.Sweep(frame, 600);
        meshes_.Sweep(frame, 600);
        for (auto it = skids_.begin(); it != skids_.end();) {
            if (frame - it->second.lastUsedFrame > 600) {
                gl::DeleteBuffers(1, &it->second.vbo);
                gl::DeleteVertexArrays(1, &it->second.vao);
                it = skids_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Turns the camera's rectangle, given as fractions x, y, width and height, into pixels and cuts it
// off at the far edge. A rectangle of (0.5, 0, 1, 1) on 1280x720 starts at x = 640 and is 640
// wide, not 1280.
SceneRenderer::PixelRect SceneRenderer::CameraPixels(const Camera& cam, int targetW, int targetH) {
    const glm::vec4 r = glm::clamp(cam.rect, glm::vec4(0.f), glm::vec4(1.f));
    PixelRect p;
    p.x = static_cast<int>(std::lround(r.x * static_cast<float>(targetW)));
    p.y = static_cast<int>(std::lround(r.y * static_cast<float>(targetH)));
    p.w = static_cast<int>(std::lround(std::min(r.z, 1.f - r.x) * static_cast<float>(targetW)));
    p.h = static_cast<int>(std::lround(std::min(r.w, 1.f - r.y) * static_cast<float>(targetH)));
    return p;
}

bool SceneRenderer::CoversTarget(const Camera& cam, int targetW, int targetH) {
    const PixelRect p = CameraPixels(cam, targetW, targetH);
    return p.x == 0 && p.y == 0 && p.w == targetW && p.h == targetH;
}

// Draws one camera's view into its part of the target. The order of the passes carries meaning:
// opaque parts lay down depth, ground and sky fill what is left, and the blended passes come last
// because they need the finished picture behind them.
void SceneRenderer::DrawCamera(const Camera& cam, int targetW, int targetH, long frame) {
    const auto [x, y, w, h] = CameraPixels(cam, targetW, targetH);
    if (w <= 0 || h <= 0) return;
    gl::Viewport(x, y, w, h);
    // The viewport does not limit a clear, the scissor box does. Without it the clear below would
    // wipe the views of cameras drawn earlier.
    gl::Scissor(x, y, w, h);
    gl::Enable(GL_SCISSOR_TEST);
    // A depth clear does nothing while depth writes are off.
    gl::DepthMask(GL_TRUE);
    switch (cam.clearFlags) {
        case CameraClearFlags::Skybox: gl::Clear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::SolidColor:
            gl::ClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1.f);
            gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Depth: gl::Clear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }
    const glm::mat4 view = cam.worldToCameraMatrix();
    const glm::mat4 viewProj = cam.projectionMatrix() * view;
    const glm::vec3 eye = cam.transform().position();
    // Only a camera with a sky gets ground, sky and haze. With the far plane at 10 or beyond,
    // density times distance there is 0.4, and 1 - exp(-0.4) is about 0.33.
    const bool outdoor = cam.clearFlags == CameraClearFlags::Skybox;
    // A light haze that reaches about a third at the far plane: distance reads at a glance.
    const float fogDensity = outdoor ? 0.4f / std::max(10.f, cam.farClipPlane) : 0.f;
    // Opaque meshes first, then the ground and the sky only where nothing covers them: on a
    // software renderer every pixel drawn twice costs a frame rate.
    SortItems(cam, view, h);
    DrawMeshes(cam, viewProj, eye, fogDensity, frame, false);
    if (outdoor) {
        DrawGround(viewProj, eye, fogDensity);
        DrawSky(viewProj);
    }
    // See-through parts write no depth, so a sky drawn after them would paint over them.
    DrawMeshes(cam, viewProj, eye, fogDensity, frame, true);
    DrawSkidMarks(cam, viewProj, frame);
    DrawParticles(cam, viewProj, view, eye);
    gl::Disable(GL_SCISSOR_TEST);
}

// [SECTION] sky and ground -------------------------------------------------------------------

void SceneRenderer::DrawSky(const glm::mat4& viewProj) {
    gl::Enable(GL_DEPTH_TEST);
    // The sky lies at depth 1, the very value the buffer is cleared to, so a strict less-than test
    // would reject it everywhere.
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    skyProgram_.Use();
    // The shader takes the ray as far point minus near point, which cancels the camera's position,
    // so the full inverse can be used without removing the translation.
    gl::UniformMatrix4fv(skyProgram_.Uniform("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(glm::inverse(viewProj)));
    SetVec3(skyProgram_.Uniform("uZenith"), skyZenith_);
    SetVec3(skyProgram_.Uniform("uHorizon"), skyHorizon_);
    SetVec3(skyProgram_.Uniform("uBelow"), kBelowHorizon);
    SetVec3(skyProgram_.Uniform("uSunDir"), light_.direction);
    // Capped so that a very strong light does not turn the glow round the sun into a white patch.
    SetVec3(skyProgram_.Uniform("uSunColor"), glm::min(light_.color, glm::vec3(1.5f)));
    gl::BindVertexArray(emptyVao_);
    // One triangle larger than the screen, made from the vertex number alone: its corners are (-1,
    // -1), (3, -1) and (-1, 3), so there is no seam down the middle as with two triangles.
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::DepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

void SceneRenderer::DrawGround(const glm::mat4& viewProj, const glm::vec3& eye, float fogDensity) {
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_TRUE);
    // The square stays visible from below as well.
    gl::Disable(GL_CULL_FACE);
    groundProgram_.Use();
    // Centred under the eye on whole 8 m cells, so the pattern does not swim as it follows.
    const glm::vec3 centre(std::floor(eye.x / 8.f) * 8.f, kGroundHeight, std::floor(eye.z / 8.f) * 8.f);
    // An eye at x = 13 gives 8 and one at x = -3 gives -8; floor keeps the steps even across zero,
    // where a cast to int would not.
    SetVec3(groundProgram_.Uniform("uCenter"), centre);
    gl::Uniform1f(groundProgram_.Uniform("uHalf"), 3000.f);
    gl::UniformMatrix4fv(groundProgram_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    SetVec3(groundProgram_.Uniform("uColorA"), kGroundA);
    SetVec3(groundProgram_.Uniform("uColorB"), kGroundB);
    SetVec3(groundProgram_.Uniform("uLightDir"), light_.direction);
    SetVec3(groundProgram_.Uniform("uLightColor"), light_.color);
    SetVec3(groundProgram_.Uniform("uAmbient"), (kSkyAmbient + kGroundAmbient) * 0.5f + kSkyAmbient * 0.3f);
    SetVec3(groundProgram_.Uniform("uEye"), eye);
    SetVec3(groundProgram_.Uniform("uFogColor"), skyHorizon_);
    // The ground has a minimum haze that meshes do not have. At about 3000 m it hides some 96 % of
    // the colour, so the edge of the square melts into the horizon. The camera's own density is
    // the larger one only when its far plane is nearer than 360 m.
    gl::Uniform1f(groundProgram_.Uniform("uFogDensity"), std::max(fogDensity, 1.f / 900.f));
    gl::BindVertexArray(groundVao_);
    gl::DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    ++stats_.drawCalls;
}

// [SECTION] meshes ------------------------------------------------------------------------------

void SceneRenderer::SortItems(const Camera& cam, const glm::mat4& view, int viewportHeight) {
    // Static because the draw entries keep a plain pointer to it, which must outlive this call.
    static const Material kDefault = [] {
        Material m;
        m.color = Color{0.7f, 0.7f, 0.7f, 1.f};
        return m;
    }();
    // Sorted anew for each camera, as culling, depth and size on screen all depend on the view.
    opaque_.clear();
    transparent_.clear();
    // What the camera sees: the side planes of its view (from the rows of the projection, in
    // view space), and how many pixels a metre spans one metre away.
    const glm::mat4 proj = cam.projectionMatrix();
    // glm stores columns first, so row r of the matrix is element r of each column. The dot
    // product of a view-space point with rowX, rowY or rowW gives its clip x, y or w.
    const glm::vec4 rowX(proj[0][0], proj[1][0], proj[2][0], proj[3][0]);
    const glm::vec4 rowY(proj[0][1], proj[1][1], proj[2][1], proj[3][1]);
    const glm::vec4 rowW(proj[0][3], proj[1][3], proj[2][3], proj[3][3]);
    // A point is in view sideways when -w <= x <= w, and likewise for y, which gives these four
    // planes with the inside positive. Near and far are not tested here.
    glm::vec4 planes[4] = {rowW + rowX, rowW - rowX, rowW + rowY, rowW - rowY};
    // Scaling each plane to a unit normal turns its value into a distance in metres, which can
    // then be compared with a sphere's radius.
    for (glm::vec4& p : planes) p /= std::max(1e-6f, glm::length(glm::vec3(p)));
    const bool perspective = !cam.orthographic;
    // For a 90 degree view 1080 pixels high, proj[1][1] is 1 and this is 540: a metre spans 540
    // pixels one metre away and 5.4 at 100 m.
    const float pixelsPerMetre = 0.5f * proj[1][1] * static_cast<float>(viewportHeight);
    for (const RenderItem& item : items_) {
        // The range check comes before the shift, as shifting by a negative count or by 32 and
        // more is undefined. A part with a layer outside 0..31 ignores the mask and is kept.
        if (item.layer >= 0 && item.layer < 32 && !((static_cast<unsigned>(cam.cullingMask) >> item.layer) & 1u)) continue;
        // The mesh's bounding sphere, in view space.
        const glm::vec3 localCentre = 0.5f * (item.mesh->boundsMin + item.mesh->boundsMax);
        const glm::vec3 halfSize = 0.5f * (item.mesh->boundsMax - item.mesh->boundsMin);
        const glm::mat3 linear(item.localToWorld);
        // The longest axis counts, so the sphere still encloses a mesh stretched in one direction.
        const float scale = std::max({glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2])});
        const float radius = glm::length(halfSize) * scale;
        const glm::vec4 centre = view * (item.localToWorld * glm::vec4(localCentre, 1.f));
        bool outside = false;
        // Dropped only when the whole sphere lies beyond one plane. A sphere near a corner of the
        // view may pass though it cannot be seen; that costs a draw but never loses a visible
        // part.
        for (const glm::vec4& p : planes) outside = outside || glm::dot(glm::vec3(p), glm::vec3(centre)) + p.w < -radius;
        if (outside) continue;
        // Parts too small to cover a pixel (a door handle far away) change nothing one can see.
        const float distance = glm::dot(rowW, centre);  // along the view, whichever way it looks
        // A sphere of radius 0.05 m at 100 m with 540 pixels per metre covers 2 * 0.05 * 540 / 100
        // = 0.54 pixels, so a limit of 1 drops it. Asking for a distance beyond the radius also
        // keeps the division away from zero. Orthographic views skip this test, because size there
        // does not shrink with distance.
        if (quality_.minPixelSize > 0.f && perspective && distance > radius &&
            2.f * radius * pixelsPerMetre / distance < quality_.minPixelSize)
            continue;
        const Material* mat = nullptr;
        // The first material that is set paints the whole mesh, which is drawn in one piece.
        for (int i = 0; i < item.materialCount && !mat; ++i) mat = item.materials[i].get();
        if (!mat) mat = &kDefault;
        const bool seeThrough =
            mat->color.a < 0.999f || ContainsNoCase(mat->shader, "Transparent") || ContainsNoCase(mat->shader, "Fade");
        // Measured at the part's origin, not at the middle of its bounds, so two see-through parts
        // sort by where their origins lie.
        const float depth = (view * item.localToWorld[3]).z;
        // Inside its own bounds a part is as near as can be: drawn in full.
        const float perMetre = perspective && distance > radius ? scale * pixelsPerMetre / distance : 0.f;
        (seeThrough ? transparent_ : opaque_).push_back({&item, mat, depth, perMetre});
    }
    // Far to near, so what is behind shows through what is in front.
    std::sort(transparent_.begin(), transparent_.end(), [](const DrawEntry& a, const DrawEntry& b) { return a.depth > b.depth; });
}

namespace {

// Floats per copy in the instance buffer: model matrix, normal matrix, colour.
constexpr int kInstanceFloats = 16 + 9 + 4;

int Compare(float a, float b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

// Two keys that neither come before the other are equal in each field Before looks at. A new field
// in the key must be added there, or copies that differ in it would be merged into one call.
bool SceneRenderer::BatchKey::SameDraw(const BatchKey& o) const { return !Before(o) && !o.Before(*this); }

// Compares the fields one after the other and lets the first difference decide. Mesh comes first,
// so copies of one mesh end up side by side after sorting; std::less gives a dependable order even
// for pointers to unrelated objects.
bool SceneRenderer::BatchKey::Before(const BatchKey& o) const {
    if (mesh != o.mesh) return std::less<const GpuMesh*>()(mesh, o.mesh);
    if (texture != o.texture) return texture < o.texture;
    if (textured != o.textured) return textured < o.textured;
    if (mirrored != o.mirrored) return mirrored < o.mirrored;
    const float mine[9] = {emission[0], emission[1], emission[2], smoothness, metallic, uv[0], uv[1], uv[2], uv[3]};
    const float theirs[9] = {o.emission[0], o.emission[1], o.emission[2], o.smoothness, o.metallic, o.uv[0], o.uv[1], o.uv[2], o.uv[3]};
    for (int i = 0; i < 9; ++i)
        if (const int c = Compare(mine[i], theirs[i])) return c < 0;
    return false;
}

// Turns a draw entry into an instance: chooses the level of detail, gets the matching GPU mesh and
// fills in the key that decides which copies share a call. Without a GPU mesh it returns false and
// adds nothing, so the part is left out of this pass.
bool SceneRenderer::AddInstance(const DrawEntry& e, long frame) {
    const RenderItem& item = *e.item;
    const MeshDetail::Choice lod =
        detail_.Pick(item.renderer->meshFilter(), *item.mesh, e.pixelsPerMetre, quality_.lodErrorPixels, frame);
    const GpuMesh* g = !lod.mesh   ? meshes_.Get(*item.renderer, *item.mesh, frame)
                       : lod.shared ? meshes_.GetShared(*lod.shared, frame)
                                    : meshes_.GetOwned(*lod.mesh, lod.ownerId, frame);
    if (!g) return false;
    const Material& m = *e.material;
    Instance in{{}, &item, &m};
    BatchKey& k = in.key;
    k.mesh = g;
    // A mesh without texture coordinates counts as plain even if its material names a texture. The
    // white texture goes into the key instead, so such copies still group together.
    k.textured = !m.mainTexture.empty() && !item.mesh->uvs.empty();
    k.texture = k.textured ? textures_.Material(m.mainTexture).id : textures_.White().id;
    // Our frame is left-handed and faces run clockwise seen from the front; a mirroring
    // scale turns that round.
    k.mirrored = glm::determinant(glm::mat3(item.localToWorld)) < 0.f;
    if (m.IsKeywordEnabled("_EMISSION")) k.emission[0] = m.emissionColor.r, k.emission[1] = m.emissionColor.g, k.emission[2] = m.emissionColor.b;
    k.smoothness = std::clamp(m.smoothness, 0.f, 1.f);
    k.metallic = std::clamp(m.metallic, 0.f, 1.f);
    k.uv[0] = m.mainTextureScale.x, k.uv[1] = m.mainTextureScale.y, k.uv[2] = m.mainTextureOffset.x, k.uv[3] = m.mainTextureOffset.y;
    instances_.push_back(in);
    return true;
}

// Runs once for the opaque and once for the see-through parts of a camera, after SortItems has
// filled both lists. It gathers the copies, uploads their matrices and colours in one go, then
// issues one call for each run of equal keys.
void SceneRenderer::DrawMeshes(const Camera& cam, const glm::mat4& viewProj, const glm::vec3& eye, float fogDensity,
                               long frame, bool seeThroughPass) {
    const std::vector<DrawEntry>& entries = seeThroughPass ? transparent_ : opaque_;
    instances_.clear();
    for (const DrawEntry& e : entries) AddInstance(e, frame);
    if (instances_.empty()) return;
    // Opaque copies in any order: group the ones one call can draw. See-through ones keep
    // their far-to-near order; only neighbours with the same key share a call.
    if (!seeThroughPass)
        std::stable_sort(instances_.begin(), instances_.end(), [](const Instance& a, const Instance& b) { return a.key.Before(b.key); });

    instanceData_.resize(instances_.size() * kInstanceFloats);
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        float* d = &instanceData_[i * kInstanceFloats];
        const glm::mat4& model = instances_[i].item->localToWorld;
        // Normals need the inverse transpose: under an uneven scale the plain model matrix would
        // tilt them off the surface. The shader normalises the result, so its length does not
        // matter.
        const glm::mat3 normalMat = glm::inverseTranspose(glm::mat3(model));
        std::copy_n(glm::value_ptr(model), 16, d);
        std::copy_n(glm::value_ptr(normalMat), 9, d + 16);
        // Colour belongs to the copy and not to the key, so the same mesh in different paints can
        // still go out in one call.
        const Color& c = instances_[i].material->color;
        d[25] = c.r, d[26] = c.g, d[27] = c.b, d[28] = c.a;
    }
    gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const auto bytes = static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float));
    // A fresh store each pass lets the driver keep drawing from the last one meanwhile.
    if (bytes > instanceVboBytes_) instanceVboBytes_ = std::max<GLsizeiptr>(bytes, instanceVboBytes_ * 2);
    // The size only grows, at least doubling when it falls short: a store of 1160 bytes, ten
    // copies, becomes 2320 when an eleventh is needed. Only the used front part is filled below.
    gl::BufferData(GL_ARRAY_BUFFER, instanceVboBytes_, nullptr, GL_STREAM_DRAW);
    gl::BufferSubData(GL_ARRAY_BUFFER, 0, bytes, instanceData_.data());

    const MeshUniforms& u = *mu_;
    meshProgram_->Use();
    gl::UniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    SetVec3(u.lightDir, light_.direction);
    SetVec3(u.lightColor, light_.color);
    SetVec3(u.skyAmbient, kSkyAmbient);
    SetVec3(u.groundAmbient, kGroundAmbient);
    SetVec3(u.eye, eye);
    // Haze has to fade towards what lies behind the meshes, the horizon or the camera's plain
    // background, or distant parts would stand out against it.
    SetVec3(u.fogColor, cam.clearFlags == CameraClearFlags::Skybox
                            ? skyHorizon_
                            : glm::vec3(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b));
    gl::Uniform1f(u.fogDensity, fogDensity);
    gl::Uniform1i(u.tex, 0);
    gl::ActiveTexture(GL_TEXTURE0);

    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    if (!seeThroughPass) {
        gl::DepthMask(GL_TRUE);
        gl::Disable(GL_BLEND);
    } else {
        gl::Enable(GL_BLEND);
        // Alpha has its own factors so that the target's alpha builds up as coverage; with the
        // colour factors the source alpha would be multiplied by itself.
        gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // See-through parts are still tested against the opaque depth but do not write their own,
        // so one pane cannot hide another behind it.
        gl::DepthMask(GL_FALSE);
    }
    const int n = static_cast<int>(instances_.size());
    // Takes the longest run of equal keys from first onwards. See-through keys A, A, B, A make
    // three calls, since the last A must stay behind B in the order; the opaque list has been
    // sorted, so there the same four make two.
    for (int first = 0; first < n;) {
        int end = first + 1;
        while (end < n && instances_[static_cast<std::size_t>(end)].key.SameDraw(instances_[static_cast<std::size_t>(first)].key)) ++end;
        DrawInstances(first, end - first);
        first = end;
    }
    if (seeThroughPass) {
        // Depth writes go back on here, since a later depth clear would otherwise have no effect.
        gl::DepthMask(GL_TRUE);
        gl::Disable(GL_BLEND);
    }
    // A mirrored batch may have been the last one drawn and left the winding turned round.
    gl::FrontFace(GL_CW);
    gl::BindVertexArray(0);
}

// Draws count copies starting at first with a single call. The first copy's key stands for them
// all, so the caller must pass a run of equal keys, with the program in use and instanceData_
// already uploaded.
void SceneRenderer::DrawInstances(int first, int count) {
    const BatchKey& k = instances_[static_cast<std::size_t>(first)].key;
    const MeshUniforms& u = *mu_;
    gl::FrontFace(k.mirrored ? GL_CCW : GL_CW);
    gl::Uniform3f(u.emission, k.emission[0], k.emission[1], k.emission[2]);
    gl::Uniform4f(u.uvTransform, k.uv[0], k.uv[1], k.uv[2], k.uv[3]);
    gl::Uniform1f(u.smoothness, k.smoothness);
    gl::Uniform1f(u.metallic, k.metallic);
    gl::Uniform1i(u.textured, k.textured ? 1 : 0);
    gl::BindTexture(GL_TEXTURE_2D, k.texture);
    gl::BindVertexArray(k.mesh->vao);
    // The copies' attributes read from this call's stretch of the instance buffer.
    gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const GLsizei stride = kInstanceFloats * sizeof(float);
    // With 29 floats a copy takes 116 bytes, so a run starting at copy 3 begins at byte 348 and
    // its colour, 25 floats further on, at byte 448.
    const std::uintptr_t base = static_cast<std::uintptr_t>(first) * static_cast<std::uintptr_t>(stride);
    const struct {
        GLuint location;
        GLint size;
        // The offsets follow the layout DrawMeshes writes: four model columns from 0, three normal
        // columns from 16, colour from 25. Matrices take one location per column; the locations
        // match kMeshVs, where 0 to 2 belong to the mesh's own vertices.
        int offset;  // floats
    } attributes[] = {{3, 4, 0}, {4, 4, 4}, {5, 4, 8}, {6, 4, 12}, {7, 3, 16}, {8, 3, 19}, {9, 3, 22}, {10, 4, 25}};
    for (const auto& a : attributes) {
        gl::EnableVertexAttribArray(a.location);
        gl::VertexAttribPointer(a.location, a.size, GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<void*>(base + static_cast<std::uintptr_t>(a.offset) * sizeof(float)));
        // A divisor of 1 moves the attribute on once per copy instead of once per vertex. It is
        // stored in the mesh's vertex array, as are the pointers, which are set again on each call
        // because the run's start changes.
        gl::VertexAttribDivisor(a.location, 1);
    }
    gl::DrawElementsInstanced(GL_TRIANGLES, k.mesh->indexCount, GL_UNSIGNED_INT, nullptr, count);
    ++stats_.drawCalls;
    stats_.triangles += k.mesh->indexCount / 3 * count;
}

}  // namespace cy
