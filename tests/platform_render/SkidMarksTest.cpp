// Skid marks: points join into strips of quads across the direction of travel, and the
// ring keeps the newest marks.

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/SkidMarks.h"

namespace cy {
namespace {

// Creates the marks component for each test and offers Quads(), which copies the quads out in the
// order they are visited so that a test can index them. The component belongs to its object, so
// the fixture only holds a pointer.
struct SkidMarksTest : ::testing::Test {
    Engine engine;
    SkidMarks* marks = nullptr;
    void SetUp() override { marks = CreateGameObject("Skidmarks")->AddComponent<SkidMarks>(); }
    std::vector<SkidQuad> Quads() const {
        std::vector<SkidQuad> out;
        marks->ForEachQuad([&out](const SkidQuad& q) { out.push_back(q); });
        return out;
    }
};

TEST_F(SkidMarksTest, PointsOfAWheelJoinIntoAStrip) {
    int last = -1;
    // The first call passes -1 to start a strip and each later one passes the index it got back,
    // so 5 points make 4 quads.
    for (int i = 0; i < 5; ++i) last = marks->AddSkidMark({0.f, 0.f, static_cast<float>(i)}, {0, 1, 0}, 0.4f, 0.5f, last);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 4u);
    // The first quad runs from z = 0 to z = 1. Corners 0 and 1 lie at its start, half the width of
    // 0.4 to each side, and corner 2 lies at its end.
    const SkidQuad& q = quads.front();
    EXPECT_NEAR(q.corners[0].x, -0.2f, 1e-5f) << "left of the direction of travel";
    EXPECT_NEAR(q.corners[1].x, 0.2f, 1e-5f);
    EXPECT_NEAR(q.corners[0].z, 0.f, 1e-5f);
    EXPECT_NEAR(q.corners[2].z, 1.f, 1e-5f);
    EXPECT_NEAR(q.corners[3].y, marks->groundOffset, 1e-6f) << "lifted off the ground";
    EXPECT_FLOAT_EQ(q.alphaTo, 0.5f);

    // A second wheel starts its own strip; nothing bridges the two.
    int other = marks->AddSkidMark({5, 0, 0}, {0, 1, 0}, 0.4f, 1.f, -1);
    other = marks->AddSkidMark({5, 0, 1}, {0, 1, 0}, 0.4f, 1.f, other);
    EXPECT_EQ(Quads().size(), 5u);

    // A point only 0.05 from the last returns the old index, and the version stays the same
    // because no mark was added.
    const std::uint32_t v = marks->version();
    EXPECT_EQ(marks->AddSkidMark({5.f, 0.f, 1.05f}, {0, 1, 0}, 0.4f, 1.f, other), other) << "too close: skipped";
    EXPECT_EQ(marks->version(), v);

    std::vector<SkidMarks*> sets;
    RenderSystem::Get().CollectSkidMarks(sets);
    EXPECT_EQ(sets, std::vector<SkidMarks*>{marks});
    marks->Clear();
    EXPECT_EQ(marks->quadCount(), 0);
}

TEST_F(SkidMarksTest, TheRingKeepsTheNewestMarks) {
    marks->maxMarks = 8;
    int last = -1;
    // Of the 20 points only the last 8 remain, at z = 12 to 19.
    for (int i = 0; i < 20; ++i) last = marks->AddSkidMark({0.f, 0.f, static_cast<float>(i)}, {0, 1, 0}, 0.3f, 1.f, last);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 7u) << "8 sections hold 7 joins";
    EXPECT_NEAR(quads.back().corners[2].z, 19.f, 1e-5f);
    EXPECT_NEAR(quads.front().corners[0].z, 12.f, 1e-5f);
    // A wheel holding an index that has left the ring starts afresh.
    const int fresh = marks->AddSkidMark({9, 0, 0}, {0, 1, 0}, 0.3f, 1.f, 0);
    // The new point pushes out the one at z = 12, leaving 7 old points with 6 joins.
    EXPECT_EQ(marks->quadCount(), 6) << "the new point joins nothing and the oldest join is gone";
    // Indices keep rising instead of wrapping with the ring, which is how an old index can be told
    // from a current one.
    EXPECT_GT(fresh, last);
}

}  // namespace
}  // namespace cy
