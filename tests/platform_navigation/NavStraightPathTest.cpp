// Our string pulling must give Detour's corners bit for bit: whole paths and paths cut to a
// short corner buffer, starts and ends off their polygons, starts known to lie inside, a
// polygon path that breaks off, and bad arguments; with and without remembering the portals
// it crosses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <DetourStatus.h>

#include "NavTestScenes.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavStraightPath.h"
#include "platform/navigation/NavSurfaceMove.h"

namespace cy {
namespace {

// Checks NavStraightPath, NavFindCorners and NavClosestPointOnPolyBoundary against Detour's own
// calls, comparing status, count and raw bytes. The fixture builds one of two scenes, and
// PathBetween turns two loose points into snapped ends and a polygon path. Detour() and Ours()
// pull that path with the same arguments and ExpectSame compares the two Answers. Ours() pulls
// twice, without and with the fixture's portal cache, so later pulls in a test meet portals
// remembered from earlier ones. The corridor test compares plain arrays instead, while two
// corridors walk in step.
struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

// The result of one pull. The vectors are sized by the buffer length asked for, while count says
// how many entries ExpectSame reads.
struct Answer {
    dtStatus status = 0;
    int count = 0;
    std::vector<float> verts;
    std::vector<unsigned char> flags;
    std::vector<dtPolyRef> refs;
};

// The parameter picks the scene: 0 is the floor with a solid box, 1 the floor with a ramp and
// platform.
class NavStraightPathTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // At 20 degrees the ramp runs 3 / tan(20°), about 8.24 m, so it climbs from x = 1.76 to
        // the platform at x = 10.
        const NavGeometry g = GetParam() == 0 ? navtest::FloorScene(navtest::Obstacle::Box) : navtest::RampScene(20.0f);
        mesh_ = NavMeshBuilder::Build(g, {});
        ASSERT_NE(mesh_, nullptr);
        query_.reset(dtAllocNavMeshQuery());
        // The query keeps a pointer to the mesh, so the mesh has to be built first. 2048 is the
        // size of its search node pool.
        ASSERT_TRUE(dtStatusSucceed(query_->init(mesh_->detour(), 2048)));
        // Includes polygons with any flag set and excludes none, so the filter hides no flagged
        // polygon from the path search.
        filter_.setIncludeFlags(0xffff);
        filter_.setExcludeFlags(0);
    }

    Answer Detour(const float* s, const float* e, const dtPolyRef* path, int n, int max) const {
        Answer a;
        // Recognisable filler, the same as in Pull, so an entry that was counted but never written
        // does not pass for a plausible corner.
        a.verts.assign(static_cast<size_t>(max) * 3, -1.0f);
        a.flags.assign(static_cast<size_t>(max), 0xee);
        a.refs.assign(static_cast<size_t>(max), 0xdeadu);
        a.status = query_->findStraightPath(s, e, path, n, a.verts.data(), a.flags.data(), a.refs.data(), &a.count,
                                            max, 0);
        return a;
    }
    /// Ours without a portal cache, checked against ours through the fixture's cache (which
    /// remembers portals from every path of the test before).
    Answer Ours(const float* s, const float* e, const dtPolyRef* path, int n, int max,
                const float* hint = nullptr) {
        // The uncached pull is the reference and the one returned, so the caller's check against
        // Detour covers the cached pull too, through the comparison below.
        const Answer plain = Pull(s, e, path, n, max, hint, nullptr);
        ExpectSame(plain, Pull(s, e, path, n, max, hint, portals_.get()), "through the portal cache");
        return plain;
    }
    Answer Pull(const float* s, const float* e, const dtPolyRef* path, int n, int max, const float* hint,
                NavPortalCache* portals) const {
        Answer a;
        a.verts.assign(static_cast<size_t>(max) * 3, -1.0f);
        a.flags.assign(static_cast<size_t>(max), 0xee);
        a.refs.assign(static_cast<size_t>(max), 0xdeadu);
        a.status = NavStraightPath(*mesh_->detour(), *query_, s, e, path, n, a.verts.data(), a.flags.data(),
                                   a.refs.data(), &a.count, max, hint, portals);
        return a;
    }
    static void ExpectSame(const Answer& want, const Answer& got, const char* what) {
        // ASSERT leaves only this function, not the calling test, so a mismatch is recorded and
        // the caller's loops go on.
        ASSERT_EQ(want.status, got.status) << what;
        // After a failure the two sides need to agree on the status alone; count and buffers are
        // not looked at.
        if (dtStatusFailed(want.status)) return;
        // The counts must match before want.count can serve as the length for both sides' buffers
        // below.
        ASSERT_EQ(want.count, got.count) << what;
        const size_t n = static_cast<size_t>(want.count);
        // memcmp compares bits, so it is stricter than a float compare: 0.0 and -0.0 differ here.
        EXPECT_EQ(std::memcmp(want.verts.data(), got.verts.data(), n * 3 * sizeof(float)), 0) << what;
        EXPECT_EQ(std::memcmp(want.flags.data(), got.flags.data(), n), 0) << what;
        EXPECT_EQ(std::memcmp(want.refs.data(), got.refs.data(), n * sizeof(dtPolyRef)), 0) << what;
    }

