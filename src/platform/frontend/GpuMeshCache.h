#pragma once
// Vertex and index buffers on the graphics card, one set per mesh drawn. A shared mesh is
// uploaded once however many objects draw it; an object's own (dented) copy is uploaded
// again whenever its version changes. Buffers unused for a while are freed.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/frontend/GlApi.h"

namespace cy {

class Mesh;
class MeshRenderer;

struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    GLsizei indexCount = 0;
    GLsizei vertexCapacity = 0;
    GLsizei indexCapacity = 0;
    std::uint32_t version = 0;
    int vertexCount = 0;
    std::size_t sourceIndexCount = 0;  // indices in the mesh (some may have been dropped)
    std::weak_ptr<const Mesh> shared;  // set for a shared mesh
    std::uint64_t ownerId = 0;         // the MeshFilter of an object's own copy
    long lastUsedFrame = 0;
};

class GpuMeshCache {
public:
    GpuMeshCache() = default;
    ~GpuMeshCache();
    GpuMeshCache(const GpuMeshCache&) = delete;
    GpuMeshCache& operator=(const GpuMeshCache&) = delete;

    /// The buffers for what `renderer` draws (uploading first when needed), or null.
    const GpuMesh* Get(const MeshRenderer& renderer, const Mesh& mesh, long frame);
    /// The buffers of a mesh shared by many objects (a coarser build of a shape), or null.
    const GpuMesh* GetShared(const std::shared_ptr<const Mesh>& mesh, long frame);
    /// The buffers of a mesh that object `ownerId` alone draws, uploaded again whenever its
    /// version changes; null when it has nothing to draw.
    const GpuMesh* GetOwned(const Mesh& mesh, std::uint64_t ownerId, long frame);
    /// Frees the buffers of meshes not drawn in the last `idleFrames` frames.
    void Sweep(long frame, long idleFrames);
    void Clear();

    /// Uploads so far (a shared mesh counts once; each re-upload of a dented copy counts).
    std::uint64_t uploadCount() const { return uploads_; }
    std::size_t size() const { return meshes_.size(); }

private:
    static bool Current(const GpuMesh& g, const Mesh& mesh);
    void Upload(GpuMesh& g, const Mesh& mesh);
    void Free(GpuMesh& g);

    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::vector<float> scratch_;
    std::uint64_t uploads_ = 0;
};

}  // namespace cy
