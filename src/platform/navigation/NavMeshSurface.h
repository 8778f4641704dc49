#pragma once
// The navigation mesh of a scene. When the scene has loaded (the component's first run) it
// gathers the scene's static geometry — every enabled, solid collider on the chosen layers
// with no Rigidbody on its object or above it — and takes the mesh baked for exactly that
// geometry from <content>/navmeshes, else from the cache in <data directory>/navcache, else
// builds it there (so the next load of an unchanged arena is instant); then it becomes the
// active surface: NavMeshSurface::Active(), which path queries and agents use.
//
// Colliders become triangles: boxes exactly, spheres and capsules as low-poly hulls that
// enclose them, mesh colliders as their triangles (all with the object's scale).

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/core/Component.h"
#include "platform/navigation/NavCrowd.h"
#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshBuildSettings.h"
#include "platform/navigation/NavMeshCache.h"

namespace cy {

/// Which objects a surface gathers colliders from.
enum class NavCollectObjects : std::uint8_t {
    All,       ///< every object of the surface's scene
    Children,  ///< the surface's own object and its descendants
};

class NavMeshSurface final : public Component {
public:
    NavMeshSurface();
    ~NavMeshSurface() override;

    NavCollectObjects collectObjects = NavCollectObjects::All;
    /// Bit n set: static colliders on layer n are gathered.
    std::uint32_t layerMask = 0xFFFFFFFFu;
    NavMeshBuildSettings settings;
    /// Most agents the surface's crowd moves at once.
    int maxAgents = 64;
    /// Build at the first run; off, the owner calls BuildNavMesh itself.
    bool buildOnStart = true;
    /// Load baked meshes from <content>/navmeshes, keep built ones in <data directory>/navcache
    /// and load them from there; off, every load builds afresh.
    bool useCache = true;

    /// The read-only folder of meshes shipped with the content: <content root>/navmeshes.
    static std::filesystem::path BakedMeshDirectory();

    /// The active surface of the engine in use (the newest built one still alive and
    /// enabled), or null.
    static NavMeshSurface* Active();

    /// Gathers, builds (or loads from the cache) and makes this the active surface. False
    /// (logged) when there is nothing walkable; the previous mesh, if any, stays.
    bool BuildNavMesh();
    /// Appends the gathered static geometry, world metres.
    void CollectGeometry(NavGeometry& out) const;

    NavMesh* navMesh() const { return mesh_.get(); }
    const std::shared_ptr<NavMesh>& sharedNavMesh() const { return mesh_; }
    /// The agents moving on this surface (null before the mesh is built).
    NavCrowd* crowd() const { return crowd_.get(); }
    /// Counts successful builds; agents re-join a crowd that was replaced.
    std::uint64_t buildCount() const { return buildCount_; }
    /// Where the current mesh came from (Built before the first build).
    NavMeshSource meshSource() const { return source_; }
    /// The cache key (NavMeshCache::Key) of the geometry and settings the current mesh is for;
    /// 0 before the first build.
    std::uint64_t meshKey() const { return key_; }

    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    std::shared_ptr<NavMesh> mesh_;
    std::unique_ptr<NavCrowd> crowd_;
    std::uint64_t buildCount_ = 0;
    std::uint64_t key_ = 0;
    NavMeshSource source_ = NavMeshSource::Built;
    bool registered_ = false;
};

}  // namespace cy