    /// The edge of polygon `a` that leads to its neighbour `b`.
    bool SharedEdge(dtPolyRef a, dtPolyRef b, float* l, float* r) const {
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        if (dtStatusFailed(mesh_->detour()->getTileAndPolyByRef(a, &tile, &poly))) return false;
        // A polygon's links form a list within the tile, chained by index and ended by
        // DT_NULL_LINK.
        for (unsigned int i = poly->firstLink; i != DT_NULL_LINK; i = tile->links[i].next)
            if (tile->links[i].ref == b) {
                // Edge e runs from corner e to the next one, wrapping at the end: edge 3 of a
                // four-sided polygon joins corners 3 and 0.
                const int e = tile->links[i].edge;
                std::memcpy(l, &tile->verts[poly->verts[e] * 3], 12);
                std::memcpy(r, &tile->verts[poly->verts[(e + 1) % poly->vertCount] * 3], 12);
                return true;
            }
        return false;
    }

    /// Detour's path from `from` to `to` into `path` (256 long), with the ends snapped onto the
    /// mesh in `sa` and `sb`; 0 polygons when either end finds no polygon.
    int PathBetween(const float* from, const float* to, std::vector<dtPolyRef>& path, float* sa, float* sb) {
        // Half extents of the search box: 2 m to each side and 4 m up and down.
        const float ext[3] = {2.0f, 4.0f, 2.0f};
        dtPolyRef a = 0, b = 0;
        query_->findNearestPoly(from, ext, &filter_, &a, sa);
        query_->findNearestPoly(to, ext, &filter_, &b, sb);
        // findNearestPoly leaves the handle at 0 when the box holds no polygon, and such a pair
        // has no path to test.
        if (!a || !b) return 0;
        int n = 0;
        // If the goal cannot be reached, Detour gives a path to the nearest polygon it found, so
        // the last entry need not be b.
        query_->findPath(a, b, sa, sb, &filter_, path.data(), &n, static_cast<int>(path.size()));
        return n;
    }

    // Declared before query_ and so destroyed after it; the query points into this mesh.
    std::shared_ptr<NavMesh> mesh_;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query_;
    dtQueryFilter filter_;
    // googletest makes a new fixture for each test, so the cache starts empty there and then fills
    // over that test's pulls.
    std::unique_ptr<NavPortalCache> portals_ = std::make_unique<NavPortalCache>();
};

