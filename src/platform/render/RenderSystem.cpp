/*
 * Turns the components registered in the live lists into flat draw lists, and steps the particle
 * effects once a frame. Each Collect call empties the caller's vector, compacts its live list and
 * then walks it, so the vector keeps its capacity between frames. The drawing flag joins the two
 * halves: collecting particle effects switches it on, and the next FrameUpdate hands it to the
 * effects it steps.
 */
#include "platform/render/RenderSystem.h"

#include <utility>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SkidMarks.h"

namespace cy {

namespace {
// One flag for the whole process, read when a RenderSystem is constructed; changing it later
// leaves existing systems as they are.
bool& DrawnByDefault() {
    static bool drawn = false;
    return drawn;
}
}  // namespace

RenderSystem::RenderSystem() : drawing_(DrawnByDefault()) {}

void RenderSystem::SetDrawnByDefault(bool on) { DrawnByDefault() = on; }

RenderSystem& RenderSystem::Get() { return Engine::Current()->GetOrCreateSystem<RenderSystem>(); }

void RenderSystem::CollectRenderables(std::vector<RenderItem>& out) {
    out.clear();
    renderers_.Compact();
    renderers_.ForEach([&out](MeshRenderer& r) {
        // A dented copy's normals are worked out here, for the picture, not at every dent.
        if (MeshFilter* f = r.meshFilter()) f->UpdateNormals();
        const Mesh* mesh = r.mesh();
        // Skipping these here means an item's mesh is never null and has indices to draw.
        if (!mesh || mesh->indices.empty()) return;
        RenderItem item;
        item.renderer = &r;
        item.mesh = mesh;
        item.localToWorld = r.transform().localToWorldMatrix();
        item.materials = r.sharedMaterials.data();
        item.materialCount = static_cast<int>(r.sharedMaterials.size());
        item.layer = r.gameObject().layer;
        item.castShadows = r.castShadows;
        item.receiveShadows = r.receiveShadows;
        out.push_back(item);
    });
}

// The strict comparison keeps ties in place: depths 1, 0, 0 become 0, 0, 1 with the two zeros
// still in their switch-on order.
void RenderSystem::CollectCameras(std::vector<Camera*>& out) {
    out.clear();
    cameras_.Compact();
    cameras_.ForEach([&out](Camera& c) { out.push_back(&c); });
    // Insertion sort: stable, in place (std::stable_sort would allocate), and there are few cameras.
    for (std::size_t i = 1; i < out.size(); ++i)
        for (std::size_t j = i; j > 0 && out[j]->depth < out[j - 1]->depth; --j) std::swap(out[j], out[j - 1]);
}

void RenderSystem::CollectLights(std::vector<Light*>& out) {
    out.clear();
    lights_.Compact();
    lights_.ForEach([&out](Light& l) { out.push_back(&l); });
}

void RenderSystem::CollectSkidMarks(std::vector<SkidMarks*>& out) {
    out.clear();
    skidMarks_.Compact();
    skidMarks_.ForEach([&out](SkidMarks& s) { out.push_back(&s); });
}

void RenderSystem::CollectParticleSystems(std::vector<ParticleSystem*>& out) {
    SetDrawing(true);
    out.clear();
    particles_.Compact();
    particles_.ForEach([&out](ParticleSystem& p) {
        if (p.particleCount() > 0) out.push_back(&p);
    });
}

void RenderSystem::FrameUpdate(float scaledDt, float unscaledDt) {
    // Read once, so the effects stepped in this walk all get the same answer even if a stop action
    // changes the flag.
    const bool drawn = drawing_;
    particles_.ForEach([=](ParticleSystem& p) {
        if (!p.Idle()) p.Step(p.main.useUnscaledTime ? unscaledDt : scaledDt, drawn);
    });
    // Compaction waits for the end of the walk, because a stop action run by a step may disable or
    // destroy its object.
    particles_.Compact();
}

}  // namespace cy
