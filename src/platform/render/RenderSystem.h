#pragma once
// What a window front-end draws, gathered from the live scene: every enabled renderer,
// camera, light, skid-mark set and particle effect on an active object of the loaded
// scenes (templates wait inactive and never appear). It also advances the particle effects
// each frame, after the updates. The Collect calls fill vectors the caller keeps; once they
// have capacity nothing allocates.
//
// Work only a picture needs waits for a drawer: dented meshes get their normals when they
// are collected for drawing, and particle effects work out where their particles are and
// how they look only once something draws (SetDrawing). Without a drawer (headless runs,
// benchmarks) effects still keep their particle counts, ages, timing and stop actions,
// which is all the game sees, exactly as they would when drawn.

#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Engine.h"
#include "platform/render/LiveList.h"
#include "platform/render/Material.h"

namespace cy {

class Camera;
class Light;
class Mesh;
class MeshRenderer;
class ParticleSystem;
class SkidMarks;

/// One mesh to draw.
struct RenderItem {
    const MeshRenderer* renderer = nullptr;
    const Mesh* mesh = nullptr;
    glm::mat4 localToWorld{1.f};
    const MaterialRef* materials = nullptr;  ///< the renderer's list, valid until it changes
    int materialCount = 0;
    int layer = 0;
    bool castShadows = true;
    bool receiveShadows = true;
};

class RenderSystem : public EngineSystem {
public:
    /// The current engine's render state (made on first use).
    static RenderSystem& Get();

    /// Meshes to draw, in the order their renderers were switched on.
    void CollectRenderables(std::vector<RenderItem>& out);
    /// Cameras by drawing order (lowest depth first; ties in switch-on order).
    void CollectCameras(std::vector<Camera*>& out);
    void CollectLights(std::vector<Light*>& out);
    void CollectSkidMarks(std::vector<SkidMarks*>& out);
    /// Effects with particles to draw. Collecting them counts as drawing (SetDrawing(true)).
    void CollectParticleSystems(std::vector<ParticleSystem*>& out);

    /// Whether something draws this engine's particle effects. A drawer switches it on
    /// before the first frame it runs: particles that came out before carry no picture and
    /// stay invisible until they die.
    void SetDrawing(bool on) { drawing_ = on; }
    bool drawing() const { return drawing_; }
    /// What SetDrawing starts as in engines made from now on (off at first). The window sets
    /// it before it makes its engine, so even the first frame's particles are drawn.
    static void SetDrawnByDefault(bool on);

    RenderSystem();

    void FrameUpdate(float scaledDt, float unscaledDt) override;

    LiveList<MeshRenderer>& renderers() { return renderers_; }
    LiveList<Camera>& cameras() { return cameras_; }
    LiveList<Light>& lights() { return lights_; }
    LiveList<SkidMarks>& skidMarks() { return skidMarks_; }
    LiveList<ParticleSystem>& particleSystems() { return particles_; }

private:
    LiveList<MeshRenderer> renderers_;
    LiveList<Camera> cameras_;
    LiveList<Light> lights_;
    LiveList<SkidMarks> skidMarks_;
    LiveList<ParticleSystem> particles_;
    bool drawing_ = false;
};

}  // namespace cy