// Each path is pulled from two to five starts to two ends with six buffer lengths. Detour answers
// once per combination, and that answer is held against our pull with and without the end worked
// out beforehand.
TEST_P(NavStraightPathTest, CornersAreDetoursForRandomPathsAndBuffers) {
    std::mt19937 rng(11);
    // Keeps the points at least 1 m inside the floor, which reaches from -30 to 30.
    std::uniform_real_distribution<float> coord(-29.0f, 29.0f);
    std::uniform_real_distribution<float> jitter(-1.5f, 1.5f);
    std::vector<dtPolyRef> path(256);
    int paths = 0, turning = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const float from[3] = {coord(rng), 0.0f, coord(rng)};
        const float to[3] = {coord(rng), 0.0f, coord(rng)};
        float sa[3], sb[3];
        const int n = PathBetween(from, to, path, sa, sb);
        if (n == 0) continue;
        ++paths;
        // Snapped ends, and ends off their polygons (clamped to the nearest edge).
        const float offStart[3] = {sa[0] + jitter(rng), sa[1], sa[2] + jitter(rng)};
        const float offEnd[3] = {sb[0] + jitter(rng), sb[1], sb[2] + jitter(rng)};
        // Starts a few millimetres short of the first portal, either side of the distance
        // at which the pull counts it as crossed.
        std::vector<std::vector<float>> nearPortal;
        float l[3], r[3];
        if (n > 1 && SharedEdge(path[0], path[1], l, r))
            for (float back : {0.0003f, 0.003f, 0.008f}) {
                // The new start lies on the line from the portal's midpoint to the snapped start,
                // `back` metres from the midpoint. Its distance to the edge itself is at most
                // that, and less when the line meets the edge at a slant.
                const float m[3] = {(l[0] + r[0]) * 0.5f, (l[1] + r[1]) * 0.5f, (l[2] + r[2]) * 0.5f};
                const float dx = sa[0] - m[0], dz = sa[2] - m[2];
                const float len = std::sqrt(dx * dx + dz * dz);
                // Guards the division, and keeps the point between midpoint and start: the largest
                // step back, 0.008, is less than the shortest length let through, 0.01.
                if (len > 0.01f) nearPortal.push_back({m[0] + dx * back / len, m[1], m[2] + dz * back / len});
            }
        std::vector<const float*> starts = {sa, offStart};
        // These pointers reach into nearPortal's vectors, so nearPortal must stay unchanged until
        // the loops below are done.
        for (const std::vector<float>& p : nearPortal) starts.push_back(p.data());
        const float* ends[2] = {sb, offEnd};
        for (const float* s : starts)
            for (const float* e : ends)
                for (int max : {1, 2, 3, 4, 6, 256}) {
                    const Answer want = Detour(s, e, path.data(), n, max);
                    ExpectSame(want, Ours(s, e, path.data(), n, max), "plain");
                    // More than two corners means at least one turn between start and end. Only
                    // the long buffer is counted, once for each pair of start and end, so one path
                    // can add up to ten.
                    if (max == 256 && want.count > 2) ++turning;
                    float hint[3];
                    // This is the end clamped to the last polygon. Handing it to the pull may save
                    // work but must not change a bit of the result.
                    ASSERT_TRUE(dtStatusSucceed(query_->closestPointOnPolyBoundary(path[n - 1], e, hint)));
                    ExpectSame(want, Ours(s, e, path.data(), n, max, hint), "with the end worked out");
                }
    }
    // Guards against a test that passes because most trials were skipped for want of a polygon.
    EXPECT_GT(paths, 300);
    EXPECT_GT(turning, 50) << "the scenes must make paths turn";
}

// Runs over the polygons of tile 0 with scattered points and with points on the outline, where
// rounding decides between inside and outside.
TEST_P(NavStraightPathTest, ClosestBoundaryPointIsDetoursInsideOnAndOffThePolygon) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-32.0f, 32.0f);
    const dtNavMesh& nav = *mesh_->detour();
    const dtMeshTile* tile = nav.getTile(0);
    ASSERT_NE(tile, nullptr);
    for (int p = 0; p < tile->header->polyCount; ++p) {
        // The polygon's index sits in the low bits of its handle, so or-ing it onto the tile's
        // base handle gives the full handle.
        const dtPolyRef ref = nav.getPolyRefBase(tile) | static_cast<dtPolyRef>(p);
        const dtPoly& poly = tile->polys[p];
        std::vector<std::vector<float>> points;
        // The range goes 2 m past the floor's edge on each side, so some points can lie off the
        // floor altogether.
        for (int k = 0; k < 20; ++k) points.push_back({coord(rng), 0.0f, coord(rng)});
        for (int v = 0; v < poly.vertCount; ++v) {  // on its corners and edge midpoints
            const float* a = &tile->verts[poly.verts[v] * 3];
            const float* b = &tile->verts[poly.verts[(v + 1) % poly.vertCount] * 3];
            points.push_back({a[0], a[1], a[2]});
            points.push_back({(a[0] + b[0]) * 0.5f, a[1], (a[2] + b[2]) * 0.5f});
        }
        for (const std::vector<float>& pt : points) {
            // Both start at zero, so the byte comparison is also defined when the two calls fail
            // without writing a result.
            float want[3] = {}, got[3] = {};
            const dtStatus ws = query_->closestPointOnPolyBoundary(ref, pt.data(), want);
            ASSERT_EQ(ws, NavClosestPointOnPolyBoundary(nav, ref, pt.data(), got));
            EXPECT_EQ(std::memcmp(want, got, sizeof(want)), 0);
        }
    }
}

