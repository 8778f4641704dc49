#pragma once
// A built navigation mesh (one solo Detour tile) and its default query. Made by
// NavMeshBuilder or NavMeshCache; shared by the crowd and the drivers that ask for paths.

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/navigation/NavMeshBuildSettings.h"
#include "platform/navigation/NavQueryMemo.h"
#include "platform/navigation/NavQuery.h"

class dtNavMesh;

namespace cy {

/// Polygon flag set on every walkable polygon.
inline constexpr unsigned short kNavPolyFlagWalk = 0x01;

class NavMesh {
public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    /// Takes ownership of Detour tile data allocated with dtAlloc (freed on failure too).
    /// Checks the blob's layout first; returns null and sets `error` when it is not a tile.
    static std::shared_ptr<NavMesh> FromTileData(unsigned char* data, int size,
                                                 const NavMeshBuildSettings& settings,
                                                 bool fromCache, std::string* error);

    /// See NavQuery::FindPath; uses the mesh's own query (main thread).
    bool FindPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& corners,
                  NavPathStatus* status = nullptr) {
        return query_->FindPath(from, to, corners, status);
    }
    /// See NavQuery::SamplePosition.
    bool SamplePosition(glm::vec3 point, float maxDistance, glm::vec3& out) {
        return query_->SamplePosition(point, maxDistance, out);
    }
    /// See NavQuery::IsOnMesh.
    bool IsOnMesh(glm::vec3 point) { return query_->IsOnMesh(point); }

    /// A separate query object, for another thread or a long-lived user.
    std::unique_ptr<NavQuery> CreateQuery() const { return std::make_unique<NavQuery>(*this); }

    /// Search answers remembered for the main thread: the mesh's own query and the crowd
    /// moving on it share them. Other threads keep their own.
    NavQueryMemo& mainThreadMemo() { return *memo_; }

    /// Half size of the box in which path ends and agents are snapped to the mesh, m.
    glm::vec3 searchExtents() const { return searchExtents_; }
    void SetSearchExtents(glm::vec3 halfExtents) { searchExtents_ = halfExtents; }

    /// True when this mesh was read from a cache file instead of being built.
    bool loadedFromCache() const { return loadedFromCache_; }
    const NavMeshBuildSettings& settings() const { return settings_; }
    int polyCount() const;
    glm::vec3 boundsMin() const;
    glm::vec3 boundsMax() const;
    /// The tile blob, as written to cache files.
    const unsigned char* tileData() const;
    int tileDataSize() const;
    const dtNavMesh* detour() const { return nav_; }

private:
    NavMesh() = default;

    dtNavMesh* nav_ = nullptr;
    std::unique_ptr<NavQuery> query_;
    std::unique_ptr<NavQueryMemo> memo_;
    NavMeshBuildSettings settings_;
    glm::vec3 searchExtents_{2.0f, 3.0f, 2.0f};
    bool loadedFromCache_ = false;
};

}  // namespace cy
