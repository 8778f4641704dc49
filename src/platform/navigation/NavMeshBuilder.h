#pragma once
// Turns static arena geometry into a navigation mesh with Recast (voxelise, filter,
// erode by the agent radius, carve volumes, regions, contours, polygons) and Detour.

#include <memory>

#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshBuildSettings.h"

namespace cy {

class NavMeshBuilder {
public:
    /// Builds one solo tile covering the geometry. Returns null and logs the reason when the
    /// input is unusable (no triangles, bad indices, non-finite values, bad settings, too
    /// large a grid) or when nothing walkable remains.
    static std::shared_ptr<NavMesh> Build(const NavGeometry& geometry,
                                          const NavMeshBuildSettings& settings);

    /// Largest grid one solo tile may have, in cells (about 600 m square at 0.3 m).
    static constexpr long long kMaxGridCells = 4'000'000;
};

}  // namespace cy