TEST_P(NavStraightPathTest, BrokenPathsAndBadArgumentsAnswerAsDetour) {
    const dtNavMesh& nav = *mesh_->detour();
    const dtMeshTile* tile = nav.getTile(0);
    ASSERT_GE(tile->header->polyCount, 3);
    const dtPolyRef base = nav.getPolyRefBase(tile);
    const float from[3] = {-25.0f, 0.0f, -25.0f}, to[3] = {25.0f, 0.0f, 25.0f};
    float sa[3], sb[3];
    std::vector<dtPolyRef> path(256);
    const int n = PathBetween(from, to, path, sa, sb);
    // With three or more polygons path[n - 1] is a different entry from path[1]. With two, putting
    // it at index 1 below would leave the path unbroken.
    ASSERT_GE(n, 3);

    // A polygon that is no neighbour of the one before, and a handle that is no polygon.
    for (dtPolyRef bad : {path[n - 1], base | 0x3fffu, dtPolyRef(0)}) {
        // Each bad handle goes into a fresh copy, because the checks further down still need the
        // whole path.
        std::vector<dtPolyRef> broken(path.begin(), path.begin() + n);
        // Index 1 keeps the start polygon valid, so the pull gets under way and breaks off at the
        // first portal.
        broken[1] = bad;
        for (int max : {2, 256}) ExpectSame(Detour(sa, sb, broken.data(), n, max), Ours(sa, sb, broken.data(), n, max), "broken");
    }
    // One coordinate that is not a number is enough to make the whole point invalid.
    const float nan[3] = {std::nanf(""), 0.0f, 0.0f};
    ExpectSame(Detour(nan, sb, path.data(), n, 4), Ours(nan, sb, path.data(), n, 4), "nan start");
    ExpectSame(Detour(sa, nan, path.data(), n, 4), Ours(sa, nan, path.data(), n, 4), "nan end");
    ExpectSame(Detour(sa, sb, path.data(), 0, 4), Ours(sa, sb, path.data(), 0, 4), "no polygons");
    const dtPolyRef one[1] = {path[0]};  // the start polygon
    ExpectSame(Detour(sa, sa, one, 1, 4), Ours(sa, sa, one, 1, 4), "start is end");
    // A start said to be inside a handle that is no polygon still fails as Detour does.
    const dtPolyRef noPolygon[2] = {base | 0x3fffu, path[1]};
    Answer inside;
    // Room for four corners of three floats, matching the length of 4 passed below.
    inside.verts.assign(12, 0.0f);
    // The closing true claims that the start lies inside the first polygon. Flags and refs are
    // passed as null and stay empty in `inside`, so the comparison relies on a failed status
    // ending ExpectSame before it reads them.
    inside.status = NavStraightPath(nav, *query_, sa, sb, noPolygon, 2, inside.verts.data(), nullptr, nullptr,
                                    &inside.count, 4, nullptr, portals_.get(), true);
    ExpectSame(Detour(sa, sb, noPolygon, 2, 4), inside, "inside no polygon");
}

