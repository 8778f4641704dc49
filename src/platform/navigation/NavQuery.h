#pragma once
// Path and point queries over one navigation mesh. A query object owns all its scratch
// buffers, so once the caller's corner vector has capacity a query never allocates.
// Not thread-safe: use one query object per thread (NavMesh::CreateQuery).

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

class dtNavMeshQuery;
class dtQueryFilter;

namespace cy {

class NavMesh;
class NavPortalCache;
class NavQueryMemo;

enum class NavPathStatus {
    Complete,  ///< the corners end at the requested target
    Partial,   ///< the target is on the mesh but unreachable; the corners end at the nearest reachable point
    Failed,    ///< start or target is not near the mesh; no corners
};

class NavQuery {
public:
    /// The mesh must outlive the query, and so must `memo` when given: remembered search
    /// answers shared by the users of one thread (see NavQueryMemo).
    explicit NavQuery(const NavMesh& mesh, NavQueryMemo* memo = nullptr);
    ~NavQuery();
    NavQuery(const NavQuery&) = delete;
    NavQuery& operator=(const NavQuery&) = delete;

    /// Path over all area types, both ends snapped to the mesh within the mesh's search
    /// extents. On success `corners` holds the string-pulled path: the snapped start first,
    /// then each turn, then the end (the nearest reachable point when the target cannot be
    /// reached). Returns false, with `corners` empty, when either end is off the mesh.
    bool FindPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& corners,
                  NavPathStatus* status = nullptr);
    /// Nearest mesh point within `maxDistance` metres (a sphere) of `point`.
    bool SamplePosition(glm::vec3 point, float maxDistance, glm::vec3& out);
    /// True when `point` lies over the mesh, within the vertical search extent of its surface.
    bool IsOnMesh(glm::vec3 point);

    /// Most polygons one path may cross; longer paths end partial.
    static constexpr int kMaxPathPolys = 1024;
    /// Most corners one path returns.
    static constexpr int kMaxCorners = 256;

    /// Search nodes a query of `mesh` needs: one per polygon covers every search, so a
    /// smaller mesh gets a smaller pool (less to clear per search) with the same answers.
    static int SearchNodesFor(const NavMesh& mesh, int most);

private:
    /// findNearestPoly within the mesh's search extents, through the memo when there is one.
    void Nearest(const float* point, std::uint32_t& ref, float* nearest);

    const NavMesh& mesh_;
    NavQueryMemo* memo_ = nullptr;
    int searchNodes_ = 0;
    dtNavMeshQuery* query_ = nullptr;
    std::unique_ptr<dtQueryFilter> filter_;
    std::unique_ptr<NavPortalCache> portals_;
    std::vector<std::uint32_t> polys_;
    std::vector<float> straight_;
};

}  // namespace cy
