#pragma once
// String pulling of a polygon path into its corners: the same answer, bit for bit, as
// dtNavMeshQuery::findStraightPath without crossing options, for a fraction of the cost.
//
// Agents pull their corridor every physics step and drivers their whole path every planning
// step, so this runs hundreds of thousands of times a match. Detour measures both ends
// against every edge of their polygons even when they lie inside, and looks up the two
// polygons of every portal through out-of-line calls; here the inside test comes first (edges
// are measured only when it fails), the look-ups are inlined with the same checks, and an
// agent hands in its end point, which stays put while its target does, and tells when its
// move already found its start inside the first polygon. Every float operation
// that makes the answer is Detour's own, in Detour's order, so the corners are identical.
//
// Paths through off-mesh connections (our builder makes none) go to Detour itself.

#include <cstdint>
#include <cstring>

class dtNavMesh;
class dtNavMeshQuery;
class dtPathCorridor;

namespace cy {

/// Portals already looked up on one mesh: the two ends of the edge a polygon path crosses
/// from one polygon into the next. Drivers and agents pull paths over the same few hundred
/// edges again and again, and a mesh never changes once built, so a portal stays right for
/// as long as its mesh lives. Direct-mapped: a colliding pair replaces the older one.
/// Belongs to one mesh and one thread (like the query objects).
class NavPortalCache {
public:
    static constexpr int kSlots = 2048;
    /// The portal from `from` into `to`, when remembered: copies its ends (3 floats each).
    bool Find(std::uint32_t from, std::uint32_t to, float* left, float* right) const {
        const Entry& e = entries_[Slot(from, to)];
        if (from == 0 || e.from != from || e.to != to) return false;
        std::memcpy(left, e.left, sizeof e.left);
        std::memcpy(right, e.right, sizeof e.right);
        return true;
    }
    void Store(std::uint32_t from, std::uint32_t to, const float* left, const float* right) {
        Entry& e = entries_[Slot(from, to)];
        e.from = from;
        e.to = to;
        std::memcpy(e.left, left, sizeof e.left);
        std::memcpy(e.right, right, sizeof e.right);
    }
    /// Whether the mesh has off-mesh connections: -1 until told, then 0 or 1 (a mesh never
    /// changes once built, so the answer holds as long as the cache does).
    int offMeshConnections() const { return offMesh_; }
    void SetOffMeshConnections(bool has) { offMesh_ = has ? 1 : 0; }

private:
    struct Entry {
        std::uint32_t from = 0, to = 0;  // 0: empty (0 is never a polygon)
        float left[3] = {}, right[3] = {};
    };
    static std::uint32_t Slot(std::uint32_t from, std::uint32_t to) {
        std::uint32_t h = from * 0x9E3779B1u ^ (to + 0x7F4A7C15u) * 0x85EBCA77u;
        h ^= h >> 15;
        return h & (kSlots - 1);
    }
    Entry entries_[kSlots];
    int offMesh_ = -1;
};

/// findStraightPath(startPos, endPos, path, pathSize, straightPath, flags, refs, count,
/// maxStraightPath, 0) of `query` over `nav`, its mesh. Positions are 3 floats (m); `flags`
/// and `refs` may be null. `endHint`, when given, is closestPointOnPolyBoundary(last polygon,
/// endPos) worked out by the caller (it does not change while an agent keeps its target).
/// `portals`, when given, remembers the portals looked up (it must belong to `nav`).
/// `startInside`: the caller found startPos inside path[0] by Detour's own inside test
/// (dtPointInPolygon, which reads x and z only and is the test closestPointOnPolyBoundary
/// starts with), so the start's boundary point is startPos itself.
/// Returns the dtStatus the Detour call would.
std::uint32_t NavStraightPath(const dtNavMesh& nav, const dtNavMeshQuery& query, const float* startPos,
                              const float* endPos, const std::uint32_t* path, int pathSize, float* straightPath,
                              unsigned char* flags, std::uint32_t* refs, int* count, int maxStraightPath,
                              const float* endHint = nullptr, NavPortalCache* portals = nullptr,
                              bool startInside = false);

/// closestPointOnPolyBoundary(ref, pos, closest) as Detour answers it (the point itself
/// when it lies inside the polygon, else the nearest point of its nearest edge); the inside
/// test comes first. Returns the dtStatus.
std::uint32_t NavClosestPointOnPolyBoundary(const dtNavMesh& nav, std::uint32_t ref, const float* pos,
                                            float* closest);

/// dtPathCorridor::findCorners(verts, flags, polys, maxCorners, &query, filter) through
/// NavStraightPath: the next corners of the corridor, those closer than 1 cm to its position
/// dropped. `endHint` as for NavStraightPath (for the corridor's last polygon and target),
/// `portals` too, and `startInside` for the corridor's position in its first polygon (as
/// NavMovePosition reports it).
int NavFindCorners(const dtNavMesh& nav, const dtNavMeshQuery& query, const dtPathCorridor& corridor,
                   float* cornerVerts, unsigned char* cornerFlags, std::uint32_t* cornerPolys, int maxCorners,
                   const float* endHint = nullptr, NavPortalCache* portals = nullptr, bool startInside = false);

}  // namespace cy
