/*
 * Turns a triangle soup and its volumes into a single Detour tile wrapped in a NavMesh. CheckInput
 * screens arrays and settings, then Build converts metres to cells, voxelises, filters, marks
 * volumes, erodes, splits the ground into regions, traces contours and makes polygons with height
 * detail. Each stage reads the result of earlier ones, so their order is fixed. A failed check
 * leaves through Fail, which logs the reason and returns null, while RcPtr frees the intermediate
 * Recast objects.
 */
#include "platform/navigation/NavMeshBuilder.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <spdlog/spdlog.h>

namespace cy {

namespace {

// Sends Recast's own error and warning texts to our log.
class RecastLog : public rcContext {
public:
    RecastLog() : rcContext(true) { enableTimer(false); }

protected:
    // Progress messages are dropped; only errors and warnings are passed on.
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR)
            spdlog::error("NavMesh :: Recast: {}", std::string_view(msg, static_cast<size_t>(len)));
        else if (category == RC_LOG_WARNING)
            spdlog::warn("NavMesh :: Recast: {}", std::string_view(msg, static_cast<size_t>(len)));
    }
};

// Owns one Recast object and releases it with the matching free function given as template
// argument, so every early return in Build cleans up. It may hold null after a failed allocation,
// so test it before dereferencing. Copying is deleted because two owners would free the same
// object twice.
template <class T, void (*Free)(T*)>
struct RcPtr {
    T* p = nullptr;
    explicit RcPtr(T* ptr) : p(ptr) {}
    ~RcPtr() { Free(p); }
    RcPtr(const RcPtr&) = delete;
    RcPtr& operator=(const RcPtr&) = delete;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    explicit operator bool() const { return p != nullptr; }
};

std::shared_ptr<NavMesh> Fail(const std::string& why) {
    spdlog::error("NavMesh :: build failed: {}", why);
    return nullptr;
}

bool Finite(float v) { return std::isfinite(v); }

// Checks what Recast would otherwise read out of bounds or turn into garbage.
std::string CheckInput(const NavGeometry& g, const NavMeshBuildSettings& s) {
    // The size tests come first because vertexCount and triangleCount round down and would hide a
    // partial last element.
    if (g.vertices.size() % 3 != 0) return "vertex array is not a multiple of three floats";
    if (g.indices.size() % 3 != 0) return "index array is not a multiple of three";
    if (g.triangleCount() == 0) return "no triangles";
    for (float v : g.vertices)
        if (!Finite(v)) return "non-finite vertex coordinate";
    const int nv = g.vertexCount();
    // With no vertices nv is 0, so the first index already fails here.
    for (int i : g.indices)
        if (i < 0 || i >= nv) return "triangle index " + std::to_string(i) + " out of range";
    for (const NavVolume& vol : g.volumes) {
        if (vol.footprint.size() < 3) return "volume with fewer than three footprint points";
        // Finiteness is tested separately because a comparison with NaN is false and would let a
        // NaN height through.
        if (!Finite(vol.minY) || !Finite(vol.maxY) || vol.maxY < vol.minY) return "volume with bad height range";
        // Detour keeps the area id in six bits, so 63 is the largest that fits.
        if (vol.area > kNavAreaWalkable) return "volume area id above 63";
        for (const glm::vec3& p : vol.footprint)
            if (!Finite(p.x) || !Finite(p.z)) return "non-finite volume footprint";
    }
    // The test below is written as !(v > 0) so that NaN is rejected as well as zero and negatives.
    const float positives[] = {s.cellSize, s.cellHeight, s.agentHeight};
    for (float v : positives)
        if (!(v > 0.0f) || !Finite(v)) return "cell size, cell height and agent height must be positive";
    const float nonNegatives[] = {s.agentRadius,    s.agentMaxClimb,        s.regionMinSize,
                                  s.regionMergeSize, s.edgeMaxLength,       s.edgeMaxError,
                                  s.detailSampleDistance, s.detailSampleMaxError};
    for (float v : nonNegatives)
        if (!(v >= 0.0f) || !Finite(v)) return "negative or non-finite build setting";
    if (!(s.agentMaxSlope >= 0.0f && s.agentMaxSlope < 90.0f)) return "max slope must be in [0, 90) degrees";
    if (s.vertsPerPoly < 3 || s.vertsPerPoly > DT_VERTS_PER_POLYGON) return "verts per poly must be 3..6";
    return {};
}

}  // namespace

