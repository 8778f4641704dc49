#include "platform/navigation/NavMesh.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>

namespace cy {

namespace {

// Detour trusts the counts in a tile header when it lays out the blob, so a blob whose
// sections do not add up exactly to its size must never reach dtNavMesh.
bool TileLayoutMatches(const unsigned char* data, int size, std::string* error) {
    if (size < static_cast<int>(sizeof(dtMeshHeader))) {
        if (error) *error = "tile data shorter than its header";
        return false;
    }
    const auto* h = reinterpret_cast<const dtMeshHeader*>(data);
    if (h->magic != DT_NAVMESH_MAGIC || h->version != DT_NAVMESH_VERSION) {
        if (error) *error = "not a Detour tile of this version";
        return false;
    }
    const int counts[] = {h->vertCount,       h->polyCount,      h->maxLinkCount,
                          h->detailMeshCount, h->detailVertCount, h->detailTriCount,
                          h->bvNodeCount,     h->offMeshConCount};
    for (int c : counts) {
        if (c < 0 || c > (1 << 24)) {
            if (error) *error = "tile header counts out of range";
            return false;
        }
    }
    const long long expected =
        dtAlign4(sizeof(dtMeshHeader)) + dtAlign4(sizeof(float) * 3 * h->vertCount) +
        dtAlign4(sizeof(dtPoly) * h->polyCount) + dtAlign4(sizeof(dtLink) * h->maxLinkCount) +
        dtAlign4(sizeof(dtPolyDetail) * h->detailMeshCount) +
        dtAlign4(sizeof(float) * 3 * h->detailVertCount) + dtAlign4(4 * h->detailTriCount) +
        dtAlign4(sizeof(dtBVNode) * h->bvNodeCount) +
        dtAlign4(sizeof(dtOffMeshConnection) * h->offMeshConCount);
    if (expected != size) {
        if (error) *error = "tile sections do not match the data size";
        return false;
    }
    return true;
}

// The public overload of getTile is the const one.
const dtMeshTile* FirstTile(const dtNavMesh* nav) { return nav->getTile(0); }

}  // namespace

NavMesh::~NavMesh() {
    query_.reset();  // the query points into nav_ and at memo_
    dtFreeNavMesh(nav_);
}

std::shared_ptr<NavMesh> NavMesh::FromTileData(unsigned char* data, int size,
                                               const NavMeshBuildSettings& settings,
                                               bool fromCache, std::string* error) {
    if (!data || !TileLayoutMatches(data, size, error)) {
        dtFree(data);
        return nullptr;
    }
    std::shared_ptr<NavMesh> mesh(new NavMesh());
    mesh->nav_ = dtAllocNavMesh();
    if (!mesh->nav_) {
        dtFree(data);
        if (error) *error = "out of memory";
        return nullptr;
    }
    const dtStatus status = mesh->nav_->init(data, size, DT_TILE_FREE_DATA);
    if (dtStatusFailed(status)) {
        // On failure the tile was not added, so the data is still ours.
        dtFree(data);
        if (error) *error = "Detour rejected the tile data";
        return nullptr;
    }
    mesh->settings_ = settings;
    mesh->loadedFromCache_ = fromCache;
    // Cars stand a little above the surface and may be pressed against walls, outside the
    // eroded mesh edge; the box reaches past both.
    mesh->searchExtents_ = glm::vec3(2.0f * settings.agentRadius, 1.5f * settings.agentHeight,
                                     2.0f * settings.agentRadius);
    mesh->memo_ = std::make_unique<NavQueryMemo>(NavQuery::kMaxPathPolys, mesh->polyCount());
    mesh->query_ = std::make_unique<NavQuery>(*mesh, mesh->memo_.get());
    return mesh;
}

int NavMesh::polyCount() const {
    const dtMeshTile* tile = FirstTile(nav_);
    return tile && tile->header ? tile->header->polyCount : 0;
}

glm::vec3 NavMesh::boundsMin() const {
    const dtMeshTile* tile = FirstTile(nav_);
    if (!tile || !tile->header) return glm::vec3(0.0f);
    return {tile->header->bmin[0], tile->header->bmin[1], tile->header->bmin[2]};
}

glm::vec3 NavMesh::boundsMax() const {
    const dtMeshTile* tile = FirstTile(nav_);
    if (!tile || !tile->header) return glm::vec3(0.0f);
    return {tile->header->bmax[0], tile->header->bmax[1], tile->header->bmax[2]};
}

const unsigned char* NavMesh::tileData() const {
    const dtMeshTile* tile = FirstTile(nav_);
    return tile ? tile->data : nullptr;
}

int NavMesh::tileDataSize() const {
    const dtMeshTile* tile = FirstTile(nav_);
    return tile ? tile->dataSize : 0;
}

}  // namespace cy
