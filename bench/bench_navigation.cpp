// Navigation costs on a 120 m walled arena with ramps and a dozen obstacles, built in code:
// mesh build and cache load, path queries between random points, and crowd updates.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <spdlog/spdlog.h>

#include "platform/navigation/NavCrowd.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavMeshCache.h"
#include "platform/navigation/NavStraightPath.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

namespace {

using namespace cy;

// Metres from the centre to the inner face of each wall. RandomPoints draws inside this range, so
// changing it moves the walls and the sampled area together, while the platforms and obstacles
// below keep their fixed coordinates.
constexpr float kHalf = 60.0f;

NavGeometry Arena() {
    NavGeometry g;
    g.AddFloor(-kHalf, -kHalf, kHalf, kHalf, 0.0f);
    // Walls, 1 m thick and 3 m high.
    g.AddBox({-kHalf - 1, 0, -kHalf - 1}, {kHalf + 1, 3, -kHalf});
    g.AddBox({-kHalf - 1, 0, kHalf}, {kHalf + 1, 3, kHalf + 1});
    // The two walls before this one run 1 m past the floor at both ends and fill the corners, so
    // this pair stops at kHalf and does not overlap them.
    g.AddBox({-kHalf - 1, 0, -kHalf}, {-kHalf, 3, kHalf});
    g.AddBox({kHalf, 0, -kHalf}, {kHalf + 1, 3, kHalf});
    // Two platforms with ramps at 18 degrees, one jump ramp in the open.
    const float run = 3.0f / std::tan(glm::radians(18.0f));
    g.AddBox({30, 0, 30}, {45, 3, 45});
    // The ramp's upper edge meets the platform's edge at x = 30 and y = 3. With run = 3 /
    // tan(18°), about 9.23, its foot lies at x = 20.77. Changing the platform height without
    // changing run would alter the slope or leave a step.
    g.AddQuad({30 - run, 0, 33}, {30 - run, 0, 42}, {30, 3, 42}, {30, 3, 33});
    g.AddBox({-45, 0, -45}, {-30, 3, -30});
    // The first platform and ramp turned half a turn about the vertical axis, so x and z both
    // change sign and the corner order still matches.
    g.AddQuad({-30 + run, 0, -33}, {-30 + run, 0, -42}, {-30, 3, -42}, {-30, 3, -33});
    // Half the rise over half the run keeps the 18 degree slope: 1.5 m up over about 4.62 m. The
    // upper edge touches no platform and ends in a drop.
    g.AddQuad({-5, 0, 25}, {5, 0, 25}, {5, 1.5f, 25 + run / 2}, {-5, 1.5f, 25 + run / 2});
    // A dozen obstacles: boxes, turned boxes, and carved areas.
    const glm::vec3 boxes[][2] = {{{-8, 0, -8}, {8, 2.5f, 8}},     {{-40, 0, 10}, {-34, 2, 16}},
                                  {{20, 0, -30}, {26, 2, -24}},    {{-15, 0, -35}, {-10, 3, -20}},
                                  {{10, 0, 10}, {14, 1.5f, 14}},   {{40, 0, -10}, {44, 4, 5}},
                                  {{-25, 0, 30}, {-20, 2, 35}}};
    for (const auto& b : boxes) g.AddBox(b[0], b[1]);
    const float turned[][3] = {{-30, -5, 30}, {25, 5, 45}, {0, 40, 60}};
    for (const auto& t : turned) {
        // Each row of the table is x, z and a yaw in degrees. Translating before rotating makes
        // the box turn about its own centre; the other order would swing it around the arena's
        // origin.
        glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(t[0], 1.5f, t[1]));
        m = glm::rotate(m, glm::radians(t[2]), glm::vec3(0, 1, 0));
        g.AddBox(m, {6, 1.5f, 1.5f});
    }
    g.AddVolume({{15, 0, 25}, {15, 0, 30}, {20, 0, 30}, {20, 0, 25}}, -1, 2);
    g.AddVolume({{-50, 0, 45}, {-45, 0, 52}, {-40, 0, 45}}, -1, 2);
    return g;
}

// The function-local static builds the mesh on the first call and hands the same one to the path,
// crowd and string-pulling benchmarks. They call it before their timing loops, so the build is not
// measured, and repeated runs of a benchmark function reuse it. Callers dereference the result at
// once, so they depend on the build having succeeded.
const std::shared_ptr<NavMesh>& ArenaMesh() {
    static std::shared_ptr<NavMesh> mesh = [] {
        spdlog::set_level(spdlog::level::warn);
        return NavMeshBuilder::Build(Arena(), NavMeshBuildSettings{});
    }();
    return mesh;
}

