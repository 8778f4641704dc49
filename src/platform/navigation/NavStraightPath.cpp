/*
 * Turns a polygon path into corner points with a funnel: two sides are narrowed portal by portal,
 * and a corner comes out when one side crosses the other. NavFindCorners feeds a corridor into
 * NavStraightPath and trims what comes back. NavStraightPath settles both end points first, takes
 * portals from the mesh or the caller's cache, and writes through Append, whose status tells it
 * whether to go on. A mesh with off-mesh connections is handed whole to Detour before any of this
 * starts.
 */
#include "platform/navigation/NavStraightPath.h"

#include <cstring>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <DetourStatus.h>

namespace cy {

namespace {

// The crossing test of dtDistancePtPolyEdgesSqr alone, with its very expression.
bool Inside(const float* pt, const float* verts, int nverts) {
    bool c = false;
    for (int i = 0, j = nverts - 1; i < nverts; j = i++) {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // Each edge that spans the point's z and crosses it at a larger x flips the result. In the
        // square 0..4, the point (1, 1) has such a crossing only at x = 4, so one flip means
        // inside; (5, 1) has none. An edge passes the first test only when its two z values
        // differ, so the division never meets a zero.
        if (((vi[2] > pt[2]) != (vj[2] > pt[2])) && (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            c = !c;
    }
    return c;
}

bool HasOffMeshConnections(const dtNavMesh& nav) {
    // An unused tile slot has no header, hence the header test before the count. The scan can
    // visit every slot, which is why NavStraightPath keeps the answer in the portal cache.
    for (int i = 0; i < nav.getMaxTiles(); ++i)
        if (const dtMeshTile* t = nav.getTile(i); t && t->header && t->header->offMeshConCount > 0) return true;
    return false;
}

// dtNavMesh::getTileAndPolyByRef with its checks, inlined: the pull looks up two polygons
// per portal, and the library call costs more than the portal itself.
class Polys {
public:
    explicit Polys(const dtNavMesh& nav) : nav_(nav), maxTiles_(static_cast<unsigned>(nav.getMaxTiles())) {}

    bool Get(dtPolyRef ref, const dtMeshTile*& tile, const dtPoly*& poly) const {
        if (!ref) return false;
        unsigned int salt = 0, it = 0, ip = 0;
        nav_.decodePolyId(ref, salt, it, ip);
        // The index has to be in range before the tile is read. The salt then rejects a reference
        // to a tile that was since removed or replaced in the same slot. On failure tile and poly
        // stay as the caller set them.
        if (it >= maxTiles_) return false;
        const dtMeshTile* t = nav_.getTile(static_cast<int>(it));
        if (t->salt != salt || !t->header) return false;
        if (ip >= static_cast<unsigned>(t->header->polyCount)) return false;
        tile = t;
        poly = &t->polys[ip];
        return true;
    }

private:
    const dtNavMesh& nav_;
    unsigned int maxTiles_;
};

// Detour's getPortalPoints for two ground polygons.
bool Portal(const Polys& polys, dtPolyRef from, dtPolyRef to, float* left, float* right) {
    const dtMeshTile* fromTile = nullptr;
    const dtPoly* fromPoly = nullptr;
    const dtMeshTile* toTile = nullptr;
    const dtPoly* toPoly = nullptr;
    if (!polys.Get(from, fromTile, fromPoly) || !polys.Get(to, toTile, toPoly)) return false;
    const dtLink* link = nullptr;
    // Links of a polygon form a chain of indices within its own tile, ended by DT_NULL_LINK. The
    // first link leading to the wanted polygon decides the portal.
    for (unsigned int i = fromPoly->firstLink; i != DT_NULL_LINK; i = fromTile->links[i].next)
        if (fromTile->links[i].ref == to) {
            link = &fromTile->links[i];
            break;
        }
    if (!link) return false;
    const int v0 = fromPoly->verts[link->edge];
    // The edge after the last vertex wraps round: edge 4 of a five-sided polygon runs from vertex
    // 4 to vertex 0.
    const int v1 = fromPoly->verts[(link->edge + 1) % static_cast<int>(fromPoly->vertCount)];
    dtVcopy(left, &fromTile->verts[v0 * 3]);
    dtVcopy(right, &fromTile->verts[v1 * 3]);
    // A link on a tile border may cover only part of the edge.
    if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {
        // bmin and bmax are fractions of the edge in 255ths: 51 and 204 give 0.2 and 0.8, so a 10
        // m edge is open from 2 m to 8 m. Both ends are interpolated from the tile's vertices, so
        // writing left first does not disturb right.
        const float s = 1.0f / 255.0f;
        const float tmin = link->bmin * s;
        const float tmax = link->bmax * s;
        dtVlerp(left, &fromTile->verts[v0 * 3], &fromTile->verts[v1 * 3], tmin);
        dtVlerp(right, &fromTile->verts[v0 * 3], &fromTile->verts[v1 * 3], tmax);
    }
    return true;
}

// Portal through the cache, when there is one. Only portals found are remembered: a pair
// that is not a neighbour is asked again (it ends the pull, so it is asked at most once).
bool Portal(const Polys& polys, NavPortalCache* cache, dtPolyRef from, dtPolyRef to, float* left, float* right) {
    if (!cache) return Portal(polys, from, to, left, right);
    // A hit skips the validity checks on both polygons, so the entries must come from this very
    // mesh.
    if (cache->Find(from, to, left, right)) return true;
    if (!Portal(polys, from, to, left, right)) return false;
    cache->Store(from, to, left, right);
    return true;
}

dtStatus Append(const float* pos, unsigned char flags, dtPolyRef ref, float* straightPath,
                unsigned char* straightPathFlags, dtPolyRef* straightPathRefs, int* count, int maxStraightPath) {
    // Needs room for one more point on entry. A merged point leaves the count alone and reports
    // DT_IN_PROGRESS even when it carries the end flag.
    if (*count > 0 && dtVequal(&straightPath[(*count - 1) * 3], pos)) {
        // The same place again: it takes the newer flags and polygon.
        if (straightPathFlags) straightPathFlags[*count - 1] = flags;
        if (straightPathRefs) straightPathRefs[*count - 1] = ref;
        return DT_IN_PROGRESS;
    }
    dtVcopy(&straightPath[*count * 3], pos);
    if (straightPathFlags) straightPathFlags[*count] = flags;
    if (straightPathRefs) straightPathRefs[*count] = ref;
    ++*count;
    // Fullness is tested before the end flag, so an end point that takes the last slot is reported
    // as too small a buffer as well: with room for 2, a plain start and end already do so.
    if (*count >= maxStraightPath) return DT_SUCCESS | DT_BUFFER_TOO_SMALL;
    if (flags == DT_STRAIGHTPATH_END) return DT_SUCCESS;
    return DT_IN_PROGRESS;
}

}  // namespace

std::uint32_t NavClosestPointOnPolyBoundary(const dtNavMesh& nav, std::uint32_t ref, const float* pos,
                                            float* closest) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!Polys(nav).Get(ref, tile, poly)) return DT_FAILURE | DT_INVALID_PARAM;
    if (!pos || !dtVisfinite(pos) || !closest) return DT_FAILURE | DT_INVALID_PARAM;
    float verts[DT_VERTS_PER_POLYGON * 3];
    const int nv = poly->vertCount;
    for (int i = 0; i < nv; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    // The inside test ignores height, so the point comes back with its own y and is not set onto
    // the surface.
    if (Inside(pos, verts, nv)) {
        dtVcopy(closest, pos);
        return DT_SUCCESS;
    }
    float edged[DT_VERTS_PER_POLYGON];
    float edget[DT_VERTS_PER_POLYGON];
    // edged receives squared distances in the plane and edget the position along each edge from 0
    // to 1. On a tie the search below keeps the earlier edge.
    dtDistancePtPolyEdgesSqr(pos, verts, nv, edged, edget);
    float dmin = edged[0];
    int imin = 0;
    for (int i = 1; i < nv; ++i)
        if (edged[i] < dmin) {
            dmin = edged[i];
            imin = i;
        }
    dtVlerp(closest, &verts[imin * 3], &verts[((imin + 1) % nv) * 3], edget[imin]);
    return DT_SUCCESS;
}

std::uint32_t NavStraightPath(const dtNavMesh& nav, const dtNavMeshQuery& query, const float* startPos,
                              const float* endPos, const std::uint32_t* path, int pathSize, float* straightPath,
                              unsigned char* straightPathFlags, std::uint32_t* straightPathRefs, int* count,
                              int maxStraightPath, const float* endHint, NavPortalCache* portals,
                              bool startInside) {
    bool offMesh;
    if (!portals) {
        offMesh = HasOffMeshConnections(nav);
    } else {
        // A negative value means the mesh was not scanned yet; with a cache the scan runs once,
        // without one on every call.
        if (portals->offMeshConnections() < 0) portals->SetOffMeshConnections(HasOffMeshConnections(nav));
        offMesh = portals->offMeshConnections() != 0;
    }
    if (offMesh)
        return query.findStraightPath(startPos, endPos, path, pathSize, straightPath, straightPathFlags,
                                      straightPathRefs, count, maxStraightPath, 0);
    *count = 0;
    // The count is already zero here, so a refused call reports no corners.
    if (!startPos || !dtVisfinite(startPos) || !endPos || !dtVisfinite(endPos) || !path || pathSize <= 0 ||
        !path[0] || maxStraightPath <= 0)
        return DT_FAILURE | DT_INVALID_PARAM;

    float closestStartPos[3];
    if (startInside) {
        // The inside test was passed; only the polygon's validity is left of the checks.
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        if (!Polys(nav).Get(path[0], tile, poly)) return DT_FAILURE | DT_INVALID_PARAM;
        dtVcopy(closestStartPos, startPos);
    } else if (dtStatusFailed(NavClosestPointOnPolyBoundary(nav, path[0], startPos, closestStartPos))) {
        return DT_FAILURE | DT_INVALID_PARAM;
    }
    float closestEndPos[3];
    // The hint is taken as it is, without checking the last polygon, so it must have been worked
    // out for this same polygon and endPos.
    if (endHint) {
        dtVcopy(closestEndPos, endHint);
    } else if (dtStatusFailed(NavClosestPointOnPolyBoundary(nav, path[pathSize - 1], endPos, closestEndPos))) {
        return DT_FAILURE | DT_INVALID_PARAM;
    }

    dtStatus stat = Append(closestStartPos, DT_STRAIGHTPATH_START, path[0], straightPath, straightPathFlags,
                           straightPathRefs, count, maxStraightPath);
    if (stat != DT_IN_PROGRESS) return stat;

    if (pathSize > 1) {
        float portalApex[3], portalLeft[3], portalRight[3];
        // The funnel starts collapsed on the apex. A side equal to the apex accepts the next
        // vertex that passes its first area test, which is how the funnel opens after the start
        // and after each corner.
        dtVcopy(portalApex, closestStartPos);
        dtVcopy(portalLeft, portalApex);
        dtVcopy(portalRight, portalApex);
        // Each index is the step at which that side was last set, and each reference the polygon
        // entered there, or 0 once the side rests on the end point.
        int apexIndex = 0;
        int leftIndex = 0;
        int rightIndex = 0;
        dtPolyRef leftPolyRef = path[0];
        dtPolyRef rightPolyRef = path[0];
        const Polys polys(nav);

        for (int i = 0; i < pathSize; ++i) {
            float left[3], right[3];
            if (i + 1 < pathSize) {
                if (!Portal(polys, portals, path[i], path[i + 1], left, right)) {
                    // The next polygon is not a neighbour (or not valid): end in this one.
                    if (dtStatusFailed(NavClosestPointOnPolyBoundary(nav, path[i], endPos, closestEndPos)))
                        return DT_FAILURE | DT_INVALID_PARAM;
                    // The closest point is worked out anew for the last polygon reached and
                    // appended without the end flag; the partial status tells the caller that the
                    // path stops short.
                    Append(closestEndPos, 0, path[i], straightPath, straightPathFlags, straightPathRefs, count,
                           maxStraightPath);
                    return DT_SUCCESS | DT_PARTIAL_RESULT | (*count >= maxStraightPath ? DT_BUFFER_TOO_SMALL : 0);
                }
                // Starting right at the first portal: it is already crossed.
                if (i == 0) {
                    float t;
                    // The distance is squared, so the limit is 1 mm in the plane: a start 0.5 mm
                    // from the edge skips this portal, one 2 mm away does not.
                    if (dtDistancePtSegSqr2D(portalApex, left, right, t) < dtSqr(0.001f)) continue;
                }
            } else {
                // The last step treats the end point as a portal of no width, which forces out any
                // corner still between the apex and the end.
                dtVcopy(left, closestEndPos);
                dtVcopy(right, closestEndPos);
            }

            // Right vertex.
            if (dtTriArea2D(portalApex, portalRight, right) <= 0.0f) {
                if (dtVequal(portalApex, portalRight) || dtTriArea2D(portalApex, portalLeft, right) > 0.0f) {
                    dtVcopy(portalRight, right);
                    rightPolyRef = (i + 1 < pathSize) ? path[i + 1] : 0;
                    rightIndex = i;
                } else {
                    dtVcopy(portalApex, portalLeft);
                    apexIndex = leftIndex;
                    const unsigned char flags = leftPolyRef ? 0 : DT_STRAIGHTPATH_END;
                    stat = Append(portalApex, flags, leftPolyRef, straightPath, straightPathFlags, straightPathRefs,
                                  count, maxStraightPath);
                    if (stat != DT_IN_PROGRESS) return stat;
                    dtVcopy(portalLeft, portalApex);
                    dtVcopy(portalRight, portalApex);
                    leftIndex = apexIndex;
                    rightIndex = apexIndex;
                    // The loop's increment resumes just after the step that set the corner. If the
                    // left side dates from step 3 and the crossing shows at step 7, steps 4 to 7
                    // are walked again from the new apex.
                    i = apexIndex;
                    continue;
                }
            }

            // Left vertex.
            if (dtTriArea2D(portalApex, portalLeft, left) >= 0.0f) {
                if (dtVequal(portalApex, portalLeft) || dtTriArea2D(portalApex, portalRight, left) < 0.0f) {
                    dtVcopy(portalLeft, left);
                    leftPolyRef = (i + 1 < pathSize) ? path[i + 1] : 0;
                    leftIndex = i;
                } else {
                    dtVcopy(portalApex, portalRight);
                    apexIndex = rightIndex;
                    const unsigned char flags = rightPolyRef ? 0 : DT_STRAIGHTPATH_END;
                    stat = Append(portalApex, flags, rightPolyRef, straightPath, straightPathFlags, straightPathRefs,
                                  count, maxStraightPath);
                    if (stat != DT_IN_PROGRESS) return stat;
                    dtVcopy(portalLeft, portalApex);
                    dtVcopy(portalRight, portalApex);
                    leftIndex = apexIndex;
                    rightIndex = apexIndex;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }

    // If the last corner is already at the end point, Append merges them and that corner takes the
    // end flag and polygon 0.
    Append(closestEndPos, DT_STRAIGHTPATH_END, 0, straightPath, straightPathFlags, straightPathRefs, count,
           maxStraightPath);
    return DT_SUCCESS | (*count >= maxStraightPath ? DT_BUFFER_TOO_SMALL : 0);
}

int NavFindCorners(const dtNavMesh& nav, const dtNavMeshQuery& query, const dtPathCorridor& corridor,
                   float* cornerVerts, unsigned char* cornerFlags, std::uint32_t* cornerPolys, int maxCorners,
                   const float* endHint, NavPortalCache* portals, bool startInside) {
    constexpr float kMinTargetDist = 0.01f;
    const float* pos = corridor.getPos();
    int n = 0;
    // The status is dropped: n starts at 0 and alone tells how many corners there are.
    NavStraightPath(nav, query, pos, corridor.getTarget(), corridor.getPath(), corridor.getPathCount(), cornerVerts,
                    cornerFlags, cornerPolys, &n, maxCorners, endHint, portals, startInside);
    // Corners the corridor already stands on are behind it.
    while (n) {
        if ((cornerFlags[0] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) ||
            dtVdist2DSqr(&cornerVerts[0], pos) > dtSqr(kMinTargetDist))
            break;
        // The count drops first, so n is the number of corners left to shift. All three arrays
        // move together, and the ranges overlap, hence memmove. Corners 0, 0.005 and 4 m away
        // leave just the last one.
        --n;
        if (n) {
            std::memmove(cornerFlags, cornerFlags + 1, sizeof(unsigned char) * static_cast<size_t>(n));
            std::memmove(cornerPolys, cornerPolys + 1, sizeof(std::uint32_t) * static_cast<size_t>(n));
            std::memmove(cornerVerts, cornerVerts + 3, sizeof(float) * 3 * static_cast<size_t>(n));
        }
    }
    // Nothing after an off-mesh connection counts until it is crossed.
    for (int i = 0; i < n; ++i)
        if (cornerFlags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) {
            // The connection's own corner is kept: found at index 1 of 4, it leaves 2.
            n = i + 1;
            break;
        }
    return n;
}

}  // namespace cy
