// Remembered search answers must be exactly what the searches themselves return: nearest
// polygons on and off the mesh, paths in full and cut to a shorter buffer, and no sharing
// between search pools that could run out of nodes differently.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>

#include "NavTestScenes.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavQueryMemo.h"

namespace cy {
namespace {

struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
using QueryPtr = std::unique_ptr<dtNavMeshQuery, QueryDeleter>;

class NavQueryMemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        mesh_ = NavMeshBuilder::Build(navtest::FloorScene(navtest::Obstacle::Box), {});
        ASSERT_NE(mesh_, nullptr);
        filter_.setIncludeFlags(0xffff);
        filter_.setExcludeFlags(0);
    }
    QueryPtr Query(int nodes) const {
        QueryPtr q(dtAllocNavMeshQuery());
        EXPECT_TRUE(dtStatusSucceed(q->init(mesh_->detour(), nodes)));
        return q;
    }
    std::uint32_t Snap(const dtNavMeshQuery& q, glm::vec3 p, glm::vec3& at) const {
        const glm::vec3 ext = mesh_->searchExtents();
        dtPolyRef ref = 0;
        q.findNearestPoly(&p.x, &ext.x, &filter_, &ref, &at.x);
        return ref;
    }

    std::shared_ptr<NavMesh> mesh_;
    dtQueryFilter filter_;
};

TEST_F(NavQueryMemoTest, NearestPolygonsAreTheSearchesOwnAnswersOnAndOffTheMesh) {
    const QueryPtr q = Query(512);
    NavQueryMemo memo(64, mesh_->polyCount());
    const glm::vec3 ext = mesh_->searchExtents();
    const glm::vec3 points[] = {
        {-20, 0.5f, -20},     // open floor
        {0, 0.5f, -6.5f},     // beside the obstacle
        {0, 3.2f, 0},         // on top of the obstacle, off the mesh
        {100, 0, 100},        // far off the mesh
        {-20, -0.0f, -20},    // same place, other bits: a key of its own
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const glm::vec3& p : points) {
            glm::vec3 want(7.f), got(7.f);
            const std::uint32_t wantRef = Snap(*q, p, want);
            std::uint32_t gotRef = 0;
            memo.FindNearestPoly(*q, filter_, &p.x, &ext.x, gotRef, &got.x);
            EXPECT_EQ(gotRef, wantRef) << p.x << " " << p.y << " " << p.z;
            if (wantRef) EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "bit for bit";
            else EXPECT_EQ(got, glm::vec3(7.f)) << "nothing written without a polygon";
        }
    }
    EXPECT_EQ(memo.nearestRuns(), 5);
    EXPECT_EQ(memo.nearestHits(), 5);
}

TEST_F(NavQueryMemoTest, PathsMatchAFreshSearchInFullAndCutShort) {
    const QueryPtr big = Query(4096);
    const QueryPtr small = Query(256);  // still more nodes than the mesh has polygons
    ASSERT_LE(mesh_->polyCount(), 256);
    NavQueryMemo memo(1024, mesh_->polyCount());

    struct Case {
        glm::vec3 from, to;
    };
    const Case cases[] = {
        {{0, 0, -20}, {0, 0, 20}},    // around the obstacle
        {{-20, 0, -20}, {-20, 0, 20}},  // straight
        {{0, 0, -20}, {0, 3.2f, 0}},  // towards the top of the obstacle: ends short of it
    };
    for (const Case& c : cases) {
        glm::vec3 s, e;
        const std::uint32_t sRef = Snap(*big, c.from, s);
        std::uint32_t eRef = Snap(*big, c.to, e);
        ASSERT_NE(sRef, 0u);
        if (!eRef) eRef = sRef;  // an end off the mesh: a search within the start polygon
        std::uint32_t want[1024], got[1024];
        int wantN = 0, gotN = 0;
        const dtStatus wantSt = big->findPath(sRef, eRef, &s.x, &e.x, &filter_, want, &wantN, 1024);
        ASSERT_TRUE(dtStatusSucceed(wantSt));
        // Asked by one query and answered to the other: pools that hold the whole mesh agree.
        for (const dtNavMeshQuery* asker : {small.get(), big.get()}) {
            const int nodes = asker == small.get() ? 256 : 4096;
            const dtStatus st = memo.FindPath(*asker, nodes, sRef, eRef, &s.x, &e.x, filter_, got, &gotN, 1024);
            EXPECT_EQ(st, wantSt);
            ASSERT_EQ(gotN, wantN);
            EXPECT_TRUE(std::equal(got, got + gotN, want));
        }
        // A buffer shorter than the path gets its start, flagged as cut short.
        if (wantN > 1) {
            std::uint32_t cutWant[1024];
            int cutWantN = 0;
            const dtStatus cutWantSt = big->findPath(sRef, eRef, &s.x, &e.x, &filter_, cutWant, &cutWantN, wantN - 1);
            const dtStatus cutSt = memo.FindPath(*big, 4096, sRef, eRef, &s.x, &e.x, filter_, got, &gotN, wantN - 1);
            EXPECT_EQ(cutSt, cutWantSt);
            EXPECT_TRUE(dtStatusDetail(cutSt, DT_BUFFER_TOO_SMALL));
            ASSERT_EQ(gotN, cutWantN);
            EXPECT_TRUE(std::equal(got, got + gotN, cutWant));
        }
    }
    EXPECT_EQ(memo.pathRuns(), 3);
}