// Random points snapped onto the floor level of the mesh, fixed seed.
std::vector<glm::vec3> RandomPoints(NavMesh& mesh, int count, unsigned seed) {
    std::mt19937 rng(seed);
    // The 2 m margin keeps the draws between -58 and 58, away from the foot of the walls.
    std::uniform_real_distribution<float> coord(-kHalf + 2, kHalf - 2);
    std::vector<glm::vec3> points;
    while (static_cast<int>(points.size()) < count) {
        glm::vec3 p;
        // A draw that finds no mesh nearby, such as one inside an obstacle, is thrown away and
        // redrawn, so the result holds exactly count points, but the loop ends only if the mesh
        // accepts enough of them. The braces fix the order of the two draws, x before z, which
        // keeps the sequence repeatable for a seed.
        if (mesh.SamplePosition({coord(rng), 0.5f, coord(rng)}, 1.0f, p)) points.push_back(p);
    }
    return points;
}

void BM_BuildArena(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    const NavGeometry g = Arena();
    int polys = 0;
    for (auto _ : state) {
        auto mesh = NavMeshBuilder::Build(g, {});
        // A failed build shows up as -1 in the polys counter instead of stopping the run.
        polys = mesh ? mesh->polyCount() : -1;
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["polys"] = polys;
}
BENCHMARK(BM_BuildArena)->Unit(benchmark::kMillisecond);

void BM_LoadArenaFromCache(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    // The process id keeps benchmark runs going on at the same time from sharing, or deleting,
    // each other's cache directory.
    const auto dir = std::filesystem::temp_directory_path() / ("cy_bench_navcache_" + std::to_string(::getpid()));
    const NavGeometry g = Arena();
    NavMeshCache cache(dir);
    // This untimed call fills the cache, so the calls in the loop can measure loading instead of
    // building.
    cache.GetOrBuild(g, {});
    bool hit = true;
    for (auto _ : state) {
        auto mesh = cache.GetOrBuild(g, {});  // includes hashing the geometry
        // One miss in any iteration leaves hit false for good, and the run is then reported as an
        // error, since its time would include a build.
        hit = hit && mesh && mesh->loadedFromCache();
        benchmark::DoNotOptimize(mesh);
    }
    // The key is made from the same geometry and default settings as the timed calls, so it names
    // the file they read. This must come before the directory is removed.
    state.counters["fileKiB"] = static_cast<double>(std::filesystem::file_size(cache.FileFor(NavMeshCache::Key(g, {})))) / 1024.0;
    if (!hit) state.SkipWithError("cache missed");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadArenaFromCache)->Unit(benchmark::kMicrosecond);

void BM_FindPathRandom(benchmark::State& state) {
    NavMesh& mesh = *ArenaMesh();
    const std::vector<glm::vec3> points = RandomPoints(mesh, 1024, 12345);
    std::vector<glm::vec3> corners;
    // Reserving up front keeps vector growth out of the first timed queries.
    corners.reserve(NavQuery::kMaxCorners);
    size_t i = 0, found = 0, cornerTotal = 0, queries = 0;
    for (auto _ : state) {
        const bool ok = mesh.FindPath(points[i], points[(i + 1) % points.size()], corners);
        found += ok;
        cornerTotal += corners.size();
        ++queries;
        // Stepping by two makes separate pairs: (0, 1), (2, 3) up to (1022, 1023), then back to
        // the start. That gives 512 different queries before they repeat.
        i = (i + 2) % points.size();
        benchmark::DoNotOptimize(corners.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(queries));
    state.counters["found%"] = 100.0 * static_cast<double>(found) / static_cast<double>(queries);
    state.counters["corners"] = static_cast<double>(cornerTotal) / static_cast<double>(queries);
}
BENCHMARK(BM_FindPathRandom)->Unit(benchmark::kMicrosecond);

// 25 opponent-like agents; arg 1 also replays the driver pattern: every 0.1 s each agent is
// warped to where it is and given its destination again.
void BM_CrowdUpdate25(benchmark::State& state) {
    NavMesh& mesh = *ArenaMesh();
    const bool driverPattern = state.range(0) != 0;
    const std::vector<glm::vec3> points = RandomPoints(mesh, 512, 777);
    NavCrowd crowd(ArenaMesh());
    NavAgentParams p;
    p.radius = 2.0f;
    p.height = 2.0f;
    p.speed = 55.0f;
    p.acceleration = 20.0f;
    p.stoppingDistance = 10.0f;
    p.avoidancePriority = 99;
    std::vector<NavAgentId> ids;
    std::vector<glm::vec3> goals;
    // Index of the next unused point. Setup takes a start and a goal per agent, so 25 agents use
    // points 0 to 49, and later goals carry on from 50, wrapping at 512.
    size_t next = 0;
    for (int i = 0; i < 25; ++i) {
        ids.push_back(crowd.AddAgent(points[next++], p));
        goals.push_back(points[next++]);
        crowd.SetDestination(ids.back(), goals.back());
    }
    int frame = 0;
    for (auto _ : state) {
        // Five frames of 0.02 s make the 0.1 s period. Frame 0 counts too, so the first update
        // already follows a warp.
        if (driverPattern && frame % 5 == 0) {
            for (size_t i = 0; i < ids.size(); ++i) {
                crowd.Warp(ids[i], crowd.Position(ids[i]));
                crowd.SetDestination(ids[i], goals[i]);
            }
        }
        crowd.Update(0.02f);
        // New goal for whoever has arrived.
        for (size_t i = 0; i < ids.size(); ++i) {
            // The 0.05 m of slack counts an agent as arrived when it halts just outside its
            // stopping distance, here up to 10.05 m. Without it such an agent could stand still
            // for the rest of the run and make the updates look cheaper.
            if (crowd.RemainingDistance(ids[i]) <= p.stoppingDistance + 0.05f) {
                goals[i] = points[next++ % points.size()];
                crowd.SetDestination(ids[i], goals[i]);
            }
        }
        ++frame;
    }
    // One item is one update of the whole crowd, not of one agent.
    state.SetItemsProcessed(static_cast<int64_t>(frame));
}
BENCHMARK(BM_CrowdUpdate25)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// String pulling of the polygon paths between random points: arg 0 through Detour's own
// findStraightPath, arg 1 through NavStraightPath (the same corners); the range is the corner
// buffer (4 as an agent's corridor, 256 as a driver's whole path).
void BM_StraightPath(benchmark::State& state) {
    NavMesh& mesh = *ArenaMesh();
    const bool ours = state.range(0) != 0;
    const int maxCorners = static_cast<int>(state.range(1));
    const std::vector<glm::vec3> points = RandomPoints(mesh, 256, 4242);
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(mesh.detour(), 4096);
    dtQueryFilter filter;
    const float ext[3] = {2.0f, 4.0f, 2.0f};
    struct Path {
        float from[3], to[3];
        std::vector<dtPolyRef> polys;
    };
    // The polygon paths are found before the timed loop, so it measures the string pulling alone.
    // The 256 points give at most 128 paths.
    std::vector<Path> paths;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        Path p;
        dtPolyRef a = 0, b = 0;
        query->findNearestPoly(&points[i].x, ext, &filter, &a, p.from);
        query->findNearestPoly(&points[i + 1].x, ext, &filter, &b, p.to);
        p.polys.resize(1024);
        int n = 0;
        // A reference of 0 means no polygon was found near that end. n then stays 0 and the pair
        // is dropped below. The ends passed on are the snapped ones, which lie on the first and
        // last search polygons.
        if (a && b) query->findPath(a, b, p.from, p.to, &filter, p.polys.data(), &n, 1024);
        p.polys.resize(static_cast<size_t>(n));
        if (n > 0) paths.push_back(std::move(p));
    }
    std::vector<float> corners(static_cast<size_t>(maxCorners) * 3);
    size_t i = 0, total = 0, calls = 0;
    for (auto _ : state) {
        // Cycles through the prepared paths. The modulo needs at least one of them.
        const Path& p = paths[i++ % paths.size()];
        int n = 0;
        const int np = static_cast<int>(p.polys.size());
        if (ours)
            NavStraightPath(*mesh.detour(), *query, p.from, p.to, p.polys.data(), np, corners.data(), nullptr, nullptr,
                            &n, maxCorners);
        else
            query->findStraightPath(p.from, p.to, p.polys.data(), np, corners.data(), nullptr, nullptr, &n, maxCorners);
        total += static_cast<size_t>(n);
        ++calls;
        benchmark::DoNotOptimize(corners.data());
    }
    dtFreeNavMeshQuery(query);
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["corners"] = static_cast<double>(total) / static_cast<double>(std::max<size_t>(1, calls));
}
// Runs the four combinations of implementation and buffer size. With room for 4 corners a long
// path is cut off early, so the corners counter has to be read together with the time.
BENCHMARK(BM_StraightPath)->ArgsProduct({{0, 1}, {4, 256}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
