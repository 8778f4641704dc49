// Particles as camera-facing (or stretched, flat, upright) billboards and skid marks as strips
// of see-through quads on the ground: the parts of the 3D view rebuilt from CPU data each
// frame. Smoke is most of what a software renderer spends on effects (every puff blends
// every pixel it covers), so a puff covers only the octagon where it can still be seen and
// one too faint to show is not drawn at all.

#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/frontend/SceneRenderer.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SkidMarks.h"

namespace cy {

namespace {

bool OnLayer(const Camera& cam, int layer) {
    return layer < 0 || layer >= 32 || ((static_cast<unsigned>(cam.cullingMask) >> layer) & 1u);
}

bool NameHas(const std::string& s, const char* a, const char* b) {
    return s.find(a) != std::string::npos || s.find(b) != std::string::npos;
}

// Half a step of an 8-bit channel: a particle adds at most its alpha to a pixel, so one this
// faint leaves every pixel as it was.
constexpr float kInvisible = 0.5f / 255.f;

// Corners of a particle's outline in its own frame (-1..1 across, the sprite's square): a
// sprite's whole square, and the octagon just round a puff of radius 1 (tan 22.5° = 0.41421).
constexpr float kT = 0.41421356f;
const glm::vec2 kSquare[8] = {{1.f, -1.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}, {-1.f, 1.f}, {-1.f, 0.f}, {-1.f, -1.f}, {0.f, -1.f}};
const glm::vec2 kOctagon[8] = {{1.f, -kT}, {1.f, kT}, {kT, 1.f}, {-kT, 1.f}, {-1.f, kT}, {-1.f, -kT}, {-kT, -1.f}, {kT, -1.f}};

/// How far out (0..1 of its half size) a soft puff of peak alpha `alpha` still shows: its
/// fade (1 - r²)^1.5 times `alpha` is below half an 8-bit step beyond it.
float PuffCutRadius(float alpha) {
    const float rest = std::cbrt(kInvisible / alpha);
    return std::sqrt(std::max(0.f, 1.f - rest * rest));
}

}  // namespace

void SceneRenderer::DrawParticles(const Camera& cam, const glm::mat4& viewProj, const glm::mat4& view, const glm::vec3&) {
    systemOrder_.clear();
    for (ParticleSystem* ps : particleSystems_) {
        if (!OnLayer(cam, ps->gameObject().layer)) continue;
        systemOrder_.push_back({ps, (view * glm::vec4(ps->transform().position(), 1.f)).z});
    }
    if (systemOrder_.empty()) return;
    std::sort(systemOrder_.begin(), systemOrder_.end(), [](const SystemOrder& a, const SystemOrder& b) { return a.depth > b.depth; });

    // The camera's axes in the world: the rows of the view rotation.
    const glm::vec3 camRight(view[0][0], view[1][0], view[2][0]);
    const glm::vec3 camUp(view[0][1], view[1][1], view[2][1]);
    const glm::vec3 camForward(view[0][2], view[1][2], view[2][2]);
    glm::vec3 flatRight(camRight.x, 0.f, camRight.z);
    flatRight = glm::length(flatRight) > 1e-4f ? glm::normalize(flatRight) : glm::vec3(1.f, 0.f, 0.f);

    particleVerts_.clear();
    particleRanges_.clear();
    int budget = quality_.maxParticles;
    int puffs = 0;
    for (const SystemOrder& so : systemOrder_) {
        if (budget <= 0) break;
        const ParticleSystem& ps = *so.system;
        const glm::mat4 toWorld = ps.simulationToWorld();
        const glm::mat3 toWorldLinear(toWorld);
        const Material* mat = ps.renderer.material.get();
        const Color tint = mat ? mat->color : Color::White();
        ParticleRange range;
        range.first = puffs;
        if (mat && !mat->mainTexture.empty()) {
            const GlTexture t = textures_.Sprite(mat->mainTexture);
            range.textured = t.id != 0;
            range.texture = t.id;
        }
        // Fire, sparks and flashes add light; smoke and dust cover what is behind them.
        range.additive = mat && (NameHas(mat->shader, "Additive", "additive") || NameHas(mat->name, "Additive", "Add"));
        const ParticleRenderMode mode = ps.renderer.renderMode;
        for (const Particle& p : ps.particles()) {
            if (budget <= 0) break;
            if (p.color.a * tint.a <= kInvisible) continue;  // leaves the budget to ones that show
            --budget;
            const glm::vec3 pos = glm::vec3(toWorld * glm::vec4(p.position, 1.f));
            const float half = 0.5f * p.size;
            glm::vec3 ax, ay;
            const float rad = glm::radians(p.rotation);
            const float c = std::cos(rad), s = std::sin(rad);
            switch (mode) {
                case ParticleRenderMode::StretchedBillboard: {
                    const glm::vec3 v = toWorldLinear * p.velocity;
                    const float speed = glm::length(v);
                    const glm::vec3 dir = speed > 1e-4f ? v / speed : camUp;
                    glm::vec3 side = glm::cross(dir, camForward);
                    side = glm::length(side) > 1e-4f ? glm::normalize(side) : camRight;
                    const float length = p.size * ps.renderer.lengthScale + speed * ps.renderer.velocityScale;
                    ax = side * half;
                    ay = dir * (0.5f * length);
                    break;
                }
                case ParticleRenderMode::HorizontalBillboard:
                    ax = glm::vec3(c, 0.f, s) * half;
                    ay = glm::vec3(-s, 0.f, c) * half;
                    break;
                case ParticleRenderMode::VerticalBillboard:
                    ax = (flatRight * c) * half + glm::vec3(0.f, s, 0.f) * half;
                    ay = (-flatRight * s) * half + glm::vec3(0.f, c, 0.f) * half;
                    break;
                case ParticleRenderMode::Billboard:
                default:
                    ax = (camRight * c + camUp * s) * half;
                    ay = (-camRight * s + camUp * c) * half;
                    break;
            }
            const float r = p.color.r * tint.r, g = p.color.g * tint.g, b = p.color.b * tint.b, a = p.color.a * tint.a;
            const glm::vec2* outline = kSquare;
            glm::vec2 cut[kPuffCorners];
            if (!range.textured) {
                const float edge = PuffCutRadius(a);
                for (std::uint32_t k = 0; k < kPuffCorners; ++k) cut[k] = kOctagon[k] * edge;
                outline = cut;
            }
            for (std::uint32_t k = 0; k < kPuffCorners; ++k) {
                const glm::vec2 o = outline[k];
                const glm::vec3 at = pos + ax * o.x + ay * o.y;
                particleVerts_.insert(particleVerts_.end(),
                                      {at.x, at.y, at.z, 0.5f * o.x + 0.5f, 0.5f * o.y + 0.5f, r, g, b, a});
            }
            ++puffs;
        }
        range.count = puffs - range.first;
        if (range.count > 0) particleRanges_.push_back(range);
    }
    if (puffs == 0) return;
    EnsurePuffIndices(puffs);
    stats_.particles += puffs;

    gl::BindVertexArray(particleVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    const auto bytes = static_cast<GLsizeiptr>(particleVerts_.size() * sizeof(float));
    // A fresh store each frame lets the driver keep drawing from last frame's meanwhile.
    if (bytes > particleVboBytes_) particleVboBytes_ = std::max<GLsizeiptr>(bytes, particleVboBytes_ * 2);
    gl::BufferData(GL_ARRAY_BUFFER, particleVboBytes_, nullptr, GL_STREAM_DRAW);
    gl::BufferSubData(GL_ARRAY_BUFFER, 0, bytes, particleVerts_.data());
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, puffIbo_);

    for (const GlProgram* prog : {&particleProgram_, &puffProgram_}) {
        prog->Use();
        gl::UniformMatrix4fv(prog->Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    }
    particleProgram_.Use();
    gl::Uniform1i(particleProgram_.Uniform("uTex"), 0);
    const GlProgram* inUse = &particleProgram_;
    gl::ActiveTexture(GL_TEXTURE0);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_CULL_FACE);
    gl::Enable(GL_BLEND);
    for (const ParticleRange& r : particleRanges_) {
        if (r.additive)
            gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const GlProgram* want = r.textured ? &particleProgram_ : &puffProgram_;
        if (want != inUse) {
            want->Use();
            inUse = want;
        }
        if (r.textured) gl::BindTexture(GL_TEXTURE_2D, r.texture);
        gl::DrawElements(GL_TRIANGLES, r.count * kPuffIndices, GL_UNSIGNED_INT,
                         reinterpret_cast<void*>(static_cast<std::uintptr_t>(r.first) * kPuffIndices * sizeof(std::uint32_t)));
        ++stats_.drawCalls;
    }
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);
    gl::BindVertexArray(0);
}

