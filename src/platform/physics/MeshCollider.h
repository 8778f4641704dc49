#pragma once
// Collider made from a mesh: a convex hull of its vertices (or their bounding box, when the
// hull fills nearly all of it), or (static colliders only) the exact triangle surface. A non-convex mesh on a moving body is hulled instead, with a
// warning, because the solver cannot push triangle soups around.
//
// Shared meshes are only read, and their hull corners and box fits are kept per mesh contents
// (a car copied from its template brings a new mesh of the same vertices). A
// collider that dents its mesh works on a copy of its own (MutableMesh), changed in place;
// its hull and fit are worked out again at each change, into storage the collider keeps.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <LinearMath/btVector3.h>

#include "platform/physics/Collider.h"

namespace cy {

class GameObject;

/// Vertices (object units) and triangle indices, three per triangle.
struct CollisionMesh {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
};

class MeshCollider final : public Collider {
public:
    /// Convex hulls keep at most this many vertices (the hull is simplified beyond it).
    static constexpr int kMaxHullVertices = 255;

    /// The mesh collided with: this collider's own copy once it has one, else the shared mesh.
    const std::shared_ptr<const CollisionMesh>& sharedMesh() const { return mesh_; }
    /// Sets a shared mesh and drops any own copy.
    void SetSharedMesh(std::shared_ptr<const CollisionMesh> mesh);
    /// This collider's own copy of its mesh, made on first call from the shared one (an empty
    /// mesh when none is set). Call MeshChanged after changing it.
    CollisionMesh& MutableMesh();
    /// Makes the own copy now without using it yet (a car does this when it is set up), so
    /// that the first MutableMesh, in the middle of play, takes it without allocating.
    void PrepareMutableMesh();
    /// The own copy changed: the shape is built again before the next step or query.
    void MeshChanged();
    bool hasOwnCopy() const { return own_ != nullptr; }
    bool convex() const { return convex_; }
    void SetConvex(bool convex);

    /// Supplies an object's render mesh to a mesh collider that was given none (installed
    /// by the renderer; may be empty).
    static std::function<std::shared_ptr<const CollisionMesh>(const GameObject&)>& meshProvider();

    void Awake() override;

private:
    std::unique_ptr<btCollisionShape> CreateShape(glm::vec3 scale, bool forBody) const override;
    glm::vec3 ShapeCenter() const override;
    float ShapeVolume(glm::vec3 scale) const override;

    struct OwnFit {
        std::uint32_t version = ~0u;
        bool isBox = false;
        glm::vec3 center{0.f}, half{0.f};
        // ownCorners_ holds the hull the fit was measured on (unscaled): a shape at scale 1
        // takes it as it is instead of building the same hull again.
        bool hullInCorners = false;
    };
    const OwnFit& FitOwn() const;
    /// The box fit of the shared mesh (looked up in the per-mesh cache once per mesh).
    const OwnFit& FitShared() const;
    std::shared_ptr<CollisionMesh> CopyOfShared() const;

    std::shared_ptr<const CollisionMesh> mesh_;  // the own copy when there is one
    std::shared_ptr<CollisionMesh> own_;
    std::shared_ptr<CollisionMesh> prepared_;
    std::shared_ptr<const CollisionMesh> preparedFrom_;
    std::uint32_t ownVersion_ = 0;
    mutable OwnFit ownFit_;
    // Changes whenever mesh_ or its contents change; stamps what is kept below.
    std::uint32_t meshStamp_ = 0;
    mutable OwnFit sharedFit_;
    mutable std::uint32_t boundsStamp_ = ~0u;
    mutable glm::vec3 boundsMin_{0.f}, boundsMax_{0.f};  // of the mesh's vertices, object units
    mutable std::vector<btVector3> ownCorners_;
    bool convex_ = false;
    mutable bool warnedConcave_ = false;
};

}  // namespace cy
