// Corridor moves and polygon heights must be Detour's own, bit for bit: small steps inside a
// polygon (done by us), steps across polygons and into walls (handed to Detour), on flat
// floors and on a ramp, where heights come from sloped detail triangles.

#include <gtest/gtest.h>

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
#include "platform/navigation/NavSurfaceMove.h"

namespace cy {
namespace {

// Checks NavPolyHeight against Detour's getPolyHeight, and NavMovePosition against
// dtPathCorridor::movePosition, on a floor with a box and on a ramp. Make builds mesh, query and
// filter for a scene, and both tests run over the two scenes. The height test takes its sample
// points from the detail triangles themselves. The move test walks two corridors side by side from
// the same start and compares position, target and path after each step, so the first difference
// is caught where it arises.
struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
using QueryPtr = std::unique_ptr<dtNavMeshQuery, QueryDeleter>;

// The order of the fields matters: the query points into the mesh, so it is declared later and
// destroyed first.
struct Scene {
    std::shared_ptr<NavMesh> mesh;
    QueryPtr query;
    dtQueryFilter filter;
};

Scene Make(const NavGeometry& g) {
    Scene s;
    s.mesh = NavMeshBuilder::Build(g, {});
    // A failed build returns a scene without mesh or query, so callers check mesh before touching
    // either.
    if (!s.mesh) return s;
    s.query.reset(dtAllocNavMeshQuery());
    s.query->init(s.mesh->detour(), 512);
    s.filter.setIncludeFlags(0xffff);
    s.filter.setExcludeFlags(0);
    return s;
}

std::vector<NavGeometry> Scenes() {
    // At 25 degrees the ramp runs 3 / tan(25°), about 6.43 m, and so starts near x = 3.57.
    return {navtest::FloorScene(navtest::Obstacle::Box), navtest::RampScene(25.0f)};
}

TEST(NavSurfaceMove, PolygonHeightsAreDetoursOwnAtCornersEdgesAndInside) {
    for (const NavGeometry& g : Scenes()) {
        const Scene s = Make(g);
        ASSERT_NE(s.mesh, nullptr);
        const dtNavMesh& nav = *s.mesh->detour();
        const dtMeshTile* tile = nav.getTile(0);
        const dtPolyRef base = nav.getPolyRefBase(tile);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        int over = 0;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            const dtPolyDetail& pd = tile->detailMeshes[p];
            // Corner numbers of a detail triangle first count through the polygon's own vertices
            // and then the extra detail ones. With vertCount 4, number 3 is the polygon's last
            // vertex and number 5 is detailVerts entry vertBase + 1.
            auto vert = [&](unsigned char k) {
                return k < poly.vertCount ? &tile->verts[poly.verts[k] * 3]
                                          : &tile->detailVerts[(pd.vertBase + (k - poly.vertCount)) * 3];
            };
            std::vector<glm::vec3> points;
            for (int j = 0; j < pd.triCount; ++j) {
                // Each detail triangle takes four bytes, three corner numbers and one byte of edge
                // flags, hence the stride of 4.
                const unsigned char* t = &tile->detailTris[(pd.triBase + j) * 4];
                const glm::vec3 a(vert(t[0])[0], vert(t[0])[1], vert(t[0])[2]);
                const glm::vec3 b(vert(t[1])[0], vert(t[1])[1], vert(t[1])[2]);
                const glm::vec3 c(vert(t[2])[0], vert(t[2])[1], vert(t[2])[2]);
                // One corner and the three edge midpoints: points shared between triangles or on
                // the outline, where rounding decides which triangle answers.
                points.insert(points.end(), {a, (a + b) * 0.5f, (b + c) * 0.5f, (a + c) * 0.5f});
                for (int k = 0; k < 4; ++k) {
                    // Scaling v by 1 - u keeps u + v at or below 1, so the point stays within the
                    // triangle. With u = 0.5 and a second draw of 0.5, v is 0.25 and corner a
                    // keeps the remaining weight of 0.25.
                    const float u = unit(rng), v = unit(rng) * (1.0f - u);
                    points.push_back(a + (b - a) * u + (c - a) * v);
                }
            }
            points.emplace_back(1000.0f, 0.0f, 1000.0f);  // nowhere near it
            for (const glm::vec3& pt : points) {
                // Both start from the same odd value, so a call that writes a height on one side
                // only shows up even when both report failure.
                float want = -7.0f, got = -7.0f;
                // &pt.x passes the vector as three floats in a row, the form Detour takes
                // positions in.
                const dtStatus sw = s.query->getPolyHeight(base | static_cast<dtPolyRef>(p), &pt.x, &want);
                const dtStatus sg = NavPolyHeight(nav, *s.query, base | static_cast<dtPolyRef>(p), &pt.x, &got);
                ASSERT_EQ(sg, sw) << p << ": " << pt.x << " " << pt.y << " " << pt.z;
                ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << p << ": " << pt.x << " " << pt.z;
                if (dtStatusSucceed(sw)) ++over;
            }
        }
        // Agreement on failures alone would prove nothing, so some points must have found a
        // height.
        EXPECT_GT(over, 0);
        float h = 0.0f;
        // Handle 0 with a null position: both must refuse it with the same status.
        EXPECT_EQ(NavPolyHeight(nav, *s.query, 0, nullptr, &h), s.query->getPolyHeight(0, nullptr, &h));
    }
}

// Two corridors with the same path, one moved by Detour and one by us, step after step:
// walking in small steps, striding across polygons, pushing into the obstacle and the floor's
// edge, and standing still.
TEST(NavSurfaceMove, CorridorMovesMatchDetourStepForStep) {
    for (const NavGeometry& g : Scenes()) {
        const Scene s = Make(g);
        ASSERT_NE(s.mesh, nullptr);
        const dtNavMesh& nav = *s.mesh->detour();
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> across(-29.0f, 29.0f), turn(-3.1416f, 3.1416f);
        // Path, scratch buffer and corridors share one capacity, 128, which is also the limit
        // passed to findPath and NavMovePosition.
        std::vector<dtPolyRef> scratch(128), path(128);
        const float ext[3] = {2.0f, 4.0f, 2.0f};
        int ours = 0, handedOn = 0, reportedInside = 0;
        for (int walk = 0; walk < 60; ++walk) {
            const float a[3] = {across(rng), 0.5f, across(rng)};
            const float b[3] = {across(rng), 0.5f, across(rng)};
            dtPolyRef ra = 0, rb = 0;
            float pa[3], pb[3];
            s.query->findNearestPoly(a, ext, &s.filter, &ra, pa);
            s.query->findNearestPoly(b, ext, &s.filter, &rb, pb);
            // A point without a polygon nearby, such as one under the obstacle, gives no walk.
            if (!ra || !rb) continue;
            int n = 0;
            s.query->findPath(ra, rb, pa, pb, &s.filter, path.data(), &n, 128);
            dtPathCorridor want, got;
            want.init(128);
            got.init(128);
            want.reset(ra, pa);
            got.reset(ra, pa);
            want.setCorridor(pb, path.data(), n);
            got.setCorridor(pb, path.data(), n);
            // Every third walk strides 6 m, to cross polygons and run into edges; the others take
            // 0.6 m steps that often stay within one polygon.
            const float stride = walk % 3 == 0 ? 6.0f : 0.6f;
            float heading = turn(rng);
            for (int step = 0; step < 80; ++step) {
                // The heading drifts by up to 0.2 × 3.1416, about 0.63 rad or 36 degrees, per
                // step.
                heading += turn(rng) * 0.2f;
                const float* at = want.getPos();
                // Each tenth step has length zero, which covers standing still.
                const float len = step % 10 == 9 ? 0.0f : stride;
                // The goal is measured from Detour's corridor and given to both. It lies 0.2 m
                // above the current position, so the height of the result has to come from the
                // mesh.
                const float to[3] = {at[0] + std::cos(heading) * len, at[1] + 0.2f, at[2] + std::sin(heading) * len};
                // Asked before the move, because moving can change the corridor's first polygon.
                // The height itself is not used, only whether the goal lies over that polygon.
                const bool inside = [&] {
                    float h;
                    return dtStatusSucceed(s.query->getPolyHeight(want.getFirstPoly(), to, &h));
                }();
                (inside ? ours : handedOn) += 1;
                const bool rw = want.movePosition(to, s.query.get(), &s.filter);
                bool saidInside = false;
                const bool rg = NavMovePosition(nav, *s.query, s.filter, got, to, scratch.data(), 128, &saidInside);
                ASSERT_EQ(rg, rw);
                // Reported inside only where Detour's own test finds the new position inside.
                if (saidInside) {
                    // This holds in one direction only: a goal inside the polygon need not be
                    // reported as such, but a report without it is an error.
                    ASSERT_TRUE(inside) << "walk " << walk << " step " << step;
                }
                reportedInside += saidInside;
                // ASSERT rather than EXPECT, since the corridors no longer match after a
                // difference and later steps would only repeat it.
                ASSERT_EQ(std::memcmp(got.getPos(), want.getPos(), 12), 0) << "walk " << walk << " step " << step;
                ASSERT_EQ(std::memcmp(got.getTarget(), want.getTarget(), 12), 0);
                // The lengths must agree before the path bytes are compared over want's length.
                ASSERT_EQ(got.getPathCount(), want.getPathCount()) << "walk " << walk << " step " << step;
                ASSERT_EQ(std::memcmp(got.getPath(), want.getPath(), sizeof(dtPolyRef) * want.getPathCount()), 0);
            }
        }
        // Both kinds of step must occur often, goals inside the first polygon and goals outside
        // it, or one branch would pass without being tried.
        EXPECT_GT(ours, 100);
        EXPECT_GT(handedOn, 100);
        EXPECT_GT(reportedInside, 100);
    }
}

}  // namespace
}  // namespace cy
