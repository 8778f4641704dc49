#include "platform/navigation/NavQueryMemo.h"

#include <algorithm>
#include <cfloat>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>

namespace cy {

namespace {
// Polygons one search box may hold before the search goes to Detour itself.
constexpr int kMaxCandidates = 64;
// A measured point may stray this far outside its polygon's box by rounding (it is a
// thousand times the rounding of an arena's coordinates), m.
constexpr float kBoxSlack = 1e-3f;

// How far `v` lies outside [lo, hi], less the slack; 0 inside.
float Outside(float v, float lo, float hi) { return std::max(0.0f, std::max(lo - v, v - hi) - kBoxSlack); }
}  // namespace

NavQueryMemo::NavQueryMemo(int maxPathPolys, int meshPolys)
    : path_(static_cast<std::size_t>(std::max(1, maxPathPolys))), search_(meshPolys), meshPolys_(meshPolys) {
    boxes_.reserve(static_cast<std::size_t>(std::max(0, meshPolys)));  // filled on first use, without allocating
}

bool NavQueryMemo::Boxes(const dtNavMeshQuery& query) {
    const dtNavMesh* nav = query.getAttachedNavMesh();
    if (!nav) return false;
    if (boxesFor_ == nav) return boxesUsable_;
    boxesFor_ = nav;
    boxesUsable_ = false;
    boxes_.clear();
    const dtMeshTile* tile = nav->getMaxTiles() == 1 ? nav->getTile(0) : nullptr;
    if (!tile || !tile->header) return false;
    boxes_.resize(static_cast<std::size_t>(tile->header->polyCount));
    for (int i = 0; i < tile->header->polyCount; ++i) {
        const dtPoly& poly = tile->polys[i];
        PolyBox& b = boxes_[static_cast<std::size_t>(i)];
        dtVcopy(b.min, &tile->verts[poly.verts[0] * 3]);
        dtVcopy(b.max, b.min);
        for (int k = 1; k < poly.vertCount; ++k) {
            dtVmin(b.min, &tile->verts[poly.verts[k] * 3]);
            dtVmax(b.max, &tile->verts[poly.verts[k] * 3]);
        }
        if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;  // no detail mesh
        const dtPolyDetail& pd = tile->detailMeshes[i];
        for (int k = 0; k < pd.vertCount; ++k) {
            dtVmin(b.min, &tile->detailVerts[(pd.vertBase + k) * 3]);
            dtVmax(b.max, &tile->detailVerts[(pd.vertBase + k) * 3]);
        }
    }
    boxesUsable_ = true;
    return true;
}

void NavQueryMemo::Search(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* point,
                          const float* halfExtents, std::uint32_t& ref, float* nearest) {
    dtPolyRef found = 0;
    if (!Boxes(query)) {
        query.findNearestPoly(point, halfExtents, &filter, &found, nearest);
        ref = found;
        return;
    }
    // The polygons in the box, in the order Detour's own search meets them.
    dtPolyRef refs[kMaxCandidates];
    int n = 0;
    const dtStatus st = query.queryPolygons(point, halfExtents, &filter, refs, &n, kMaxCandidates);
    if (dtStatusFailed(st)) {
        ref = 0;  // as the search itself: bad arguments find nothing
        return;
    }
    if ((st & DT_BUFFER_TOO_SMALL) || n >= kMaxCandidates) {
        query.findNearestPoly(point, halfExtents, &filter, &found, nearest);
        ref = found;
        return;
    }
    const dtNavMesh& nav = *query.getAttachedNavMesh();
    const float climb = nav.getTile(0)->header->walkableClimb;

    // A floor under each polygon's distance as Detour scores it: straight-line distance
    // squared, or, for a point over the polygon, the height gap beyond the climb, squared.
    // Only a point within its box (slack included) can be over the polygon.
    float floor[kMaxCandidates];
    int order[kMaxCandidates];
    for (int i = 0; i < n; ++i) {
        const PolyBox& b = boxes_[nav.decodePolyIdPoly(refs[i])];
        const float dx = Outside(point[0], b.min[0], b.max[0]);
        const float dy = Outside(point[1], b.min[1], b.max[1]);
        const float dz = Outside(point[2], b.min[2], b.max[2]);
        float f;
        if (dx == 0.0f && dz == 0.0f) {
            f = std::max(0.0f, dy - climb);
            f *= f;
        } else {
            f = dx * dx + dy * dy + dz * dz;
        }
        // Nearest floor first; equal floors keep Detour's order.
        int k = i;
        while (k > 0 && floor[order[k - 1]] > f) {
            order[k] = order[k - 1];
            --k;
        }
        order[k] = i;
        floor[i] = f;
    }

    // Detour keeps the first polygon of least distance it meets; measured out of its order,
    // a tie goes to the polygon it would have met first.
    float best = FLT_MAX;
    int bestIndex = -1;
    float bestPoint[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < n; ++k) {
        const int i = order[k];
        if (floor[i] > best) break;  // this one and every later one measure further than the best
        // At best a tie, and a tie goes to the polygon met first: a later one cannot win.
        if (bestIndex >= 0 && floor[i] == best && i > bestIndex) continue;
        float closest[3];
        bool over = false;
        query.closestPointOnPoly(refs[i], point, closest, &over);
        float diff[3];
        dtVsub(diff, point, closest);
        float d;
        if (over) {
            d = dtAbs(diff[1]) - climb;
            d = d > 0 ? d * d : 0;
        } else {
            d = dtVlenSqr(diff);
        }
        if (d < best || (bestIndex >= 0 && d == best && i < bestIndex)) {
            best = d;
            bestIndex = i;
            dtVcopy(bestPoint, closest);
        }
    }
    if (bestIndex < 0) {
        ref = 0;
        return;
    }
    ref = refs[bestIndex];
    dtVcopy(nearest, bestPoint);
}

std::uint32_t NavQueryMemo::Slot(const float* point, const float* halfExtents) {
    std::uint32_t w[6];
    std::memcpy(w, point, 12);
    std::memcpy(w + 3, halfExtents, 12);
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t v : w) h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h) & (kNearestSlots - 1);
}

