/*
 * Keeps a vertex array with its vertex and index buffers for each mesh address, and uploads only
 * when the stored record no longer matches the mesh. Get picks the shared or the owned path; both
 * stamp the record with the frame, compare version, sizes and identity, and call Upload on a
 * mismatch. Sweep frees records by the age of that stamp, so callers must pass frame numbers from
 * one rising count. A returned pointer holds until its record is swept or cleared.
 */
#include "platform/frontend/GpuMeshCache.h"

#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace cy {

GpuMeshCache::~GpuMeshCache() { Clear(); }

void GpuMeshCache::Clear() {
    for (auto& [mesh, g] : meshes_) Free(g);
    meshes_.clear();
}

void GpuMeshCache::Free(GpuMesh& g) {
    if (!gl::DeleteBuffers) return;
    if (g.vbo) gl::DeleteBuffers(1, &g.vbo);
    if (g.ibo) gl::DeleteBuffers(1, &g.ibo);
    if (g.vao) gl::DeleteVertexArrays(1, &g.vao);
    g.vao = g.vbo = g.ibo = 0;
}

const GpuMesh* GpuMeshCache::Get(const MeshRenderer& renderer, const Mesh& mesh, long frame) {
    const MeshFilter* filter = renderer.meshFilter();
    // Which mesh this is: the filter's shared one, or its own copy. The pointer alone is not
    // enough: a freed mesh's address can come back as a new mesh.
    if (filter && filter->mesh.mesh.get() == &mesh) return GetShared(filter->mesh.mesh, frame);
    // Without a filter the owner is 0, which also makes Upload choose GL_STATIC_DRAW.
    return GetOwned(mesh, filter ? filter->instanceId() : 0, frame);
}

bool GpuMeshCache::Current(const GpuMesh& g, const Mesh& mesh) {
    return g.vao != 0 && g.version == mesh.version() && g.vertexCount == mesh.vertexCount() &&
           g.sourceIndexCount == mesh.indices.size();
}

const GpuMesh* GpuMeshCache::GetShared(const std::shared_ptr<const Mesh>& mesh, long frame) {
    GpuMesh& g = meshes_[mesh.get()];
    g.lastUsedFrame = frame;
    // An expired weak pointer locks to null and cannot equal `mesh`, so a new mesh at a reused
    // address is uploaded even if version and sizes agree.
    const bool same = Current(g, *mesh) && g.shared.lock() == mesh;
    if (!same) {
        g.shared = mesh;
        g.ownerId = 0;
        Upload(g, *mesh);
    }
    return g.indexCount > 0 ? &g : nullptr;
}

const GpuMesh* GpuMeshCache::GetOwned(const Mesh& mesh, std::uint64_t ownerId, long frame) {
    GpuMesh& g = meshes_[&mesh];
    g.lastUsedFrame = frame;
    // expired() is also true for a weak pointer that was never set, the usual state of an owned
    // record. The owner id tells apart two owners whose copies came to lie at the same address.
    const bool same = Current(g, mesh) && g.ownerId == ownerId && g.shared.expired();
    if (!same) {
        g.shared.reset();
        g.ownerId = ownerId;
        Upload(g, mesh);
    }
    return g.indexCount > 0 ? &g : nullptr;
}

void GpuMeshCache::Upload(GpuMesh& g, const Mesh& mesh) {
    ++uploads_;
    const std::size_t n = mesh.vertices.size();
    const bool haveNormals = mesh.normals.size() == n;
    const bool haveUvs = mesh.uvs.size() == n;
    // Eight floats per vertex: position at 0, normal at 3, texture coordinates at 6. The attribute
    // offsets below must match this layout.
    scratch_.resize(n * 8);
    for (std::size_t i = 0; i < n; ++i) {
        float* v = &scratch_[i * 8];
        const glm::vec3 p = mesh.vertices[i];
        const glm::vec3 nn = haveNormals ? mesh.normals[i] : glm::vec3(0.f, 1.f, 0.f);
        const glm::vec2 uv = haveUvs ? mesh.uvs[i] : glm::vec2(0.f);
        v[0] = p.x, v[1] = p.y, v[2] = p.z, v[3] = nn.x, v[4] = nn.y, v[5] = nn.z, v[6] = uv.x, v[7] = uv.y;
    }
    // Out-of-range indices would read past the buffer on some drivers: drop such triangles.
    std::vector<std::uint32_t> checked;
    const std::vector<std::uint32_t>* indices = &mesh.indices;
    // With 4 vertices, indices 0 1 2 0 2 9 keep only the first triangle; one or two left over at
    // the end are dropped too.
    bool bad = mesh.indices.size() % 3 != 0;
    for (std::uint32_t i : mesh.indices) bad = bad || i >= n;
    if (bad) {
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            if (mesh.indices[t] < n && mesh.indices[t + 1] < n && mesh.indices[t + 2] < n)
                checked.insert(checked.end(), {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]});
        indices = &checked;
    }
    if (!g.vao) {
        gl::GenVertexArrays(1, &g.vao);
        gl::GenBuffers(1, &g.vbo);
        gl::GenBuffers(1, &g.ibo);
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        const GLsizei stride = 8 * sizeof(float);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
        g.vertexCapacity = g.indexCapacity = 0;
    } else {
        // The vertex array remembers its index buffer, so binding it restores that one; the
        // GL_ARRAY_BUFFER binding is not part of it and has to be set again.
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    const auto vbytes = static_cast<GLsizeiptr>(scratch_.size() * sizeof(float));
    const auto ibytes = static_cast<GLsizeiptr>(indices->size() * sizeof(std::uint32_t));
    // A dent changes positions and normals but not the sizes: update in place.
    if (static_cast<GLsizei>(n) == g.vertexCapacity)
        gl::BufferSubData(GL_ARRAY_BUFFER, 0, vbytes, scratch_.data());
    else
        gl::BufferData(GL_ARRAY_BUFFER, vbytes, scratch_.data(), g.ownerId ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (static_cast<GLsizei>(indices->size()) == g.indexCapacity)
        gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ibytes, indices->data());
    else
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, indices->data(), GL_STATIC_DRAW);
    // Unbound so that a later index buffer bind cannot change this vertex array.
    gl::BindVertexArray(0);
    g.vertexCapacity = static_cast<GLsizei>(n);
    g.indexCapacity = static_cast<GLsizei>(indices->size());
    g.indexCount = static_cast<GLsizei>(indices->size());
    g.version = mesh.version();
    g.vertexCount = mesh.vertexCount();
    // Current compares the unfiltered count; storing the filtered one would upload a mesh with
    // dropped triangles again on each call.
    g.sourceIndexCount = mesh.indices.size();
}

void GpuMeshCache::Sweep(long frame, long idleFrames) {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        // With idleFrames 60, a record last used in frame 100 survives frame 160 and goes in frame
        // 161.
        if (frame - it->second.lastUsedFrame > idleFrames) {
            Free(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace cy
