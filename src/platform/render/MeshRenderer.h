#pragma once
// Draws the object's MeshFilter mesh with a list of materials (one per sub-mesh; a mesh
// without sub-meshes uses the first). Switching the component off hides the object.
//
// sharedMaterials are the materials as listed (shared with every other renderer listing
// them). material() and materials() give this renderer private copies first, named
// "<name> (Instance)", so changing them touches this renderer only; later calls return
// the same copies.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/render/LiveList.h"
#include "platform/render/Material.h"

namespace cy {

class Mesh;
class MeshFilter;

class MeshRenderer : public Component {
public:
    std::vector<MaterialRef> sharedMaterials;  ///< content key "materials"
    bool castShadows = true;
    bool receiveShadows = true;

    /// The first listed material as shared (null when the list is empty).
    Material* sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials.front().get(); }
    /// Puts a shared material in the first slot (adding one when the list is empty).
    void SetSharedMaterial(std::shared_ptr<Material> m);
    /// This renderer's own copy of its first material; made on first call from the shared one
    /// (or from a default material when the list is empty).
    Material& material();
    /// This renderer's own copies of all its materials, made where missing.
    const std::vector<MaterialRef>& materials();

    /// The MeshFilter on the same object (null when there is none).
    MeshFilter* meshFilter() const;
    /// The mesh drawn, or null.
    const Mesh* mesh() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class LiveList<MeshRenderer>;
    static void MakeOwn(MaterialRef& slot);
    std::size_t liveSlot_ = kNoLiveSlot;
    mutable Ref<MeshFilter> filter_;
};

}  // namespace cy
