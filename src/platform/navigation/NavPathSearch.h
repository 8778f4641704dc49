#pragma once
// The polygon path search of one single-tile navigation mesh: the same answer, bit for bit,
// as dtNavMeshQuery::findPath with a node pool that holds the whole mesh, for a fraction of
// the cost.
//
// Every driver searches its whole way to its target ten times a second, and its agent a
// short way to the next corner. Detour looks every polygon up through out-of-line calls,
// finds each node through a hash table, works out an edge's midpoint through a link walk the
// first time a node is reached, and finds a node in the open list by scanning it. Here the
// nodes are indexed by polygon, each polygon's neighbours and edge midpoints are laid out
// once per mesh (a mesh never changes once built), and the open list knows where each node
// sits. The A* itself is Detour's: the same costs and heuristic with the same float
// operations, the same heap with the same sift order (so equal totals pop in the same
// order), the same updates and the same nearest-node rule, so the path is the same.
//
// Meshes of more than one tile, or with off-mesh connections, are not handled (Usable is
// false; search them with Detour). Not thread-safe: one per thread.

#include <cstdint>
#include <vector>

class dtNavMesh;
class dtQueryFilter;

namespace cy {

class NavPathSearch {
public:
    /// `meshPolys`: polygons of the mesh it will search (room is made up front, so the
    /// first search allocates nothing).
    explicit NavPathSearch(int meshPolys);

    /// Whether `nav` can be searched here (one tile, no off-mesh connections). Lays the
    /// mesh out on the first call for a mesh.
    bool Usable(const dtNavMesh& nav);
    /// Polygons of the mesh last laid out: a Detour pool of at least this many nodes never
    /// runs out, and only then is this search's answer Detour's.
    int polyCount() const { return static_cast<int>(nodes_.size()); }

    /// dtNavMeshQuery::findPath(startRef, endRef, startPos, endPos, filter, path, pathCount,
    /// maxPath) over `nav` with a pool that cannot run out of nodes; Usable(nav) must be true.
    /// Positions are 3 floats (m). Returns the dtStatus Detour would.
    std::uint32_t FindPath(const dtNavMesh& nav, std::uint32_t startRef, std::uint32_t endRef, const float* startPos,
                           const float* endPos, const dtQueryFilter& filter, std::uint32_t* path, int* pathCount,
                           int maxPath);

private:
    /// One link of a polygon, in Detour's link order.
    struct Link {
        std::uint32_t ref;  // the neighbour (0: an unused link)
        int poly;           // its index in the tile
        float mid[3];       // midpoint of the portal Detour would take into it, m
    };
    struct Node {
        float pos[3];
        float cost;
        float total;
        int parent;  // polygon index, -1 for the start
        int heapAt;  // slot in the open list while open
        std::uint32_t stamp;  // the search that last touched it
        unsigned char flags;
    };
    Node& Touch(int poly);
    void Push(int poly);
    int Pop();
    void BubbleUp(int at, int poly);
    void TrickleDown(int at, int poly);

    const void* laidOutFor_ = nullptr;  // the dtNavMesh the layout describes
    bool usable_ = false;
    std::uint32_t base_ = 0;       // ref of polygon 0
    std::vector<int> firstLink_;   // by polygon; links of p are [firstLink_[p], firstLink_[p + 1])
    std::vector<Link> links_;
    std::vector<Node> nodes_;      // by polygon
    std::vector<int> heap_;        // polygon indices, Detour's binary heap on total
    int heapSize_ = 0;
    std::uint32_t stamp_ = 0;
};

}  // namespace cy
