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

const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform vec4 uUvTransform;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv * uUvTransform.xy + uUvTransform.zw;
    gl_Position = uViewProj * w;
}
)";

const char* kMeshFs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform float uSmoothness;
uniform float uMetallic;
uniform int uTextured;
uniform sampler2D uTex;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec4 oColor;
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec4 base = uColor;
    if (uTextured == 1) base *= texture(uTex, vUv);
    vec3 l = -uLightDir;
    float ndl = max(dot(n, l), 0.0);
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 v = normalize(uEye - vWorld);
    vec3 h = normalize(l + v);
    float shininess = exp2(10.0 * uSmoothness + 1.0);
    float shine = pow(max(dot(n, h), 0.0), shininess) * uSmoothness * ndl;
    vec3 diffuse = base.rgb * (1.0 - 0.5 * uMetallic);
    vec3 shineColor = mix(vec3(0.04), base.rgb, uMetallic);
    vec3 c = diffuse * (ambient + uLightColor * ndl) + shineColor * shine * uLightColor * 2.0 + uEmission;
    float fog = 1.0 - exp(-uFogDensity * length(uEye - vWorld));
    oColor = vec4(mix(c, uFogColor, clamp(fog, 0.0, 1.0)), base.a);
}
)";

const char* kSkyVs = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vNdc = p * 2.0 - 1.0;
    gl_Position = vec4(vNdc, 1.0, 1.0);  // on the far plane: drawn only where nothing else is
}
)";

const char* kSkyFs = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uEye;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uBelow;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 oColor;
void main() {
    vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 d = normalize(p.xyz / p.w - uEye);
    vec3 c = d.y > 0.0 ? mix(uHorizon, uZenith, pow(d.y, 0.6)) : mix(uHorizon, uBelow, clamp(-d.y * 4.0, 0.0, 1.0));
    float sun = max(dot(d, -uSunDir), 0.0);
    c += uSunColor * (pow(sun, 400.0) * 1.5 + pow(sun, 12.0) * 0.15);
    oColor = vec4(c, 1.0);
}
)";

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

const char* kParticleFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform int uTextured;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
    vec4 c = vColor;
    if (uTextured == 1) {
        c *= texture(uTex, vUv);
    } else {
        // A soft round puff: full in the middle, fading to nothing at the edge.
        vec2 d = vUv * 2.0 - 1.0;
        float a = clamp(1.0 - dot(d, d), 0.0, 1.0);
        c.a *= a * sqrt(a);
    }
    if (c.a <= 0.002) discard;
    oColor = c;
}
)";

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

const glm::vec3 kSkyAmbient{0.42f, 0.46f, 0.52f};
const glm::vec3 kGroundAmbient{0.24f, 0.22f, 0.20f};
const glm::vec3 kBelowHorizon{0.50f, 0.48f, 0.42f};
const glm::vec3 kGroundA{0.43f, 0.39f, 0.31f};
const glm::vec3 kGroundB{0.40f, 0.36f, 0.29f};

void SetVec3(GLint loc, const glm::vec3& v) { gl::Uniform3f(loc, v.x, v.y, v.z); }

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
    if (!gl::DeleteBuffers) return;
    FreeTarget();
    for (auto& [id, s] : skids_) {
        gl::DeleteBuffers(1, &s.vbo);
        gl::DeleteVertexArrays(1, &s.vao);
    }
    for (GLuint b : {groundVbo_, quadIbo_, particleVbo_})
        if (b) gl::DeleteBuffers(1, &b);
    for (GLuint a : {emptyVao_, groundVao_, particleVao_})
        if (a) gl::DeleteVertexArrays(1, &a);
}

