#include "platform/navigation/NavQueryMemo.h"

#include <algorithm>

#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>

namespace cy {

NavQueryMemo::NavQueryMemo(int maxPathPolys, int meshPolys)
    : path_(static_cast<std::size_t>(std::max(1, maxPathPolys))), meshPolys_(meshPolys) {}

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
    dtPolyRef found = 0;
    float at[3] = {0.0f, 0.0f, 0.0f};
    query.findNearestPoly(point, halfExtents, &filter, &found, at);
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
        int n = 0;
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