TEST_P(NavStraightPathTest, CorridorCornersAreDetoursAlongTheWay) {
    // Corridors walked from end to end in steps, as agents do, with and without the end worked
    // out; a twin corridor moved by NavMovePosition pulls its corners with the start it
    // reports inside its first polygon, as the crowd does.
    std::mt19937 rng(3);
    std::vector<dtPolyRef> scratch(256);
    int insideStarts = 0;
    std::uniform_real_distribution<float> coord(-29.0f, 29.0f);
    std::vector<dtPolyRef> path(256);
    int checked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const float from[3] = {coord(rng), 0.0f, coord(rng)};
        const float to[3] = {coord(rng), 0.0f, coord(rng)};
        float sa[3], sb[3];
        const int n = PathBetween(from, to, path, sa, sb);
        if (n == 0) continue;
        dtPathCorridor corridor;
        ASSERT_TRUE(corridor.init(256));
        // reset sets the position and the first polygon; setCorridor then replaces the target and
        // the path but leaves the position, so the order matters.
        corridor.reset(path[0], sa);  // the start polygon
        corridor.setCorridor(sb, path.data(), n);
        dtPathCorridor twin;
        ASSERT_TRUE(twin.init(256));
        twin.reset(path[0], sa);
        twin.setCorridor(sb, path.data(), n);
        // No move has reported yet, so the first step claims nothing. Later steps pass on what the
        // move at the end of the step before reported.
        bool twinInside = false;
        float hint[3];
        // Worked out once per trial, since the moves shift the start of the corridor and leave its
        // target and last polygon alone.
        ASSERT_TRUE(dtStatusSucceed(query_->closestPointOnPolyBoundary(path[n - 1], sb, hint)));
        for (int step = 0; step < 200; ++step) {
            for (int max : {1, 2, 4}) {
                // Sized for the largest buffer length in the loop: four corners of three floats
                // each.
                float wv[12], gv[12], hv[12], cv[12];
                unsigned char wf[4], gf[4], hf[4], cf[4];
                dtPolyRef wp[4], gp[4], hp[4], cp[4];
                const int wn = corridor.findCorners(wv, wf, wp, max, query_.get(), &filter_);
                const int gn = NavFindCorners(*mesh_->detour(), *query_, corridor, gv, gf, gp, max);
                const int hn = NavFindCorners(*mesh_->detour(), *query_, corridor, hv, hf, hp, max, hint);
                const int cn = NavFindCorners(*mesh_->detour(), *query_, corridor, cv, cf, cp, max, hint, portals_.get());
                float tv[12];
                unsigned char tf[4];
                dtPolyRef tp[4];
                // The twin pulls from its own position with the hint, the shared cache and the
                // inside claim together.
                const int tn = NavFindCorners(*mesh_->detour(), *query_, twin, tv, tf, tp, max, hint, portals_.get(),
                                              twinInside);
                ASSERT_EQ(wn, gn);
                ASSERT_EQ(wn, hn);
                ASSERT_EQ(wn, cn);
                ASSERT_EQ(wn, tn) << "step " << step << (twinInside ? " from inside" : "");
                const size_t k = static_cast<size_t>(wn);
                // k * 12 is three 4-byte floats per corner; the k * 4 used for handles takes
                // dtPolyRef as 32 bits wide.
                EXPECT_EQ(std::memcmp(wv, tv, k * 12), 0);
                EXPECT_EQ(std::memcmp(wf, tf, k), 0);
                EXPECT_EQ(std::memcmp(wp, tp, k * 4), 0);
                // Added once for each buffer length, so a step that starts inside counts three
                // times.
                insideStarts += twinInside;
                EXPECT_EQ(std::memcmp(wv, gv, k * 12), 0);
                EXPECT_EQ(std::memcmp(wf, gf, k), 0);
                EXPECT_EQ(std::memcmp(wp, gp, k * 4), 0);
                EXPECT_EQ(std::memcmp(wv, hv, k * 12), 0);
                EXPECT_EQ(std::memcmp(wv, cv, k * 12), 0);
                EXPECT_EQ(std::memcmp(wp, cp, k * 4), 0);
                ++checked;
            }
            float corners[12];
            unsigned char flags[4];
            dtPolyRef polys[4];
            const int nc = corridor.findCorners(corners, flags, polys, 4, query_.get(), &filter_);
            // No corner is left once the position has reached the target, which ends the walk.
            if (nc == 0) break;
            // Half a metre towards the next corner, and now and then exactly onto it.
            const float* c = corners;
            float next[3];
            const float dx = c[0] - corridor.getPos()[0], dz = c[2] - corridor.getPos()[2];
            const float len = std::sqrt(dx * dx + dz * dz);
            // Closer than half a metre, a full step would overshoot the corner, and a length of
            // zero could not be divided by. Steps 6, 13, 20 and so on jump to the corner whatever
            // the distance, landing on a polygon's vertex or the target.
            if (len < 0.5f || step % 7 == 6) {
                next[0] = c[0], next[1] = c[1], next[2] = c[2];
            } else {
                // Scales the offset to 0.5 m: for dx = 3 and dz = 4 the length is 5 and the step
                // is 0.3 and 0.4.
                next[0] = corridor.getPos()[0] + dx * 0.5f / len;
                next[1] = corridor.getPos()[1];
                next[2] = corridor.getPos()[2] + dz * 0.5f / len;
            }
            corridor.movePosition(next, query_.get(), &filter_);
            // Both corridors get the same `next`, taken from the one Detour moves. twinInside is
            // rewritten here for the next step's pulls.
            NavMovePosition(*mesh_->detour(), *query_, filter_, twin, next, scratch.data(), 256, &twinInside);
            // The pulls are comparable only while both stand on the same spot, so a difference
            // stops the test at once.
            ASSERT_EQ(std::memcmp(twin.getPos(), corridor.getPos(), 12), 0);
        }
    }
    // Each step adds three checks, so this asks for at least 334 steps over the trials.
    EXPECT_GT(checked, 1000);
    EXPECT_GT(insideStarts, 300) << "most steps must start inside the first polygon";
}

// The values match the scene choice in SetUp. googletest allows only letters, digits and
// underscores in these names.
INSTANTIATE_TEST_SUITE_P(Scenes, NavStraightPathTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? std::string("Obstacle") : std::string("Ramp"); });

}  // namespace
}  // namespace cy