bool SceneRenderer::Init(std::string* error) {
    if (!meshProgram_.Build("mesh", kMeshVs, kMeshFs, error) || !skyProgram_.Build("sky", kSkyVs, kSkyFs, error) ||
        !groundProgram_.Build("ground", kGroundVs, kGroundFs, error) ||
        !particleProgram_.Build("particle", kParticleVs, kParticleFs, error) ||
        !skidProgram_.Build("skid", kSkidVs, kSkidFs, error))
        return false;
    const GlProgram& m = meshProgram_;
    mu_ = {m.Uniform("uModel"),      m.Uniform("uNormalMat"),    m.Uniform("uViewProj"),  m.Uniform("uColor"),
           m.Uniform("uEmission"),   m.Uniform("uUvTransform"),  m.Uniform("uSmoothness"), m.Uniform("uMetallic"),
           m.Uniform("uTextured"),   m.Uniform("uTex"),          m.Uniform("uLightDir"),  m.Uniform("uLightColor"),
           m.Uniform("uSkyAmbient"), m.Uniform("uGroundAmbient"), m.Uniform("uEye"),      m.Uniform("uFogColor"),
           m.Uniform("uFogDensity")};

    gl::GenVertexArrays(1, &emptyVao_);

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

    gl::GenVertexArrays(1, &particleVao_);
    gl::GenBuffers(1, &particleVbo_);
    gl::BindVertexArray(particleVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
    const GLsizei stride = 9 * sizeof(float);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    gl::BindVertexArray(0);

    gl::GetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    return true;
}

void SceneRenderer::SetQuality(const QualityLevel& level, float renderScale) {
    quality_ = level;
    renderScale_ = std::clamp(renderScale, 0.25f, 1.f);
}

void SceneRenderer::EnsureQuadIndices(int quads) {
    if (quads <= quadIboQuads_) return;
    int n = std::max(1024, quadIboQuads_);
    while (n < quads) n *= 2;
    std::vector<std::uint32_t> idx(static_cast<std::size_t>(n) * 6);
    for (int q = 0; q < n; ++q) {
        const std::uint32_t b = static_cast<std::uint32_t>(q) * 4;
        std::uint32_t* p = &idx[static_cast<std::size_t>(q) * 6];
        p[0] = b, p[1] = b + 1, p[2] = b + 2, p[3] = b, p[4] = b + 2, p[5] = b + 3;
    }
    // Element buffers bind through a vertex array; use a scratch one so no other loses its own.
    gl::BindVertexArray(emptyVao_);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
                   GL_STATIC_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::BindVertexArray(0);
    quadIboQuads_ = n;
}

void SceneRenderer::FreeTarget() {
    if (target_.fbo) gl::DeleteFramebuffers(1, &target_.fbo);
    if (target_.resolveFbo) gl::DeleteFramebuffers(1, &target_.resolveFbo);
    for (GLuint rb : {target_.color, target_.depth, target_.resolveColor})
        if (rb) gl::DeleteRenderbuffers(1, &rb);
    target_ = Target{};
}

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
    storage(target_.depth, GL_DEPTH_COMPONENT24, samples);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target_.depth);
    bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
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
    if (!ok) {
        FreeTarget();
        if (samples > 0) {
            spdlog::warn("Renderer :: {}x multisampling is not available here; drawing without it", samples);
            quality_.msaaSamples = 0;
            maxSamples_ = 0;
            EnsureTarget(w, h, 0);
        } else {
            spdlog::error("Renderer :: cannot make a {}x{} off-screen buffer; drawing at the window's size", w, h);
            renderScale_ = 1.f;
        }
    }
}

// [SECTION] frame --------------------------------------------------------------------------

SceneRenderer::FrameLight SceneRenderer::FindLight() {
    FrameLight l;
    for (Light* light : lights_) {
        if (light->lightType != LightType::Directional) continue;
        l.direction = light->transform().forward();
        l.color = glm::vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
        break;
    }
    if (glm::length(l.direction) < 1e-4f) l.direction = {0.f, -1.f, 0.f};
    l.direction = glm::normalize(l.direction);
    return l;
}

