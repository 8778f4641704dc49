#pragma once
// Moving an agent's corridor over the mesh: the same answer, bit for bit, as
// dtPathCorridor::movePosition, for a fraction of the cost in the usual case.
//
// Every agent moves every physics step, nearly always by less than the size of the polygon
// it stands on. Detour then still runs its surface walk (a node pool, a breadth-first search
// and a merge of the corridor's start) and looks the polygon up again through out-of-line
// calls to set the height. When the new position lies inside the corridor's first polygon
// the walk ends there, at that very point, with the corridor unchanged: that case is done
// here with Detour's own inside test and height function; every other case goes to Detour.

#include <cstdint>

class dtNavMesh;
class dtNavMeshQuery;
class dtPathCorridor;
class dtQueryFilter;

namespace cy {

/// dtNavMeshQuery::getPolyHeight(ref, pos, height) of `query` over `nav`, its mesh: the
/// height of the polygon's detail surface under `pos` (3 floats, m). Returns the dtStatus.
std::uint32_t NavPolyHeight(const dtNavMesh& nav, const dtNavMeshQuery& query, std::uint32_t ref, const float* pos,
                            float* height);

/// corridor.movePosition(npos, &query, &filter), with `nav` the query's mesh, `maxPath` the
/// corridor's capacity (its init) and `scratch` room for that many polygons. Returns what
/// the Detour call would. `insideFirst`, when given, is set true when the new position was
/// found inside the corridor's first polygon by Detour's own inside test (x and z only), so a
/// corner search from it may skip that test (see NavStraightPath); false when not known.
bool NavMovePosition(const dtNavMesh& nav, dtNavMeshQuery& query, const dtQueryFilter& filter,
                     dtPathCorridor& corridor, const float* npos, std::uint32_t* scratch, int maxPath,
                     bool* insideFirst = nullptr);

}  // namespace cy
