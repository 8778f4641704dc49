/*
 * Runs an A* search over a single-tile Detour mesh and reports the polygon path with Detour's
 * status flags. Usable comes first: it accepts or refuses the mesh and copies its links, with the
 * portal midpoints worked out, into flat arrays. FindPath relies on that layout and does not check
 * it. Nodes are indexed by polygon number and kept between searches, with a stamp to tell old
 * contents from new, so one object can run one search at a time.
 */
#include "platform/navigation/NavPathSearch.h"

#include <algorithm>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>
#include <DetourStatus.h>

namespace cy {

namespace {
// Detour's own heuristic scale: a little under the straight-line distance.
constexpr float kHeuristicScale = 0.999f;
}  // namespace

NavPathSearch::NavPathSearch(int meshPolys) {
    const auto polys = static_cast<std::size_t>(std::max(0, meshPolys));
    firstLink_.reserve(polys + 1);
    links_.reserve(polys * DT_VERTS_PER_POLYGON);
    nodes_.reserve(polys);
    heap_.reserve(polys);
}

// The answer is remembered by the mesh's address, refusals included, so asking again costs one
// comparison. The links are copied, so the mesh must not change in place after that.
bool NavPathSearch::Usable(const dtNavMesh& nav) {
    if (laidOutFor_ == &nav) return usable_;
    laidOutFor_ = &nav;
    usable_ = false;
    firstLink_.clear();
    links_.clear();
    const dtMeshTile* tile = nav.getMaxTiles() == 1 ? nav.getTile(0) : nullptr;
    // With one tile, base_ | polygon number gives every reference. Off-mesh connections are
    // refused because Detour takes their portal from the connection's own vertices, not from the
    // middle of an edge as below.
    if (!tile || !tile->header || tile->header->offMeshConCount > 0) return false;
    const int n = tile->header->polyCount;
    base_ = nav.getPolyRefBase(tile);
    firstLink_.resize(static_cast<std::size_t>(n) + 1);
    for (int p = 0; p < n; ++p) {
        // The links of p run from firstLink_[p] up to, but not including, firstLink_[p + 1]:
        // polygons with 2, 0 and 3 links give 0, 2, 2, 5, where the extra last entry closes the
        // final range.
        firstLink_[static_cast<std::size_t>(p)] = static_cast<int>(links_.size());
        const dtPoly& poly = tile->polys[p];
        for (unsigned int i = poly.firstLink; i != DT_NULL_LINK; i = tile->links[i].next) {
            const dtPolyRef to = tile->links[i].ref;
            Link l{to, 0, {0.0f, 0.0f, 0.0f}};
            if (to) {
                unsigned int salt = 0, it = 0, ip = 0;
                nav.decodePolyId(to, salt, it, ip);
                if (it != 0 || ip >= static_cast<unsigned int>(n)) return false;
                l.poly = static_cast<int>(ip);
                // Detour's getEdgeMidPoint: the portal of the first link into that neighbour.
                const dtLink* link = nullptr;
                for (unsigned int k = poly.firstLink; k != DT_NULL_LINK; k = tile->links[k].next)
                    if (tile->links[k].ref == to) {
                        link = &tile->links[k];
                        break;
                    }
                const float* va = &tile->verts[poly.verts[link->edge] * 3];
                const float* vb = &tile->verts[poly.verts[(link->edge + 1) % static_cast<int>(poly.vertCount)] * 3];
                float left[3], right[3];
                dtVcopy(left, va);
                dtVcopy(right, vb);
                // A boundary link may cover part of an edge, kept in 255ths: bmin 51 and bmax 153
                // give 0.2 to 0.6, so the midpoint lies at 0.4 of the edge.
                if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {
                    const float s = 1.0f / 255.0f;
                    dtVlerp(left, va, vb, link->bmin * s);
                    dtVlerp(right, va, vb, link->bmax * s);
                }
                l.mid[0] = (left[0] + right[0]) * 0.5f;
                l.mid[1] = (left[1] + right[1]) * 0.5f;
                l.mid[2] = (left[2] + right[2]) * 0.5f;
            }
            links_.push_back(l);
        }
    }
    firstLink_[static_cast<std::size_t>(n)] = static_cast<int>(links_.size());
    nodes_.assign(static_cast<std::size_t>(n), Node{});
    heap_.assign(static_cast<std::size_t>(n), 0);
    stamp_ = 0;
    usable_ = true;
    return true;
}

// Resets a node on its first use in a search, so a short path does not pay for clearing the whole
// mesh. Position and heap slot keep their old values: FindPath must set the position while flags
// is 0, and Push sets the slot.
NavPathSearch::Node& NavPathSearch::Touch(int poly) {
    Node& node = nodes_[static_cast<std::size_t>(poly)];
    if (node.stamp != stamp_) {
        // A node Detour's pool hands out fresh (its position is set on first visit).
        node.stamp = stamp_;
        node.flags = 0;
        node.parent = -1;
        node.cost = 0.0f;
        node.total = 0.0f;
    }
    return node;
}

// dtNodeQueue's heap, with each node's slot kept so that an update need not scan for it
// (a node is in the heap at most once, so the slot is the one the scan would find).
void NavPathSearch::BubbleUp(int at, int poly) {
    const float total = nodes_[static_cast<std::size_t>(poly)].total;
    int parent = (at - 1) / 2;
    while (at > 0 && nodes_[static_cast<std::size_t>(heap_[parent])].total > total) {
        heap_[at] = heap_[parent];
        nodes_[static_cast<std::size_t>(heap_[at])].heapAt = at;
        at = parent;
        parent = (at - 1) / 2;
    }
    heap_[at] = poly;
    nodes_[static_cast<std::size_t>(poly)].heapAt = at;
}

// Lets the gap sink to a leaf along the smaller child without comparing poly, then BubbleUp lifts
// poly to its proper place.
void NavPathSearch::TrickleDown(int at, int poly) {
    int child = at * 2 + 1;
    while (child < heapSize_) {
        if (child + 1 < heapSize_ &&
            nodes_[static_cast<std::size_t>(heap_[child])].total > nodes_[static_cast<std::size_t>(heap_[child + 1])].total)
            ++child;
        heap_[at] = heap_[child];
        nodes_[static_cast<std::size_t>(heap_[at])].heapAt = at;
        at = child;
        child = at * 2 + 1;
    }
    BubbleUp(at, poly);
}

void NavPathSearch::Push(int poly) {
    ++heapSize_;
    BubbleUp(heapSize_ - 1, poly);
}

int NavPathSearch::Pop() {
    const int top = heap_[0];
    --heapSize_;
    TrickleDown(0, heap_[heapSize_]);
    return top;
}

std::uint32_t NavPathSearch::FindPath(const dtNavMesh& nav, std::uint32_t startRef, std::uint32_t endRef,
                                      const float* startPos, const float* endPos, const dtQueryFilter& filter,
                                      std::uint32_t* path, int* pathCount, int maxPath) {
    if (!pathCount) return DT_FAILURE | DT_INVALID_PARAM;
    *pathCount = 0;
    if (!nav.isValidPolyRef(startRef) || !nav.isValidPolyRef(endRef) || !startPos || !dtVisfinite(startPos) ||
        !endPos || !dtVisfinite(endPos) || !path || maxPath <= 0)
        return DT_FAILURE | DT_INVALID_PARAM;
    if (startRef == endRef) {
        path[0] = startRef;
        *pathCount = 1;
        return DT_SUCCESS;
    }
    const dtMeshTile* tile = nav.getTile(0);
    const int startPoly = static_cast<int>(nav.decodePolyIdPoly(startRef));
    const int endPoly = static_cast<int>(nav.decodePolyIdPoly(endRef));
    const unsigned short include = filter.getIncludeFlags();
    const unsigned short exclude = filter.getExcludeFlags();

    // When the counter wraps to 0, stamps left by old searches could match new ones, so they are
    // all cleared and counting restarts at 1.
    if (++stamp_ == 0) {
        for (Node& n : nodes_) n.stamp = 0;
        stamp_ = 1;
    }
    heapSize_ = 0;

    Node& start = Touch(startPoly);
    dtVcopy(start.pos, startPos);
    start.parent = -1;
    start.cost = 0.0f;
    start.total = dtVdist(startPos, endPos) * kHeuristicScale;
    start.flags = DT_NODE_OPEN;
    Push(startPoly);

    // Tracks the polygon with the lowest estimate to the goal so far; the path leads there if the
    // goal cannot be reached.
    int lastBest = startPoly;
    float lastBestCost = start.total;

    while (heapSize_ > 0) {
        const int best = Pop();
        Node& bestNode = nodes_[static_cast<std::size_t>(best)];
        bestNode.flags = static_cast<unsigned char>((bestNode.flags & ~DT_NODE_OPEN) | DT_NODE_CLOSED);
        // Stops when the goal is popped, not when it is first seen, since a cheaper way to it may
        // still turn up in between.
        if (best == endPoly) {
            lastBest = best;
            break;
        }
        const dtPoly& bestPoly = tile->polys[best];
        const dtPolyRef parentRef = bestNode.parent >= 0 ? base_ | static_cast<dtPolyRef>(bestNode.parent) : 0;
        const float bestCostPerMetre = filter.getAreaCost(bestPoly.getArea());

        const int linksEnd = firstLink_[static_cast<std::size_t>(best) + 1];
        for (int li = firstLink_[static_cast<std::size_t>(best)]; li < linksEnd; ++li) {
            const Link& link = links_[static_cast<std::size_t>(li)];
            const dtPolyRef neighbourRef = link.ref;
            // No invalid ids, and no going back to where the search came from.
            if (!neighbourRef || neighbourRef == parentRef) continue;
            const dtPoly& neighbourPoly = tile->polys[link.poly];
            if ((neighbourPoly.flags & include) == 0 || (neighbourPoly.flags & exclude) != 0) continue;

            Node& n = Touch(link.poly);
            // The position is fixed at the edge by which the node is first reached, and stays
            // there even if a cheaper parent is found later.
            if (n.flags == 0) dtVcopy(n.pos, link.mid);

            float cost, heuristic;
            // The last step adds the walk to endPos in full: cost 10 so far, 2 m at area cost 1
            // and 3 m at area cost 2 make 10 + 2 + 6 = 18, with nothing left to estimate.
            if (neighbourRef == endRef) {
                const float curCost = dtVdist(bestNode.pos, n.pos) * bestCostPerMetre;
                const float endCost = dtVdist(n.pos, endPos) * filter.getAreaCost(neighbourPoly.getArea());
                cost = bestNode.cost + curCost + endCost;
                heuristic = 0.0f;
            } else {
                const float curCost = dtVdist(bestNode.pos, n.pos) * bestCostPerMetre;
                cost = bestNode.cost + curCost;
                heuristic = dtVdist(n.pos, endPos) * kHeuristicScale;
            }
            const float total = cost + heuristic;
            if ((n.flags & DT_NODE_OPEN) && total >= n.total) continue;
            if ((n.flags & DT_NODE_CLOSED) && total >= n.total) continue;

            n.parent = best;
            n.flags = static_cast<unsigned char>(n.flags & ~DT_NODE_CLOSED);
            n.cost = cost;
            n.total = total;
            if (n.flags & DT_NODE_OPEN) {
                BubbleUp(n.heapAt, link.poly);
            } else {
                n.flags = static_cast<unsigned char>(n.flags | DT_NODE_OPEN);
                Push(link.poly);
            }
            if (heuristic < lastBestCost) {
                lastBestCost = heuristic;
                lastBest = link.poly;
            }
        }
    }

    // Detour's getPathToNode: a path longer than the buffer keeps its start.
    int length = 0;
    for (int p = lastBest; p >= 0; p = nodes_[static_cast<std::size_t>(p)].parent) ++length;
    int p = lastBest;
    // Parents run from the far end back to the start, so the far end is dropped first: with 10
    // polygons and room for 4, six are skipped and the first four are written from index 3 down.
    for (int skip = length; skip > maxPath; --skip) p = nodes_[static_cast<std::size_t>(p)].parent;
    const int written = std::min(length, maxPath);
    for (int i = written - 1; i >= 0; --i) {
        path[i] = base_ | static_cast<dtPolyRef>(p);
        p = nodes_[static_cast<std::size_t>(p)].parent;
    }
    *pathCount = written;
    dtStatus status = length > maxPath ? (DT_SUCCESS | DT_BUFFER_TOO_SMALL) : DT_SUCCESS;
    // Set when the search found no way to the goal; a path cut by the buffer alone reports only
    // the small buffer.
    if (lastBest != endPoly) status |= DT_PARTIAL_RESULT;
    return status;
}

}  // namespace cy