void SceneRenderer::Render(int width, int height, long frame) {
    stats_ = {};
    width = std::max(1, width);
    height = std::max(1, height);
    RenderSystem& rs = RenderSystem::Get();
    rs.CollectRenderables(items_);
    rs.CollectCameras(cameras_);
    rs.CollectLights(lights_);
    rs.CollectSkidMarks(skidMarks_);
    rs.CollectParticleSystems(particleSystems_);
    light_ = FindLight();

    const int rw = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * renderScale_)));
    const int rh = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * renderScale_)));
    const int samples = std::min(quality_.msaaSamples, maxSamples_);
    bool offscreen = rw != width || rh != height || samples > 0;
    if (offscreen) {
        EnsureTarget(rw, rh, samples);
        offscreen = target_.fbo != 0;
    }
    const int tw = offscreen ? target_.width : width;
    const int th = offscreen ? target_.height : height;
    gl::BindFramebuffer(GL_FRAMEBUFFER, offscreen ? target_.fbo : 0);
    gl::Disable(GL_SCISSOR_TEST);
    gl::Viewport(0, 0, tw, th);
    gl::DepthMask(GL_TRUE);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::ClearColor(0.06f, 0.06f, 0.07f, 1.f);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (const Camera* cam : cameras_) {
        if (cam->gameObject().isDestroying()) continue;
        DrawCamera(*cam, tw, th, frame);
        ++stats_.cameras;
    }

    if (offscreen) {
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
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Viewport(0, 0, width, height);
    gl::Disable(GL_SCISSOR_TEST);
    gl::BindVertexArray(0);

    if (frame % 120 == 0) {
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

void SceneRenderer::DrawCamera(const Camera& cam, int targetW, int targetH, long frame) {
    const glm::vec4 r = glm::clamp(cam.rect, glm::vec4(0.f), glm::vec4(1.f));
    const int x = static_cast<int>(std::lround(r.x * static_cast<float>(targetW)));
    const int y = static_cast<int>(std::lround(r.y * static_cast<float>(targetH)));
    const int w = static_cast<int>(std::lround(std::min(r.z, 1.f - r.x) * static_cast<float>(targetW)));
    const int h = static_cast<int>(std::lround(std::min(r.w, 1.f - r.y) * static_cast<float>(targetH)));
    if (w <= 0 || h <= 0) return;
    gl::Viewport(x, y, w, h);
    gl::Scissor(x, y, w, h);
    gl::Enable(GL_SCISSOR_TEST);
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
    const bool outdoor = cam.clearFlags == CameraClearFlags::Skybox;
    // A light haze that reaches about a third at the far plane: distance reads at a glance.
    const float fogDensity = outdoor ? 0.4f / std::max(10.f, cam.farClipPlane) : 0.f;
    // Opaque meshes first, then the ground and the sky only where nothing covers them: on a
    // software renderer every pixel drawn twice costs a frame rate.
    SortItems(cam, view);
    DrawMeshes(cam, viewProj, eye, fogDensity, frame, false);
    if (outdoor) {
        DrawGround(viewProj, eye, fogDensity);
        DrawSky(viewProj, eye);
    }
    DrawMeshes(cam, viewProj, eye, fogDensity, frame, true);
    DrawSkidMarks(cam, viewProj, frame);
    DrawParticles(cam, viewProj, view, eye);
    gl::Disable(GL_SCISSOR_TEST);
}

// [SECTION] sky and ground -------------------------------------------------------------------

void SceneRenderer::DrawSky(const glm::mat4& viewProj, const glm::vec3& eye) {
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    skyProgram_.Use();
    gl::UniformMatrix4fv(skyProgram_.Uniform("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(glm::inverse(viewProj)));
    SetVec3(skyProgram_.Uniform("uEye"), eye);
    SetVec3(skyProgram_.Uniform("uZenith"), skyZenith_);
    SetVec3(skyProgram_.Uniform("uHorizon"), skyHorizon_);
    SetVec3(skyProgram_.Uniform("uBelow"), kBelowHorizon);
    SetVec3(skyProgram_.Uniform("uSunDir"), light_.direction);
    SetVec3(skyProgram_.Uniform("uSunColor"), glm::min(light_.color, glm::vec3(1.5f)));
    gl::BindVertexArray(emptyVao_);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::DepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

void SceneRenderer::DrawGround(const glm::mat4& viewProj, const glm::vec3& eye, float fogDensity) {
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_CULL_FACE);
    groundProgram_.Use();
    // Centred under the eye on whole 8 m cells, so the pattern does not swim as it follows.
    const glm::vec3 centre(std::floor(eye.x / 8.f) * 8.f, kGroundHeight, std::floor(eye.z / 8.f) * 8.f);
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
    gl::Uniform1f(groundProgram_.Uniform("uFogDensity"), std::max(fogDensity, 1.f / 900.f));
    gl::BindVertexArray(groundVao_);
    gl::DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    ++stats_.drawCalls;
}

// [SECTION] meshes ------------------------------------------------------------------------------

void SceneRenderer::SortItems(const Camera& cam, const glm::mat4& view) {
    static const Material kDefault = [] {
        Material m;
        m.color = Color{0.7f, 0.7f, 0.7f, 1.f};
        return m;
    }();
    opaque_.clear();
    transparent_.clear();
    for (const RenderItem& item : items_) {
        if (item.layer >= 0 && item.layer < 32 && !((static_cast<unsigned>(cam.cullingMask) >> item.layer) & 1u)) continue;
        const Material* mat = nullptr;
        for (int i = 0; i < item.materialCount && !mat; ++i) mat = item.materials[i].get();
        if (!mat) mat = &kDefault;
        const bool seeThrough =
            mat->color.a < 0.999f || ContainsNoCase(mat->shader, "Transparent") || ContainsNoCase(mat->shader, "Fade");
        const float depth = (view * item.localToWorld[3]).z;
        (seeThrough ? transparent_ : opaque_).push_back({&item, mat, depth});
    }
    // Far to near, so what is behind shows through what is in front.
    std::sort(transparent_.begin(), transparent_.end(), [](const DrawEntry& a, const DrawEntry& b) { return a.depth > b.depth; });
}

void SceneRenderer::DrawMeshes(const Camera& cam, const glm::mat4& viewProj, const glm::vec3& eye, float fogDensity,
                               long frame, bool seeThroughPass) {
    if ((seeThroughPass ? transparent_ : opaque_).empty()) return;
    meshProgram_.Use();
    gl::UniformMatrix4fv(mu_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    SetVec3(mu_.lightDir, light_.direction);
    SetVec3(mu_.lightColor, light_.color);
    SetVec3(mu_.skyAmbient, kSkyAmbient);
    SetVec3(mu_.groundAmbient, kGroundAmbient);
    SetVec3(mu_.eye, eye);
    SetVec3(mu_.fogColor, cam.clearFlags == CameraClearFlags::Skybox
                              ? skyHorizon_
                              : glm::vec3(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b));
    gl::Uniform1f(mu_.fogDensity, fogDensity);
    gl::Uniform1i(mu_.tex, 0);
    gl::ActiveTexture(GL_TEXTURE0);

    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    if (!seeThroughPass) {
        gl::DepthMask(GL_TRUE);
        gl::Disable(GL_BLEND);
        for (const DrawEntry& e : opaque_) DrawMesh(e, frame);
    } else {
        gl::Enable(GL_BLEND);
        gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl::DepthMask(GL_FALSE);
        for (const DrawEntry& e : transparent_) DrawMesh(e, frame);
        gl::DepthMask(GL_TRUE);
        gl::Disable(GL_BLEND);
    }
    gl::FrontFace(GL_CW);
}

void SceneRenderer::DrawMesh(const DrawEntry& e, long frame) {
    const RenderItem& item = *e.item;
    const GpuMesh* g = meshes_.Get(*item.renderer, *item.mesh, frame);
    if (!g) return;
    const Material& m = *e.material;
    const glm::mat3 linear(item.localToWorld);
    // Our frame is left-handed and faces run clockwise seen from the front; a mirroring
    // scale turns that round.
    gl::FrontFace(glm::determinant(linear) < 0.f ? GL_CCW : GL_CW);
    gl::UniformMatrix4fv(mu_.model, 1, GL_FALSE, glm::value_ptr(item.localToWorld));
    const glm::mat3 normalMat = glm::inverseTranspose(linear);
    gl::UniformMatrix3fv(mu_.normalMat, 1, GL_FALSE, glm::value_ptr(normalMat));
    gl::Uniform4f(mu_.color, m.color.r, m.color.g, m.color.b, m.color.a);
    const bool emits = m.IsKeywordEnabled("_EMISSION");
    gl::Uniform3f(mu_.emission, emits ? m.emissionColor.r : 0.f, emits ? m.emissionColor.g : 0.f, emits ? m.emissionColor.b : 0.f);
    gl::Uniform4f(mu_.uvTransform, m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x, m.mainTextureOffset.y);
    gl::Uniform1f(mu_.smoothness, std::clamp(m.smoothness, 0.f, 1.f));
    gl::Uniform1f(mu_.metallic, std::clamp(m.metallic, 0.f, 1.f));
    const bool textured = !m.mainTexture.empty() && !item.mesh->uvs.empty();
    gl::Uniform1i(mu_.textured, textured ? 1 : 0);
    gl::BindTexture(GL_TEXTURE_2D, textured ? textures_.Material(m.mainTexture).id : textures_.White().id);
    gl::BindVertexArray(g->vao);
    gl::DrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    stats_.triangles += g->indexCount / 3;
}

}  // namespace cy