std::shared_ptr<NavMesh> NavMeshBuilder::Build(const NavGeometry& geometry,
                                               const NavMeshBuildSettings& s) {
    // An empty string means the input passed.
    if (std::string why = CheckInput(geometry, s); !why.empty()) return Fail(why);

    RecastLog ctx;
    const float* verts = geometry.vertices.data();
    const int nverts = geometry.vertexCount();
    const int* tris = geometry.indices.data();
    const int ntris = geometry.triangleCount();

    rcConfig cfg;
    // Fields not set below, such as the tile and border sizes, stay zero, which suits a single
    // untiled mesh.
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Rounding goes to the cautious side: clearance and radius up, climb down. With the defaults,
    // 2.0 m of height is 10 cells, a 0.5 m climb is 2 cells (0.4 m), and a 1.2 m radius is 4
    // cells.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / cfg.cs);
    cfg.maxSimplificationError = s.edgeMaxError;
    // The settings give the side of a square, while Recast wants an area in cells: 8 becomes 64,
    // and 20 below becomes 400.
    cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
    cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
    cfg.maxVertsPerPoly = s.vertsPerPoly;
    // A step under 0.9 cells turns height sampling off; the default of 6 cells becomes 1.8 m.
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0.0f : cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;

    rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
    // Room above the highest surface so its spans have clearance.
    cfg.bmax[1] += s.agentHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // The size is rounded to whole cells, so geometry narrower than half a cell ends up with 0.
    if (cfg.width <= 0 || cfg.height <= 0) return Fail("geometry has no horizontal extent");
    // Widened before multiplying, since the product of two large int sizes could overflow and slip
    // under the limit.
    if (static_cast<long long>(cfg.width) * cfg.height > kMaxGridCells)
        return Fail("grid of " + std::to_string(cfg.width) + " x " + std::to_string(cfg.height) +
                    " cells is too large for one tile; raise the cell size");
    if ((cfg.bmax[1] - cfg.bmin[1]) / cfg.ch > 65000.0f) return Fail("geometry too tall for the cell height");

    // Voxelise: every triangle blocks; the gentle upward ones are walkable.
    RcPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return Fail("could not allocate the heightfield");
    // Zero is Recast's null area. Marking changes only triangles within the slope limit, so steep
    // and downward faces keep 0 and still get rasterised as obstacles.
    std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris, ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nverts, tris, areas.data(), ntris, *solid, cfg.walkableClimb))
        return Fail("could not rasterise the triangles");

    // This filter must run first: it makes low steps within the climb height walkable again, which
    // would undo the work of the next two. Those then remove ledges with too deep a drop and spans
    // without enough headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return Fail("could not build the compact heightfield");
    // Volumes are marked before erosion so the mesh keeps the agent radius from a carved
    // hole as it does from a wall.
    std::vector<float> footprint;
    // Where volumes overlap, the later one in the list wins, except that ground already carved to
    // 0 stays carved, because Recast skips unwalkable spans when marking.
    for (const NavVolume& vol : geometry.volumes) {
        footprint.clear();
        for (const glm::vec3& p : vol.footprint) footprint.insert(footprint.end(), {p.x, p.y, p.z});
        // The count is in points, not floats: a four-point footprint passes 4 with 12 floats.
        rcMarkConvexPolyArea(&ctx, footprint.data(), static_cast<int>(vol.footprint.size()), vol.minY,
                             vol.maxY, vol.area, *chf);
    }

    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return Fail("could not erode the walkable area");

    // The region split below grows its regions from this distance field, so it has to be built
    // after the last change to the areas.
    if (!rcBuildDistanceField(&ctx, *chf)) return Fail("could not build the distance field");
    if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return Fail("could not build regions");

    RcPtr<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return Fail("could not build contours");
    // Building contours can succeed with an empty result, for instance when erosion consumed all
    // the ground, so this needs its own test.
    if (cset->nconts == 0) return Fail("no walkable area left (check triangle winding and slope)");

    RcPtr<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
        return Fail("could not build polygons");
    RcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    // Takes the compact heightfield as well as the polygons, because the heights are sampled from
    // it.
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return Fail("could not build the detail mesh");
    if (pmesh->npolys == 0) return Fail("no walkable polygons");
    // Detour's vertex indices are 16 bits wide; testing here gives a clearer message than the
    // failed packing would.
    if (pmesh->nverts >= 0xffff) return Fail("too many vertices for one tile; raise the cell size");

    // Recast leaves the flags at zero, and a Detour query filter passes only polygons that share a
    // flag with it, so without this step no path could be found.
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] != RC_NULL_AREA ? kNavPolyFlagWalk : 0;

    dtNavMeshCreateParams params;
    // Zeroed so that the fields left out, such as off-mesh connections and the tile position, mean
    // none and 0.
    std::memset(&params, 0, sizeof(params));
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // The agent sizes go in as metres, unlike the vertices, which are in cells and are scaled by
    // cs and ch from bmin.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;

    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return Fail("Detour could not pack the mesh");

    std::string error;
    // Ownership of data passes on here and covers failure too, so freeing it afterwards would be a
    // double free.
    auto mesh = NavMesh::FromTileData(data, size, s, false, &error);
    if (!mesh) return Fail(error);
    spdlog::info("NavMesh :: built {} polygons over {} x {} cells", pmesh->npolys, cfg.width, cfg.height);
    return mesh;
}

}  // namespace cy
