#include "platform/navigation/NavQuery.h"

#include <algorithm>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <spdlog/spdlog.h>

#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavQueryMemo.h"
#include "platform/navigation/NavStraightPath.h"

namespace cy {

static_assert(sizeof(dtPolyRef) == sizeof(std::uint32_t), "Detour built with 64-bit poly refs");

namespace {
// A path search visits few nodes on an arena; this many covers a 120 m arena many times over.
constexpr int kMaxSearchNodes = 4096;
}  // namespace

int NavQuery::SearchNodesFor(const NavMesh& mesh, int most) {
    // A search of a single-tile mesh holds at most one node per polygon. The floor keeps
    // the node pool's hash table a sensible size on tiny meshes.
    return std::min(most, std::max(256, mesh.polyCount()));
}

NavQuery::NavQuery(const NavMesh& mesh, NavQueryMemo* memo)
    : mesh_(mesh),
      memo_(memo),
      searchNodes_(SearchNodesFor(mesh, kMaxSearchNodes)),
      filter_(std::make_unique<dtQueryFilter>()),
      portals_(std::make_unique<NavPortalCache>()),
      polys_(kMaxPathPolys),
      straight_(kMaxCorners * 3) {
    // Every area type and every polygon flag is accepted, all at cost 1.
    filter_->setIncludeFlags(0xffff);
    filter_->setExcludeFlags(0);
    query_ = dtAllocNavMeshQuery();
    if (!query_ || dtStatusFailed(query_->init(mesh.detour(), searchNodes_))) {
        spdlog::error("NavQuery :: could not initialise the Detour query");
        dtFreeNavMeshQuery(query_);
        query_ = nullptr;
    }
}

NavQuery::~NavQuery() { dtFreeNavMeshQuery(query_); }

void NavQuery::Nearest(const float* point, std::uint32_t& ref, float* nearest) {
    const glm::vec3 ext = mesh_.searchExtents();
    if (memo_) {
        memo_->FindNearestPoly(*query_, *filter_, point, &ext.x, ref, nearest);
        return;
    }
    dtPolyRef r = 0;
    query_->findNearestPoly(point, &ext.x, filter_.get(), &r, nearest);
    ref = r;
}

bool NavQuery::FindPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& corners,
                        NavPathStatus* status) {
    corners.clear();
    if (status) *status = NavPathStatus::Failed;
    if (!query_) return false;

    dtPolyRef startRef = 0, endRef = 0;
    float startPt[3], endPt[3];
    Nearest(&from.x, startRef, startPt);
    if (!startRef) return false;
    Nearest(&to.x, endRef, endPt);
    if (!endRef) return false;

    int npolys = 0;
    const dtStatus st =
        memo_ ? memo_->FindPath(*query_, searchNodes_, startRef, endRef, startPt, endPt, *filter_, polys_.data(),
                                &npolys, kMaxPathPolys)
              : query_->findPath(startRef, endRef, startPt, endPt, filter_.get(), polys_.data(), &npolys,
                                 kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;

    const bool partial = polys_[npolys - 1] != endRef;
    if (partial) {
        // The end must lie in the last polygon reached, or string pulling walks off it.
        float clamped[3];
        if (dtStatusSucceed(query_->closestPointOnPoly(polys_[npolys - 1], endPt, clamped, nullptr))) {
            endPt[0] = clamped[0];
            endPt[1] = clamped[1];
            endPt[2] = clamped[2];
        }
    }

    int ncorners = 0;
    const dtStatus sst = NavStraightPath(*mesh_.detour(), *query_, startPt, endPt, polys_.data(), npolys,
                                         straight_.data(), nullptr, nullptr, &ncorners, kMaxCorners, nullptr,
                                         portals_.get());
    if (dtStatusFailed(sst) || ncorners == 0) return false;

    for (int i = 0; i < ncorners; ++i)
        corners.emplace_back(straight_[i * 3], straight_[i * 3 + 1], straight_[i * 3 + 2]);
    if (status) *status = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
    return true;
}

bool NavQuery::SamplePosition(glm::vec3 point, float maxDistance, glm::vec3& out) {
    if (!query_ || !(maxDistance >= 0.0f)) return false;
    const float ext[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    query_->findNearestPoly(&point.x, ext, filter_.get(), &ref, nearest);
    if (!ref) return false;
    const glm::vec3 p(nearest[0], nearest[1], nearest[2]);
    // The search box is a cube; its corners lie further than maxDistance.
    if (glm::dot(p - point, p - point) > maxDistance * maxDistance) return false;
    out = p;
    return true;
}

bool NavQuery::IsOnMesh(glm::vec3 point) {
    if (!query_) return false;
    const glm::vec3 ext = mesh_.searchExtents();
    const float box[3] = {0.05f, ext.y, 0.05f};
    dtPolyRef ref = 0;
    float nearest[3];
    bool over = false;
    query_->findNearestPoly(&point.x, box, filter_.get(), &ref, nearest, &over);
    return ref != 0 && over;
}

}  // namespace cy
