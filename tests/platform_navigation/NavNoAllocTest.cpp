// The per-frame navigation calls must not allocate once warmed up: path queries into a
// vector with capacity, point queries, and the crowd's destination, warp and update.

#include <gtest/gtest.h>

#include "../support/CountingNew.h"
#include "NavTestScenes.h"
#include "platform/navigation/NavCrowd.h"
#include "platform/navigation/NavMeshBuilder.h"

namespace cy {
namespace {

TEST(NavNoAlloc, QueriesAndCrowdStepsDoNotAllocate) {
    auto mesh = NavMeshBuilder::Build(navtest::FloorScene(navtest::Obstacle::Box), {});
    ASSERT_NE(mesh, nullptr);
    NavCrowd crowd(mesh);
    NavAgentParams p;
    p.radius = 2.0f;
    p.speed = 20.0f;
    p.acceleration = 20.0f;
    std::vector<NavAgentId> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(crowd.AddAgent({-20.0f + 5.0f * i, 0, -20}, p));

    std::vector<glm::vec3> corners;
    corners.reserve(NavQuery::kMaxCorners);
    glm::vec3 out;
    long allocations = 0;
    {
        cytest::CountingNew counter;
        for (int frame = 0; frame < 200; ++frame) {
            mesh->FindPath({0, 0, -20}, {0, 0, 20}, corners);   // around
            mesh->FindPath({-20, 0, -20}, {-20, 0, 20}, corners);  // straight
            mesh->FindPath({0, 0, -20}, {0, 3.2f, 0}, corners);  // partial
            mesh->FindPath({0, 0, -20}, {100, 0, 100}, corners);  // off the mesh
            mesh->SamplePosition({3, 1, 3}, 5.0f, out);
            mesh->IsOnMesh({-20, 0, -20});
            if (frame % 5 == 0) {
                for (size_t i = 0; i < ids.size(); ++i) {
                    crowd.Warp(ids[i], crowd.Position(ids[i]));
                    crowd.SetDestination(ids[i], {20.0f - 5.0f * static_cast<float>(i), 0, 20});
                }
            }
            crowd.Update(0.02f);
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(corners.capacity(), 0u);
}

}  // namespace
}  // namespace cy
