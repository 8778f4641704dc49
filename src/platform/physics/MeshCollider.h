#pragma once
// Collider made from a mesh: a convex hull of its vertices (or their bounding box, when the
// hull fills nearly all of it), or (static colliders only) the exact triangle surface. A non-convex mesh on a moving body is hulled instead, with a
// warning, because the solver cannot push triangle soups around.

#include <functional>
#include <memory>
#include <vector>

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

    const std::shared_ptr<const CollisionMesh>& sharedMesh() const { return mesh_; }
    void SetSharedMesh(std::shared_ptr<const CollisionMesh> mesh);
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

    std::shared_ptr<const CollisionMesh> mesh_;
    bool convex_ = false;
    mutable bool warnedConcave_ = false;
};

}  // namespace cy