void SceneRenderer::DrawSkidMarks(const Camera& cam, const glm::mat4& viewProj, long frame) {
    bool any = false;
    for (SkidMarks* sm : skidMarks_) {
        if (!OnLayer(cam, sm->gameObject().layer) || sm->quadCount() == 0) continue;
        SkidCache& c = skids_[sm->instanceId()];
        c.lastUsedFrame = frame;
        if (!c.vao) {
            gl::GenVertexArrays(1, &c.vao);
            gl::GenBuffers(1, &c.vbo);
            gl::BindVertexArray(c.vao);
            gl::BindBuffer(GL_ARRAY_BUFFER, c.vbo);
            gl::EnableVertexAttribArray(0);
            gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
            gl::EnableVertexAttribArray(1);
            gl::VertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        }
        if (c.version != sm->version()) {
            // Only the newest marks when there are more than the preset draws.
            const int total = sm->quadCount();
            int skip = std::max(0, total - quality_.maxSkidQuads);
            skidVerts_.clear();
            sm->ForEachQuad([&](const SkidQuad& q) {
                if (skip > 0) {
                    --skip;
                    return;
                }
                const glm::vec3* k = q.corners;
                // prev left, prev right, right, left: one quad of the shared index pattern.
                const glm::vec3 order[4] = {k[0], k[1], k[3], k[2]};
                const float alpha[4] = {q.alphaFrom, q.alphaFrom, q.alphaTo, q.alphaTo};
                for (int i = 0; i < 4; ++i) skidVerts_.insert(skidVerts_.end(), {order[i].x, order[i].y, order[i].z, alpha[i]});
            });
            c.quads = static_cast<int>(skidVerts_.size() / 16);
            gl::BindVertexArray(c.vao);
            gl::BindBuffer(GL_ARRAY_BUFFER, c.vbo);
            const auto bytes = static_cast<GLsizeiptr>(skidVerts_.size() * sizeof(float));
            if (c.quads > c.capacity) {
                c.capacity = std::max(c.quads, c.capacity * 2);
                gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(c.capacity) * 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
            }
            gl::BufferSubData(GL_ARRAY_BUFFER, 0, bytes, skidVerts_.data());
            c.version = sm->version();
        }
        if (c.quads == 0) continue;
        if (!any) {
            any = true;
            skidProgram_.Use();
            gl::UniformMatrix4fv(skidProgram_.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
            gl::Enable(GL_DEPTH_TEST);
            gl::DepthMask(GL_FALSE);
            gl::Disable(GL_CULL_FACE);
            gl::Enable(GL_BLEND);
            gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            gl::Enable(GL_POLYGON_OFFSET_FILL);
            gl::PolygonOffset(-1.f, -2.f);
        }
        EnsureQuadIndices(c.quads);
        const Material* m = sm->material.get();
        const Color col = m ? m->color : Color{0.05f, 0.05f, 0.05f, 0.85f};
        gl::Uniform4f(skidProgram_.Uniform("uColor"), col.r, col.g, col.b, col.a);
        gl::BindVertexArray(c.vao);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
        gl::DrawElements(GL_TRIANGLES, c.quads * 6, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
        stats_.skidQuads += c.quads;
    }
    if (any) {
        gl::Disable(GL_POLYGON_OFFSET_FILL);
        gl::DepthMask(GL_TRUE);
        gl::Disable(GL_BLEND);
        gl::BindVertexArray(0);
    }
}

}  // namespace cy