void NavQueryMemo::FindNearestPoly(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* point,
                                   const float* halfExtents, std::uint32_t& ref, float* nearest) {
    Nearest& e = nearest_[Slot(point, halfExtents)];
    if (e.used && std::memcmp(e.key, point, 12) == 0 && std::memcmp(e.key + 3, halfExtents, 12) == 0) {
        ++nearestHits_;
        ref = e.ref;
        if (e.ref) std::memcpy(nearest, e.nearest, 12);
        return;
    }
    ++nearestRuns_;
    std::uint32_t found = 0;
    float at[3] = {0.0f, 0.0f, 0.0f};
    Search(query, filter, point, halfExtents, found, at);
    ref = found;
    if (found) std::memcpy(nearest, at, 12);
    e.used = true;
    std::memcpy(e.key, point, 12);
    std::memcpy(e.key + 3, halfExtents, 12);
    e.ref = found;
    std::memcpy(e.nearest, at, 12);
}

std::uint32_t NavQueryMemo::FindPath(const dtNavMeshQuery& query, int searchNodes, std::uint32_t startRef,
                                     std::uint32_t endRef, const float* startPos, const float* endPos,
                                     const dtQueryFilter& filter, std::uint32_t* path, int* pathCount, int maxPath) {
    const bool wholeMesh = searchNodes >= meshPolys_;
    if (maxPath <= 0 || maxPath > static_cast<int>(path_.size()))
        return query.findPath(startRef, endRef, startPos, endPos, &filter, path, pathCount, maxPath);

    const bool same = pathUsed_ && pathStart_ == startRef && pathEnd_ == endRef &&
                      std::memcmp(pathStartPos_, startPos, 12) == 0 && std::memcmp(pathEndPos_, endPos, 12) == 0 &&
                      ((pathWholeMesh_ && wholeMesh) || pathNodes_ == searchNodes);
    if (same) {
        ++pathHits_;
    } else {
        ++pathRuns_;
        // Searched into our own buffer, as long as the longest caller's, so the answer can
        // serve a caller with a shorter buffer too.
        // A pool that holds the whole mesh never runs out of nodes, and then our own search
        // gives Detour's answer.
        int n = 0;
        const dtNavMesh* nav = query.getAttachedNavMesh();
        if (wholeMesh && nav && search_.Usable(*nav) && searchNodes >= search_.polyCount())
            pathStatus_ = search_.FindPath(*nav, startRef, endRef, startPos, endPos, filter, path_.data(), &n,
                                           static_cast<int>(path_.size()));
        else
            pathStatus_ = query.findPath(startRef, endRef, startPos, endPos, &filter, path_.data(), &n,
                                         static_cast<int>(path_.size()));
        pathCount_ = dtStatusFailed(pathStatus_) ? 0 : n;
        pathUsed_ = true;
        pathStart_ = startRef;
        pathEnd_ = endRef;
        std::memcpy(pathStartPos_, startPos, 12);
        std::memcpy(pathEndPos_, endPos, 12);
        pathWholeMesh_ = wholeMesh;
        pathNodes_ = searchNodes;
    }
    // A shorter buffer takes the start of the path, flagged as cut short, as the search
    // itself would write it.
    const int n = std::min(pathCount_, maxPath);
    std::copy_n(path_.data(), n, path);
    *pathCount = n;
    return pathCount_ > maxPath ? (pathStatus_ | DT_BUFFER_TOO_SMALL) : pathStatus_;
}

}  // namespace cy