TEST_F(NavQueryMemoTest, APoolThatCanRunOutOfNodesIsNeverGivenAnotherPoolsAnswer) {
    const QueryPtr big = Query(4096);
    const QueryPtr tiny = Query(4);
    NavQueryMemo memo(1024, mesh_->polyCount());
    glm::vec3 s, e;
    const std::uint32_t sRef = Snap(*big, {0, 0, -25}, s);
    const std::uint32_t eRef = Snap(*big, {0, 0, 25}, e);
    ASSERT_TRUE(sRef && eRef);

    std::uint32_t path[1024], want[1024];
    int n = 0, wantN = 0;
    memo.FindPath(*big, 4096, sRef, eRef, &s.x, &e.x, filter_, path, &n, 1024);
    const dtStatus wantSt = tiny->findPath(sRef, eRef, &s.x, &e.x, &filter_, want, &wantN, 1024);
    const dtStatus st = memo.FindPath(*tiny, 4, sRef, eRef, &s.x, &e.x, filter_, path, &n, 1024);
    EXPECT_EQ(memo.pathRuns(), 2) << "searched again with the small pool";
    EXPECT_EQ(st, wantSt);
    ASSERT_EQ(n, wantN);
    EXPECT_TRUE(std::equal(path, path + n, want));
    EXPECT_TRUE(dtStatusDetail(st, DT_OUT_OF_NODES)) << "the fixture must really exhaust the small pool";
}

// The search the memo runs itself, skipping polygons whose box is too far to win, must pick
// Detour's polygon and point: on flat floor, slopes and a raised platform, at shared corners
// and edges (where several polygons tie at distance 0), above and below the surface, off the
// mesh, and with boxes holding many polygons (and more than it handles itself).
TEST(NavQueryMemoSearch, NearestPolygonsMatchDetoursOwnSearchEverywhere) {
    // A yard of pillars cuts the floor into many small polygons.
    NavGeometry pillars = navtest::FloorScene(navtest::Obstacle::None);
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            pillars.AddBox({i * 8.0f - 1.0f, 0.0f, j * 8.0f - 1.0f}, {i * 8.0f + 1.0f, 2.0f, j * 8.0f + 1.0f});
    const NavGeometry scenes[] = {navtest::FloorScene(navtest::Obstacle::Box), navtest::RampScene(20.0f), pillars};
    int mostPolys = 0;
    for (const NavGeometry& scene : scenes) {
        const std::shared_ptr<NavMesh> mesh = NavMeshBuilder::Build(scene, {});
        ASSERT_NE(mesh, nullptr);
        QueryPtr q(dtAllocNavMeshQuery());
        ASSERT_TRUE(dtStatusSucceed(q->init(mesh->detour(), 512)));
        dtQueryFilter filter;
        filter.setIncludeFlags(0xffff);
        filter.setExcludeFlags(0);

        std::vector<glm::vec3> points;
        const dtMeshTile* tile = mesh->detour()->getTile(0);
        for (int i = 0; i < tile->header->polyCount; ++i) {
            const dtPoly& poly = tile->polys[i];
            for (int k = 0; k < poly.vertCount; ++k) {
                const float* a = &tile->verts[poly.verts[k] * 3];
                const float* b = &tile->verts[poly.verts[(k + 1) % poly.vertCount] * 3];
                for (float lift : {0.0f, 0.4f, -0.3f, 2.5f}) {
                    points.emplace_back(a[0], a[1] + lift, a[2]);                                     // corner
                    points.emplace_back((a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f + lift, (a[2] + b[2]) * 0.5f);  // edge
                }
            }
        }
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> across(-36.0f, 36.0f), up(-2.0f, 6.0f);
        for (int i = 0; i < 3000; ++i) points.emplace_back(across(rng), up(rng), across(rng));

        const glm::vec3 extents[] = {mesh->searchExtents(), {0.05f, 4.0f, 0.05f}, {8.0f, 8.0f, 8.0f}, {60, 60, 60}};
        for (const glm::vec3& ext : extents) {
            NavQueryMemo memo(64, mesh->polyCount());
            for (const glm::vec3& p : points) {
                glm::vec3 want(7.f), got(7.f);
                dtPolyRef wantRef = 0;
                q->findNearestPoly(&p.x, &ext.x, &filter, &wantRef, &want.x);
                std::uint32_t gotRef = 0;
                memo.FindNearestPoly(*q, filter, &p.x, &ext.x, gotRef, &got.x);
                ASSERT_EQ(gotRef, wantRef) << p.x << " " << p.y << " " << p.z << " box " << ext.x;
                if (wantRef) ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << p.x << " " << p.y << " " << p.z;
                else ASSERT_EQ(got, glm::vec3(7.f));
            }
        }
        mostPolys = std::max(mostPolys, mesh->polyCount());
    }
    EXPECT_GT(mostPolys, 64) << "the widest box must hold more polygons than the memo searches itself";
}

}  // namespace
}  // namespace cy
