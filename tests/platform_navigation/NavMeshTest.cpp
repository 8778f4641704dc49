// Building meshes from code-made scenes and querying paths and points on them.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "NavTestScenes.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshBuilder.h"

namespace cy {
namespace {

using navtest::DistXZ;
using navtest::FloorScene;
using navtest::Obstacle;
using navtest::SegmentHitsSquare;

class NavMeshScene : public ::testing::TestWithParam<Obstacle> {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use `mesh_` without
    // checking it again.
    void SetUp() override {
        mesh_ = NavMeshBuilder::Build(FloorScene(GetParam()), NavMeshBuildSettings{});
        ASSERT_NE(mesh_, nullptr);
    }
    std::shared_ptr<NavMesh> mesh_;
};

// The ends lie on opposite sides of the obstacle at the origin, so a path of only two corners
// would run straight through it.
TEST_P(NavMeshScene, PathAroundTheObstacleTurnsAndKeepsClear) {
    const glm::vec3 from(0.0f, 0.0f, -20.0f), to(0.0f, 0.0f, 20.0f);
    std::vector<glm::vec3> corners;
    NavPathStatus status{};
    ASSERT_TRUE(mesh_->FindPath(from, to, corners, &status));
    EXPECT_EQ(status, NavPathStatus::Complete);
    ASSERT_GT(corners.size(), 2u);
    EXPECT_LT(DistXZ(corners.front(), from), 0.01f);
    EXPECT_LT(DistXZ(corners.back(), to), 0.01f);
    // The mesh keeps about the agent radius (1.2 m) from the obstacle; 1 m must stay clear.
    for (size_t i = 1; i < corners.size(); ++i)
        EXPECT_FALSE(SegmentHitsSquare(corners[i - 1], corners[i], navtest::kObstacleHalf + 1.0f))
            << "segment " << i << " cuts the obstacle";
}

TEST_P(NavMeshScene, StraightPathHasOnlyStartAndEnd) {
    const glm::vec3 from(-20.0f, 0.5f, -20.0f), to(-20.0f, 0.5f, 20.0f);
    // Starts with a stray point: the path must replace the old content, as appending would give
    // three corners instead of two.
    std::vector<glm::vec3> corners{{1, 2, 3}};
    ASSERT_TRUE(mesh_->FindPath(from, to, corners));
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_LT(DistXZ(corners[0], from), 0.01f);
    EXPECT_LT(DistXZ(corners[1], to), 0.01f);
    // Snapped down onto the floor.
    EXPECT_NEAR(corners[0].y, 0.0f, 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Obstacles, NavMeshScene, ::testing::Values(Obstacle::Box, Obstacle::Volume),
                         [](const auto& info) { return info.param == Obstacle::Box ? "Box" : "Volume"; });

TEST(NavMeshPath, EndsOffTheMeshGiveNoPathAndNoCorners) {
    auto mesh = NavMeshBuilder::Build(FloorScene(Obstacle::Box), {});
    ASSERT_NE(mesh, nullptr);
    std::vector<glm::vec3> corners{{1, 2, 3}};
    // Status and corners start out looking like a success, so the checks prove that a failed query
    // resets both.
    NavPathStatus status = NavPathStatus::Complete;
    EXPECT_FALSE(mesh->FindPath({-20, 0, -20}, {100, 0, 100}, corners, &status));
    EXPECT_TRUE(corners.empty());
    EXPECT_EQ(status, NavPathStatus::Failed);
    // 10 m above the floor is off the mesh too (cars in the air).
    EXPECT_FALSE(mesh->FindPath({-20, 0, -20}, {20, 10, 20}, corners));
    // The same rule with the start off the mesh instead of the end.
    EXPECT_FALSE(mesh->FindPath({100, 0, 100}, {-20, 0, -20}, corners));
    EXPECT_TRUE(corners.empty());
}

TEST(NavMeshPath, UnreachableTargetOnTheMeshEndsAtTheNearestReachablePoint) {
    // The top of the 3 m box is walkable but cut off from the floor.
    auto mesh = NavMeshBuilder::Build(FloorScene(Obstacle::Box), {});
    ASSERT_NE(mesh, nullptr);
    std::vector<glm::vec3> corners;
    NavPathStatus status{};
    // The target is 0.2 m above the box top and snaps onto it, so both ends are on the mesh. That
    // is why the query succeeds with a Partial status instead of failing.
    ASSERT_TRUE(mesh->FindPath({0, 0, -20}, {0, 3.2f, 0}, corners, &status));
    EXPECT_EQ(status, NavPathStatus::Partial);
    ASSERT_GE(corners.size(), 2u);
    // The larger of |x| and |z| measures distance from the centre in square rings, matching the
    // square obstacle: it exceeds the half size exactly when the point is outside the footprint.
    // The path must end outside, but within 3 m of the side.
    const float r = std::max(std::fabs(corners.back().x), std::fabs(corners.back().z));
    EXPECT_GT(r, navtest::kObstacleHalf);
    EXPECT_LT(r, navtest::kObstacleHalf + 3.0f);
    // Floor height, so the path stopped beside the box and not on its top.
    EXPECT_NEAR(corners.back().y, 0.0f, 0.3f);
}

// A ramp angle in degrees and the status expected for a path from the floor to the platform.
struct RampCase {
    const char* name;
    float slopeDeg;
    NavPathStatus expected;
};

class NavMeshRamp : public ::testing::TestWithParam<RampCase> {};

// Start and target are the same for both slopes; only the ramp angle decides. At 20 degrees the
// path completes, while at 60 the platform is still on the mesh but cut off, so the path is
// Partial.
TEST_P(NavMeshRamp, PlatformIsReachedOnlyUpAGentleRamp) {
    auto mesh = NavMeshBuilder::Build(navtest::RampScene(GetParam().slopeDeg), {});
    ASSERT_NE(mesh, nullptr);
    std::vector<glm::vec3> corners;
    NavPathStatus status{};
    ASSERT_TRUE(mesh->FindPath({-20, 0, 0}, {16, 3, 0}, corners, &status));
    EXPECT_EQ(status, GetParam().expected);
    // A partial path ends somewhere short of the platform, so its final height is only checked
    // when the path completes.
    if (GetParam().expected == NavPathStatus::Complete) {
        EXPECT_NEAR(corners.back().y, 3.0f, 0.3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Slopes, NavMeshRamp,
                         ::testing::Values(RampCase{"Gentle20", 20.0f, NavPathStatus::Complete},
                                           RampCase{"Steep60", 60.0f, NavPathStatus::Partial}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NavMeshPoints, SamplePositionSnapsWithinTheSphereOnly) {
    auto mesh = NavMeshBuilder::Build(FloorScene(Obstacle::Volume), {});
    ASSERT_NE(mesh, nullptr);
    glm::vec3 out(0.0f);
    // The floor is 1.5 m below the point, inside the 2 m radius, and the snap goes straight down
    // without moving sideways.
    ASSERT_TRUE(mesh->SamplePosition({-20, 1.5f, -20}, 2.0f, out));
    EXPECT_LT(DistXZ(out, {-20, 0, -20}), 0.01f);
    EXPECT_NEAR(out.y, 0.0f, 0.3f);
    // Beside the carved square: the nearest point is on its eroded rim.
    ASSERT_TRUE(mesh->SamplePosition({0, 0, 0}, 10.0f, out));
    EXPECT_GT(std::max(std::fabs(out.x), std::fabs(out.z)), navtest::kObstacleHalf);
    // Three refusals: the floor is 5 m away with a 2 m radius; the centre of the carved square,
    // which succeeded with 10 m above, has no mesh within 2 m; and a negative radius fails even
    // for a point on the floor.
    EXPECT_FALSE(mesh->SamplePosition({-20, 5.0f, -20}, 2.0f, out));
    EXPECT_FALSE(mesh->SamplePosition({0, 0, 0}, 2.0f, out));
    EXPECT_FALSE(mesh->SamplePosition({-20, 0, -20}, -1.0f, out));

    // 1.5 m out and 1.5 m up from the mesh edge is inside a 2 m search cube but 2.12 m away.
    glm::vec3 edge(0.0f);
    // The rim is asked of the mesh instead of written down, so the offset below is measured from
    // where the mesh really ends, however far the build eroded it.
    ASSERT_TRUE(mesh->SamplePosition({40, 0, 0}, 20.0f, edge));
    const glm::vec3 beyond = edge + glm::vec3(1.5f, 1.5f, 0.0f);
    EXPECT_FALSE(mesh->SamplePosition(beyond, 2.0f, out));
    // The same point is accepted once the radius exceeds its distance of about 2.12 m, so the
    // refusal above came from the radius alone.
    EXPECT_TRUE(mesh->SamplePosition(beyond, 2.2f, out));
}

// Height counts as well as position: 0.3 m above the floor is still on the mesh, 10 m above the
// same spot is not.
TEST(NavMeshPoints, IsOnMeshOnlyOverWalkableGround) {
    auto mesh = NavMeshBuilder::Build(FloorScene(Obstacle::Volume), {});
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->IsOnMesh({-20, 0.3f, -20}));
    EXPECT_FALSE(mesh->IsOnMesh({0, 0, 0}));         // carved
    EXPECT_FALSE(mesh->IsOnMesh({29.7f, 0, 0}));     // within the agent radius of the edge
    EXPECT_FALSE(mesh->IsOnMesh({100, 0, 100}));     // outside
    EXPECT_FALSE(mesh->IsOnMesh({-20, 10.0f, -20})); // far above
}

// Input for one build that must fail. Most cases spoil either the geometry or the settings and
// leave the other at a good value, so the null result has a single cause.
struct BadBuild {
    const char* name;
    NavGeometry geometry;
    NavMeshBuildSettings settings;
};

// Returns a fresh plain floor on each call, so a case can alter its copy without affecting the
// others.
NavGeometry Floor() { return FloorScene(Obstacle::None); }

class NavMeshBadBuild : public ::testing::TestWithParam<BadBuild> {};

TEST_P(NavMeshBadBuild, ReturnsNull) {
    EXPECT_EQ(NavMeshBuilder::Build(GetParam().geometry, GetParam().settings), nullptr);
}

// The lambdas are called on the spot, so each case holds finished values. "DownwardFloor" swaps
// the two x bounds, which reverses the winding and turns the surface face down. "HugeArea" is
// 10,000 by 10,000 units. "TooManyVertsPerPoly" asks for 7 where Detour's usual limit is 6, and
// "BadVolume" has an outline of two points, which encloses no area.
INSTANTIATE_TEST_SUITE_P(
    Inputs, NavMeshBadBuild,
    ::testing::Values(
        BadBuild{"Empty", NavGeometry{}, {}},
        BadBuild{"IndexOutOfRange", [] { auto g = Floor(); g.indices.back() = 99; return g; }(), {}},
        BadBuild{"NegativeIndex", [] { auto g = Floor(); g.indices[0] = -1; return g; }(), {}},
        BadBuild{"NaNVertex", [] { auto g = Floor(); g.vertices[1] = std::numeric_limits<float>::quiet_NaN(); return g; }(), {}},
        BadBuild{"DownwardFloor", [] { NavGeometry g; g.AddFloor(30, -30, -30, 30, 0); return g; }(), {}},
        BadBuild{"HugeArea", [] { NavGeometry g; g.AddFloor(-5000, -5000, 5000, 5000, 0); return g; }(), {}},
        BadBuild{"ZeroCellSize", Floor(), [] { NavMeshBuildSettings s; s.cellSize = 0; return s; }()},
        BadBuild{"TooManyVertsPerPoly", Floor(), [] { NavMeshBuildSettings s; s.vertsPerPoly = 7; return s; }()},
        BadBuild{"BadVolume", [] { auto g = Floor(); g.AddVolume({{0, 0, 0}, {1, 0, 0}}, 0, 1); return g; }(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cy
