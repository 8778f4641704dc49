// The path search must give Detour's own answer, polygon for polygon and status for status:
// across open floors, around obstacles, through a yard of pillars where many routes cost the
// same (ties must pop in Detour's order), to places it cannot reach, and into short buffers.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>

#include "NavTestScenes.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavPathSearch.h"

namespace cy {
namespace {

struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

NavGeometry PillarYard() {
    NavGeometry g = navtest::FloorScene(navtest::Obstacle::None);
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            g.AddBox({i * 8.0f - 1.0f, 0.0f, j * 8.0f - 1.0f}, {i * 8.0f + 1.0f, 2.0f, j * 8.0f + 1.0f});
    return g;
}

/// Floor plus a platform with no way up: its top is on the mesh but out of reach.
NavGeometry Island() {
    NavGeometry g = navtest::FloorScene(navtest::Obstacle::None);
    g.AddBox({10.0f, 0.0f, -5.0f}, {20.0f, 3.0f, 5.0f});
    return g;
}

TEST(NavPathSearch, PathsAndStatusesAreDetoursOwn) {
    const NavGeometry scenes[] = {navtest::FloorScene(navtest::Obstacle::Box), navtest::RampScene(20.0f), PillarYard(),
                                  Island()};
    int partials = 0, longer = 0;
    for (const NavGeometry& scene : scenes) {
        const std::shared_ptr<NavMesh> mesh = NavMeshBuilder::Build(scene, {});
        ASSERT_NE(mesh, nullptr);
        const dtNavMesh& nav = *mesh->detour();
        std::unique_ptr<dtNavMeshQuery, QueryDeleter> q(dtAllocNavMeshQuery());
        ASSERT_TRUE(dtStatusSucceed(q->init(&nav, mesh->polyCount())));
        dtQueryFilter filter;
        filter.setIncludeFlags(0xffff);
        filter.setExcludeFlags(0);

        NavPathSearch search(mesh->polyCount());
        ASSERT_TRUE(search.Usable(nav));
        ASSERT_EQ(search.polyCount(), mesh->polyCount());

        std::mt19937 rng(5);
        std::uniform_real_distribution<float> across(-29.0f, 29.0f);
        const float ext[3] = {2.0f, 4.0f, 2.0f};
        // Random ends, then ends mirrored about the middle, where routes either side of an
        // obstacle can cost exactly the same.
        for (int i = 0; i < 1500 + 15 * 15; ++i) {
            float a[3] = {across(rng), 0.3f, across(rng)};
            float b[3] = {across(rng), (i % 3 == 0) ? 3.3f : 0.3f, across(rng)};
            if (i >= 1500) {
                const float x = -28.0f + 4.0f * static_cast<float>((i - 1500) % 15);
                const float z = -28.0f + 4.0f * static_cast<float>((i - 1500) / 15);
                a[0] = x, a[2] = z, b[0] = -x, b[2] = -z, b[1] = 0.3f;
            }
            dtPolyRef ra = 0, rb = 0;
            float pa[3], pb[3];
            q->findNearestPoly(a, ext, &filter, &ra, pa);
            q->findNearestPoly(b, ext, &filter, &rb, pb);
            if (!ra || !rb) continue;
            // Full buffers, and buffers too short for the path.
            for (int maxPath : {256, 3}) {
                std::vector<dtPolyRef> want(static_cast<size_t>(maxPath)), got(static_cast<size_t>(maxPath));
                int nWant = -1, nGot = -2;
                const dtStatus sWant = q->findPath(ra, rb, pa, pb, &filter, want.data(), &nWant, maxPath);
                const dtStatus sGot = search.FindPath(nav, ra, rb, pa, pb, filter, got.data(), &nGot, maxPath);
                ASSERT_EQ(sGot, sWant) << "search " << i << " buffer " << maxPath;
                ASSERT_EQ(nGot, nWant) << "search " << i << " buffer " << maxPath;
                want.resize(static_cast<size_t>(nWant));
                got.resize(static_cast<size_t>(nGot));
                ASSERT_EQ(got, want) << "search " << i << " buffer " << maxPath;
                if (maxPath == 256 && (sWant & DT_PARTIAL_RESULT)) ++partials;
                if (sWant & DT_BUFFER_TOO_SMALL) ++longer;
            }
        }
    }
    EXPECT_GT(partials, 0) << "no search met an unreachable target";
    EXPECT_GT(longer, 0) << "no search overflowed its buffer";
}

TEST(NavPathSearch, BadArgumentsFailAsDetourDoes) {
    const std::shared_ptr<NavMesh> mesh = NavMeshBuilder::Build(navtest::FloorScene(navtest::Obstacle::Box), {});
    ASSERT_NE(mesh, nullptr);
    const dtNavMesh& nav = *mesh->detour();
    NavPathSearch search(mesh->polyCount());
    ASSERT_TRUE(search.Usable(nav));
    dtQueryFilter filter;
    const dtPolyRef first = nav.getPolyRefBase(nav.getTile(0));
    const float p[3] = {0, 0, 0};
    dtPolyRef path[4];
    int n = 7;
    EXPECT_TRUE(dtStatusFailed(search.FindPath(nav, 0, first, p, p, filter, path, &n, 4)));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(dtStatusFailed(search.FindPath(nav, first, first + 100000, p, p, filter, path, &n, 4)));
    EXPECT_TRUE(dtStatusFailed(search.FindPath(nav, first, first, p, p, filter, path, &n, 0)));
    EXPECT_TRUE(dtStatusSucceed(search.FindPath(nav, first, first, p, p, filter, path, &n, 4)));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(path[0], first);
}

}  // namespace
}  // namespace cy
