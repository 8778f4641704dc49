#pragma once
// How a navigation mesh is voxelised and simplified. The defaults suit cars in arenas of
// about 120 m: the mesh is one solo tile (no tiling), fine enough for 0.3 m features.

namespace cy {

struct NavMeshBuildSettings {
    float cellSize = 0.3f;          ///< horizontal voxel size, m
    float cellHeight = 0.2f;        ///< vertical voxel size, m
    float agentRadius = 1.2f;       ///< the mesh keeps this far from walls, m
    float agentHeight = 2.0f;       ///< minimum clearance above walkable ground, m
    float agentMaxClimb = 0.5f;     ///< highest step still walked over, m
    float agentMaxSlope = 40.0f;    ///< steepest walkable ground, degrees
    float regionMinSize = 8.0f;     ///< islands smaller than this side are dropped, cells
    float regionMergeSize = 20.0f;  ///< regions smaller than this side are merged, cells
    float edgeMaxLength = 12.0f;    ///< longest outline edge, m (0 = unlimited)
    float edgeMaxError = 1.3f;      ///< outline simplification tolerance, cells
    int vertsPerPoly = 6;           ///< 3..6
    float detailSampleDistance = 6.0f;  ///< height detail sampling step, cells (0 = none)
    float detailSampleMaxError = 1.0f;  ///< height detail tolerance, cell heights
};

}  // namespace cy
