/*
 * Keeps a renderer's material slots, finds the mesh it draws and enters it in the RenderSystem's
 * list while enabled. Private materials are made only on request, by swapping a slot's shared
 * pointer for a copy, so other renderers keep the original.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/RenderSystem.h"

namespace cy {

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty())
        sharedMaterials.emplace_back(std::move(m));
    else
        sharedMaterials.front() = MaterialRef(std::move(m));
}

void MeshRenderer::MakeOwn(MaterialRef& slot) {
    // Already a private copy: copying again would lose changes made to it and add a second "
    // (Instance)".
    if (slot.instance && slot.material) return;
    auto copy = slot.material ? std::make_shared<Material>(*slot.material) : std::make_shared<Material>();
    copy->name += " (Instance)";
    slot = MaterialRef(std::move(copy), true);
}

Material& MeshRenderer::material() {
    if (sharedMaterials.empty()) sharedMaterials.emplace_back();
    MakeOwn(sharedMaterials.front());
    return *sharedMaterials.front().material;
}

const std::vector<MaterialRef>& MeshRenderer::materials() {
    for (auto& slot : sharedMaterials) MakeOwn(slot);
    return sharedMaterials;
}

MeshFilter* MeshRenderer::meshFilter() const {
    MeshFilter* f = filter_.get();
    // The cached filter counts only while it sits on this same object; otherwise it is looked up
    // again.
    if (!f || &f->gameObject() != &gameObject()) {
        f = GetComponent<MeshFilter>();
        filter_ = Ref<MeshFilter>(f);
    }
    return f;
}

const Mesh* MeshRenderer::mesh() const {
    const MeshFilter* f = meshFilter();
    return f ? f->sharedMesh() : nullptr;
}

void MeshRenderer::OnEnable() {
    if (Engine* e = Engine::Current()) e->GetOrCreateSystem<RenderSystem>().renderers().Add(this);
}

void MeshRenderer::OnDisable() {
    // Uses GetSystem, not GetOrCreateSystem, so disabling never creates a render system just to
    // leave it.
    if (Engine* e = Engine::Current())
        if (RenderSystem* s = e->GetSystem<RenderSystem>()) s->renderers().Remove(this);
}

namespace {
// Initialising this constant registers the type at program start.
const bool registered = [] {
    ComponentType<MeshRenderer>("MeshRenderer")
        .Field("materials", &MeshRenderer::sharedMaterials)
        .Field("castShadows", &MeshRenderer::castShadows)
        .Field("receiveShadows", &MeshRenderer::receiveShadows);
    return true;
}();
}  // namespace

}  // namespace cy
