#pragma once
// String pulling of a polygon path into its corners: the same answer, bit for bit, as
// dtNavMeshQuery::findStraightPath without crossing options, for a fraction of the cost.
//
// Agents pull their corridor every physics step and drivers their whole path every planning
// step, so this runs hundreds of thousands of times a match. Detour measures both ends
// against every edge of their polygons even when they lie inside, and looks up the two
// polygons of every portal through out-of-line calls; here the inside test comes first (edges
// are measured only when it fails), the look-ups are inlined with the same checks, and an
// agent hands in its end point, which stays put while its target does. Every float operation
// that makes the answer is Detour's own, in Detour's order, so the corners are identical.
//
// Paths through off-mesh connections (our builder makes none) go to Detour itself.

#include <cstdint>

class dtNavMesh;
class dtNavMeshQuery;
class dtPathCorridor;

namespace cy {

/// findStraightPath(startPos, endPos, path, pathSize, straightPath, flags, refs, count,
/// maxStraightPath, 0) of `query` over `nav`, its mesh. Positions are 3 floats (m); `flags`
/// and `refs` may be null. `endHint`, when given, is closestPointOnPolyBoundary(last polygon,
/// endPos) worked out by the caller (it does not change while an agent keeps its target).
/// Returns the dtStatus the Detour call would.
std::uint32_t NavStraightPath(const dtNavMesh& nav, const dtNavMeshQuery& query, const float* startPos,
                              const float* endPos, const std::uint32_t* path, int pathSize, float* straightPath,
                              unsigned char* flags, std::uint32_t* refs, int* count, int maxStraightPath,
                              const float* endHint = nullptr);

/// closestPointOnPolyBoundary(ref, pos, closest) as Detour answers it (the point itself
/// when it lies inside the polygon, else the nearest point of its nearest edge); the inside
/// test comes first. Returns the dtStatus.
std::uint32_t NavClosestPointOnPolyBoundary(const dtNavMesh& nav, std::uint32_t ref, const float* pos,
                                            float* closest);

/// dtPathCorridor::findCorners(verts, flags, polys, maxCorners, &query, filter) through
/// NavStraightPath: the next corners of the corridor, those closer than 1 cm to its position
/// dropped. `endHint` as for NavStraightPath (for the corridor's last polygon and target).
int NavFindCorners(const dtNavMesh& nav, const dtNavMeshQuery& query, const dtPathCorridor& corridor,
                   float* cornerVerts, unsigned char* cornerFlags, std::uint32_t* cornerPolys, int maxCorners,
                   const float* endHint = nullptr);

}  // namespace cy
