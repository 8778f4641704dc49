#pragma once
// Remembered answers of searches on one navigation mesh, for the users of one thread that
// search with the same filter (every area, every polygon flag).
//
// Drivers ask the same questions again and again: the car's position is snapped for its
// path and then again for its agent, the player's position for every car hunting it in the
// same frame, and path corners, which lie on mesh vertices, stay the same from one planning
// step to the next. The agent's own path search often has exactly the ends the driver's
// path search just had (a straight run at the target). A mesh never changes once built, so
// an answer stays right for as long as the mesh lives.
//
// Every key is compared bit for bit, so a remembered answer is exactly what the search
// would have returned. Not thread-safe: one memo per thread, like the query objects.
//
// A nearest-polygon search the memo cannot answer is still cheaper than Detour's own: Detour
// measures the point against every polygon in the search box, while most lie too far away
// to win. Each polygon's bounding box gives a floor for its distance; the polygons are
// measured nearest floor first, the search stops at the first floor beyond the best
// distance found, and a polygon whose floor equals the best is skipped when it would lose
// the tie anyway. Measuring, distance and tie-breaking (the first polygon Detour's walk
// meets wins) are Detour's own, so the answer is the same polygon and point. A path search
// it cannot answer runs through NavPathSearch when the caller's pool holds the whole mesh.

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/navigation/NavPathSearch.h"

class dtNavMeshQuery;
class dtQueryFilter;

namespace cy {

class NavQueryMemo {
public:
    /// Nearest-polygon slots (direct-mapped; a colliding key replaces the older one). Enough
    /// that a path corner a driver steers at for a few seconds outlives the one-off car
    /// positions the other drivers snap in the meantime (about 75 a tenth of a second).
    static constexpr int kNearestSlots = 4096;

    /// `maxPathPolys`: the longest path a remembered path search may hold; `meshPolys`: the
    /// polygons of the mesh (a search pool at least this large never runs out of nodes).
    NavQueryMemo(int maxPathPolys, int meshPolys);

    /// dtNavMeshQuery::findNearestPoly(point, halfExtents, filter, ref, nearest) through the
    /// memo: `point` and `halfExtents` are 3 floats (m); `nearest` is written only when a
    /// polygon is found (`ref` not 0).
    void FindNearestPoly(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* point,
                         const float* halfExtents, std::uint32_t& ref, float* nearest);

    /// dtNavMeshQuery::findPath through the memo. `searchNodes` is the query's node pool
    /// size: answers pass between queries whose pools both hold the whole mesh (then no
    /// search can run out of nodes) or that have the same pool.
    std::uint32_t FindPath(const dtNavMeshQuery& query, int searchNodes, std::uint32_t startRef,
                           std::uint32_t endRef, const float* startPos, const float* endPos,
                           const dtQueryFilter& filter, std::uint32_t* path, int* pathCount, int maxPath);

    /// Nearest-polygon searches answered from the memo / run, since creation.
    long nearestHits() const { return nearestHits_; }
    long nearestRuns() const { return nearestRuns_; }
    /// Path searches answered from the memo / run, since creation.
    long pathHits() const { return pathHits_; }
    long pathRuns() const { return pathRuns_; }

private:
    struct Nearest {
        float key[6] = {};
        float nearest[3] = {};
        std::uint32_t ref = 0;
        bool used = false;
    };
    /// Bounding box of one polygon with its detail mesh, m.
    struct PolyBox {
        float min[3];
        float max[3];
    };
    static std::uint32_t Slot(const float* point, const float* halfExtents);
    /// findNearestPoly(point, halfExtents) by the bounding-box floors (see above).
    void Search(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* point,
                const float* halfExtents, std::uint32_t& ref, float* nearest);
    /// The polygon boxes of the query's mesh, made on first use; false for meshes of more
    /// than one tile (searched by Detour itself).
    bool Boxes(const dtNavMeshQuery& query);

    Nearest nearest_[kNearestSlots];
    std::vector<PolyBox> boxes_;     // by polygon index of the mesh's single tile
    const void* boxesFor_ = nullptr; // the dtNavMesh they describe
    bool boxesUsable_ = false;

    // The last path search.
    bool pathUsed_ = false;
    std::uint32_t pathStart_ = 0, pathEnd_ = 0;
    float pathStartPos_[3] = {}, pathEndPos_[3] = {};
    bool pathWholeMesh_ = false;  // its query's pool held the whole mesh
    int pathNodes_ = 0;
    std::uint32_t pathStatus_ = 0;
    std::vector<std::uint32_t> path_;  // the full path (never cut short by a buffer)
    NavPathSearch search_;             // runs the searches a whole-mesh pool would
    int pathCount_ = 0;
    int meshPolys_ = 0;

    long nearestHits_ = 0, nearestRuns_ = 0, pathHits_ = 0, pathRuns_ = 0;
};

}  // namespace cy
