#include "platform/navigation/NavSurfaceMove.h"

#include <cstring>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <DetourStatus.h>

namespace cy {

namespace {

// dtNavMesh::isValidPolyRef and the look-up after it, inlined.
bool Lookup(const dtNavMesh& nav, dtPolyRef ref, const dtMeshTile*& tile, const dtPoly*& poly) {
    if (!ref) return false;
    unsigned int salt = 0, it = 0, ip = 0;
    nav.decodePolyId(ref, salt, it, ip);
    if (it >= static_cast<unsigned int>(nav.getMaxTiles())) return false;
    const dtMeshTile* t = nav.getTile(static_cast<int>(it));
    if (t->salt != salt || !t->header || ip >= static_cast<unsigned int>(t->header->polyCount)) return false;
    tile = t;
    poly = &t->polys[ip];
    return true;
}

int PolyVerts(const dtMeshTile& tile, const dtPoly& poly, float* verts) {
    const int nv = poly.vertCount;
    for (int i = 0; i < nv; ++i) dtVcopy(&verts[i * 3], &tile.verts[poly.verts[i] * 3]);
    return nv;
}

// The height part of Detour's getPolyHeight, for a point already known to lie inside the
// polygon: the first detail triangle under the point gives it. False when none does (a
// point on an edge of a degenerate triangle), for Detour's own edge search.
bool HeightInside(const dtMeshTile& tile, const dtPoly& poly, const float* pos, float* height) {
    const dtPolyDetail& pd = tile.detailMeshes[&poly - tile.polys];
    for (int j = 0; j < pd.triCount; ++j) {
        const unsigned char* t = &tile.detailTris[(pd.triBase + j) * 4];
        const float* v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = t[k] < poly.vertCount ? &tile.verts[poly.verts[t[k]] * 3]
                                         : &tile.detailVerts[(pd.vertBase + (t[k] - poly.vertCount)) * 3];
        float h;
        if (dtClosestHeightPointTriangle(pos, v[0], v[1], v[2], h)) {
            if (height) *height = h;
            return true;
        }
    }
    return false;
}

}  // namespace

std::uint32_t NavPolyHeight(const dtNavMesh& nav, const dtNavMeshQuery& query, std::uint32_t ref, const float* pos,
                            float* height) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!Lookup(nav, ref, tile, poly) || !pos || !dtVisfinite2D(pos) ||
        poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
        return query.getPolyHeight(ref, pos, height);
    float verts[DT_VERTS_PER_POLYGON * 3];
    const int nv = PolyVerts(*tile, *poly, verts);
    if (!dtPointInPolygon(pos, verts, nv)) return DT_FAILURE | DT_INVALID_PARAM;
    if (HeightInside(*tile, *poly, pos, height)) return DT_SUCCESS;
    return query.getPolyHeight(ref, pos, height);  // Detour's edge search
}

bool NavMovePosition(const dtNavMesh& nav, dtNavMeshQuery& query, const dtQueryFilter& filter,
                     dtPathCorridor& corridor, const float* npos, std::uint32_t* scratch, int maxPath,
                     bool* insideFirst) {
    if (insideFirst) *insideFirst = false;
    const dtPolyRef first = corridor.getFirstPoly();
    const float* pos = corridor.getPos();
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    float verts[DT_VERTS_PER_POLYGON * 3];
    // The surface walk stops in its first polygon when the new position lies inside it:
    // it visits only that polygon and ends exactly at the new position.
    if (!Lookup(nav, first, tile, poly) || poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION || !npos ||
        !dtVisfinite(pos) || !dtVisfinite(npos))
        return corridor.movePosition(npos, &query, &filter);
    const int nv = PolyVerts(*tile, *poly, verts);
    if (!dtPointInPolygon(npos, verts, nv)) return corridor.movePosition(npos, &query, &filter);
    // Merging a walk of that one polygon into the corridor keeps the corridor as it is,
    // unless the polygon comes round again further along (then the loop is cut out).
    // (A full corridor is left to Detour too: setting it back would be refused.)
    const dtPolyRef* path = corridor.getPath();
    const int npath = corridor.getPathCount();
    if (npath >= maxPath) return corridor.movePosition(npos, &query, &filter);
    for (int i = 1; i < npath; ++i)
        if (path[i] == first) return corridor.movePosition(npos, &query, &filter);

    float result[3];
    dtVcopy(result, npos);
    // Detour's height of the first polygon under it; the inside test above is the one the
    // height function starts with (it reads only x and z, which the height leaves alone).
    float h = pos[1];
    if (!HeightInside(*tile, *poly, result, &h)) query.getPolyHeight(first, result, &h);
    result[1] = h;
    // Only the position changes: the corridor is set back to its own path and target.
    float target[3];
    dtVcopy(target, corridor.getTarget());
    std::memcpy(scratch, path, sizeof(dtPolyRef) * static_cast<std::size_t>(npath));
    corridor.reset(first, result);
    corridor.setCorridor(target, scratch, npath);
    // The corridor now stands at npos's x and z, which the test above found inside `first`.
    if (insideFirst) *insideFirst = true;
    return true;
}

}  // namespace cy
