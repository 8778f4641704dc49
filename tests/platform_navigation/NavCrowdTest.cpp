// Agents on the floor scene: arriving and stopping, braking, warping, handles, priorities.

#include <gtest/gtest.h>

#include <string>

#include "NavTestScenes.h"
#include "platform/navigation/NavCrowd.h"
#include "platform/navigation/NavMeshBuilder.h"

namespace cy {
namespace {

using navtest::DistXZ;
using navtest::FloorScene;
using navtest::Obstacle;

// Drives the crowd directly, without an engine: agents are added to a mesh of the floor scene,
// given destinations and stepped with Update, and their positions, velocities and remaining
// distances are checked. The mesh is built once and shared, while each test makes its own crowd,
// so agents and ids do not carry over. An agent must be on the mesh to take a destination, and it
// moves only during Update. With steps of 0.02 s, a loop bound such as 30 * 50 reads as 30
// seconds.
constexpr float kStep = 0.02f;

// The static is set on the first call and kept for the whole process, so the mesh is built once. A
// failed build would be kept as well, as a null pointer.
std::shared_ptr<NavMesh> SharedMesh() {
    static std::shared_ptr<NavMesh> mesh = NavMeshBuilder::Build(FloorScene(Obstacle::Box), {});
    return mesh;
}

// Stopping from 55 m/s at 20 m/s² would take 75.6 m, more than the 56.6 m straight from start to
// goal in the arrival test, so this agent is governed by its braking.
NavAgentParams CarAgent() {
    NavAgentParams p;
    p.radius = 2.0f;
    p.height = 2.0f;
    p.speed = 55.0f;
    p.acceleration = 20.0f;
    p.stoppingDistance = 10.0f;
    p.avoidancePriority = 99;
    p.autoBraking = true;
    return p;
}

// Height, priority and auto-braking stay at their defaults. From 6 m/s it needs 36 / 20 = 1.8 m to
// stop.
NavAgentParams Walker(float stoppingDistance) {
    NavAgentParams p;
    p.radius = 0.5f;
    p.speed = 6.0f;
    p.acceleration = 10.0f;
    p.stoppingDistance = stoppingDistance;
    return p;
}

struct ArrivalCase {
    const char* name;
    NavAgentParams params;
    float shortBy;  ///< how far inside the stopping distance it may come to rest, m
};

class NavCrowdArrival : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(NavCrowdArrival, ReachesTheDestinationAroundTheObstacleAndStopsAtTheStoppingDistance) {
    ASSERT_NE(SharedMesh(), nullptr);
    NavCrowd crowd(SharedMesh());
    const NavAgentParams& p = GetParam().params;
    const glm::vec3 start(-20, 0, -20), goal(20, 0, 20);  // the straight line crosses the box
    const NavAgentId id = crowd.AddAgent(start, p);
    ASSERT_TRUE(crowd.IsOnMesh(id));
    ASSERT_TRUE(crowd.SetDestination(id, goal));
    // The remaining distance is measured along the planned path, so going round the box makes it
    // longer than the straight line. It is there before the first update.
    EXPECT_GT(crowd.RemainingDistance(id), DistXZ(start, goal));

    float topSpeed = 0.0f;
    int stillSteps = 0;
    // Ends early after 25 still steps in a row, which is half a second at rest; otherwise it gives
    // up after 30 s.
    for (int i = 0; i < 30 * 50 && stillSteps < 25; ++i) {
        crowd.Update(kStep);
        const glm::vec3 pos = crowd.Position(id);
        ASSERT_FALSE(std::fabs(pos.x) < navtest::kObstacleHalf && std::fabs(pos.z) < navtest::kObstacleHalf)
            << "inside the obstacle at step " << i;
        const float speed = glm::length(crowd.Velocity(id));
        topSpeed = std::max(topSpeed, speed);
        // Any movement sets the count back to zero, so a short halt on the way does not pass for
        // arrival.
        stillSteps = speed < 1e-3f ? stillSteps + 1 : 0;
    }
    EXPECT_GE(stillSteps, 25) << "never came to rest";
    // An agent that never moves also collects 25 still steps, and this check catches it. The car
    // only has to beat 5 m/s, not reach its 55.
    EXPECT_GT(topSpeed, std::min(p.speed, 5.0f)) << "never got going";
    const float d = DistXZ(crowd.Position(id), goal);
    EXPECT_LE(d, p.stoppingDistance + 0.05f);
    // Together with the line above this sets a band: 5 to 10.05 m for the car, 2.7 to 3.05 m for
    // the walker that stops short.
    EXPECT_GE(d, p.stoppingDistance - GetParam().shortBy) << "rolled far past the stopping distance";
    EXPECT_LE(crowd.RemainingDistance(id), p.stoppingDistance + 0.05f);
    // Arriving does not clear the destination.
    EXPECT_TRUE(crowd.HasDestination(id));
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Agents, NavCrowdArrival,
                         // The car takes the last corner at over 25 m/s and swings wide, so
                         // part of its braking goes into the turn.
                         ::testing::Values(ArrivalCase{"WalkerToThePoint", Walker(0.0f), 0.3f},
                                           ArrivalCase{"WalkerStopsShort", Walker(3.0f), 0.3f},
                                           ArrivalCase{"OpponentCar", CarAgent(), 5.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Speed when the remaining path first drops to the stopping distance.
float SpeedOnReachingStoppingDistance(bool autoBraking) {
    NavCrowd crowd(SharedMesh());
    NavAgentParams p = Walker(5.0f);
    p.autoBraking = autoBraking;
    const NavAgentId id = crowd.AddAgent({-20, 0, -20}, p);
    EXPECT_TRUE(crowd.SetDestination(id, {-20, 0, 20}));
    for (int i = 0; i < 20 * 50; ++i) {
        crowd.Update(kStep);
        // The 5 cm of slack lets a braking agent count as arrived although it only creeps up to
        // the mark. At 0.05 m before it, braking at 10 m/s² allows about 1 m/s, under the caller's
        // limit of 2.
        if (crowd.RemainingDistance(id) <= p.stoppingDistance + 0.05f) return glm::length(crowd.Velocity(id));
    }
    // The failure has to be raised here, since the -1 returned next would satisfy the caller's
    // "less than 2" check.
    ADD_FAILURE() << "never reached the stopping distance";
    return -1.0f;
}

TEST(NavCrowd, AutoBrakingSlowsBeforeTheStoppingDistanceAndItsAbsenceDoesNot) {
    EXPECT_LT(SpeedOnReachingStoppingDistance(true), 2.0f);
    EXPECT_GT(SpeedOnReachingStoppingDistance(false), 5.5f);
}

TEST(NavCrowd, WarpMovesAtOnceKeepsVelocityAndLeavesTheMeshWhenOffIt) {
    NavCrowd crowd(SharedMesh());
    const NavAgentId id = crowd.AddAgent({-20, 0, -20}, Walker(0.0f));
    ASSERT_TRUE(crowd.SetDestination(id, {-20, 0, 20}));
    for (int i = 0; i < 50; ++i) crowd.Update(kStep);
    const glm::vec3 v = crowd.Velocity(id);
    ASSERT_GT(glm::length(v), 4.0f);

    // Back onto the "vehicle": snapped down to the floor, same velocity, path replanned.
    EXPECT_TRUE(crowd.Warp(id, {-22, 0.8f, -10}));
    EXPECT_LT(DistXZ(crowd.Position(id), {-22, 0, -10}), 0.01f);
    EXPECT_NEAR(crowd.Position(id).y, 0.0f, 0.3f);
    // Compared exactly, as a warp must hand the velocity on untouched.
    EXPECT_EQ(crowd.Velocity(id), v);
    crowd.Update(kStep);
    EXPECT_NEAR(crowd.RemainingDistance(id), DistXZ(crowd.Position(id), {-20, 0, 20}), 0.3f);

    // A car in the air: off the mesh, still, and it takes no destination.
    EXPECT_FALSE(crowd.Warp(id, {-20, 15, -20}));
    EXPECT_FALSE(crowd.IsOnMesh(id));
    EXPECT_EQ(crowd.Velocity(id), glm::vec3(0.0f));
    EXPECT_FALSE(crowd.SetDestination(id, {0, 0, 20}));
    crowd.Update(kStep);
    // Off the mesh the agent stays at the very point it was warped to, also after an update.
    EXPECT_EQ(crowd.Position(id), glm::vec3(-20, 15, -20));

    EXPECT_TRUE(crowd.Warp(id, {-20, 0, -20}));
    EXPECT_TRUE(crowd.SetDestination(id, {-20, 0, 0}));
}

TEST(NavCrowd, DestinationOffTheMeshIsRefusedAndTheOldOneKept) {
    NavCrowd crowd(SharedMesh());
    const NavAgentId id = crowd.AddAgent({-20, 0, -20}, Walker(0.0f));
    EXPECT_FALSE(crowd.SetDestination(id, {100, 0, 100}));
    EXPECT_FALSE(crowd.HasDestination(id));
    ASSERT_TRUE(crowd.SetDestination(id, {-20, 0, 0}));
    EXPECT_FALSE(crowd.SetDestination(id, {100, 0, 100}));
    EXPECT_TRUE(crowd.HasDestination(id));
    // Still the 20 m to the earlier goal: the refused call has not touched the path.
    EXPECT_NEAR(crowd.RemainingDistance(id), 20.0f, 0.2f);

    crowd.ResetPath(id);
    EXPECT_FALSE(crowd.HasDestination(id));
    EXPECT_EQ(crowd.RemainingDistance(id), 0.0f);
}

TEST(NavCrowd, StaleAndUnknownIdsAreHarmless) {
    // Room for two agents only, so the third one is turned away and a later one has to reuse a
    // freed slot.
    NavCrowd crowd(SharedMesh(), NavCrowdSettings{2});
    const NavAgentId a = crowd.AddAgent({-20, 0, -20}, Walker(0.0f));
    const NavAgentId b = crowd.AddAgent({20, 0, -20}, Walker(0.0f));
    ASSERT_NE(a, kNoNavAgent);
    ASSERT_NE(b, kNoNavAgent);
    EXPECT_EQ(crowd.AddAgent({0, 0, -20}, Walker(0.0f)), kNoNavAgent);  // full

    EXPECT_TRUE(crowd.Remove(a));
    EXPECT_FALSE(crowd.Remove(a));
    const NavAgentId c = crowd.AddAgent({-10, 0, -20}, Walker(0.0f));
    ASSERT_NE(c, kNoNavAgent);
    EXPECT_NE(c, a);  // the slot is reused, the id is not
    EXPECT_EQ(crowd.agentCount(), 2);

    // Three kinds of bad id: one whose slot now belongs to `c`, the "no agent" value, and one that
    // was not handed out here.
    for (NavAgentId stale : {a, kNoNavAgent, NavAgentId{0xffffffffu}}) {
        EXPECT_FALSE(crowd.Contains(stale));
        EXPECT_FALSE(crowd.SetDestination(stale, {0, 0, 20}));
        EXPECT_FALSE(crowd.Warp(stale, {0, 0, 20}));
        EXPECT_FALSE(crowd.IsOnMesh(stale));
        EXPECT_EQ(crowd.Params(stale), nullptr);
        crowd.SetSpeed(stale, 3.0f);
    }
    // The stale id shares its slot with `c`, so this shows that the warp above did not reach the
    // new agent.
    EXPECT_LT(DistXZ(crowd.Position(c), {-10, 0, -20}), 0.01f);
    crowd.SetSpeed(c, 9.0f);
    EXPECT_EQ(crowd.Speed(c), 9.0f);
    ASSERT_NE(crowd.Params(c), nullptr);
    EXPECT_EQ(crowd.Params(c)->speed, 9.0f);
}

TEST(NavCrowd, ARemovedAgentIsNoLongerAvoidedAndAReusedSlotMovesAtItsOwnPace) {
    NavCrowd crowd(SharedMesh(), NavCrowdSettings{3});
    NavAgentParams p = Walker(0.0f);
    p.radius = 1.0f;
    p.speed = 4.0f;
    const NavAgentId a = crowd.AddAgent({-15, 0, -20}, p);
    const NavAgentId blocker = crowd.AddAgent({0, 0, -20}, p);  // on A's line
    const NavAgentId far = crowd.AddAgent({20, 0, 20}, p);
    ASSERT_TRUE(crowd.Remove(blocker));
    ASSERT_TRUE(crowd.SetDestination(a, {15, 0, -20}));
    ASSERT_TRUE(crowd.SetDestination(far, {20, 0, 10}));
    float devA = 0.0f;
    // In 5 s A covers 4 * 5 - 0.8 = 19.2 m, from x = -15 to about 4, and so passes x = 0 within
    // the loop.
    for (int i = 0; i < 5 * 50; ++i) {  // A passes where the blocker stood
        crowd.Update(kStep);
        devA = std::max(devA, std::fabs(crowd.Position(a).z + 20.0f));
    }
    EXPECT_LT(devA, 0.05f) << "A swerved round an agent that was removed";

    // With three places and two agents left, the freed slot is the only one to be had.
    const NavAgentId reused = crowd.AddAgent({-20, 0, 20}, p);  // takes the blocker's slot
    ASSERT_NE(reused, kNoNavAgent);
    ASSERT_TRUE(crowd.SetDestination(reused, {-20, 0, 10}));
    for (int i = 0; i < 50; ++i) crowd.Update(kStep);
    const float oneSecond = DistXZ(crowd.Position(reused), {-20, 0, 20});
    EXPECT_GT(oneSecond, 1.0f) << "the agent in the reused slot moves";
    // One second from rest gives about 3.2 m. Stepped twice per update, the agent would get about
    // 7 m and break this limit.
    EXPECT_LT(oneSecond, p.speed + 0.05f) << "and is stepped once per update";
    for (int i = 0; i < 5 * 50; ++i) crowd.Update(kStep);
    EXPECT_LT(DistXZ(crowd.Position(a), {15, 0, -20}), 0.2f);
    EXPECT_LT(DistXZ(crowd.Position(reused), {-20, 0, 10}), 0.2f);
    EXPECT_LT(DistXZ(crowd.Position(far), {20, 0, 10}), 0.2f);
}

struct PriorityCase {
    const char* name;
    int priorityA, priorityB;
    // Keeping the line means straying less than 5 cm from z = -20.
    bool aKeepsLine, bKeepsLine;
};

class NavCrowdPriority : public ::testing::TestWithParam<PriorityCase> {};

// Two agents drive head-on along z = -20; the sideways deviation shows who gave way.
TEST_P(NavCrowdPriority, OnlyAgentsOfEqualOrHigherImportanceAreAvoided) {
    NavCrowd crowd(SharedMesh());
    NavAgentParams pa = Walker(0.0f), pb = Walker(0.0f);
    pa.radius = pb.radius = 1.0f;
    pa.speed = pb.speed = 4.0f;
    pa.avoidancePriority = GetParam().priorityA;
    pb.avoidancePriority = GetParam().priorityB;
    const NavAgentId a = crowd.AddAgent({-15, 0, -20}, pa);
    const NavAgentId b = crowd.AddAgent({15, 0, -20}, pb);
    ASSERT_TRUE(crowd.SetDestination(a, {15, 0, -20}));
    ASSERT_TRUE(crowd.SetDestination(b, {-15, 0, -20}));
    float devA = 0.0f, devB = 0.0f, closest = 1e9f;
    for (int i = 0; i < 15 * 50; ++i) {
        crowd.Update(kStep);
        devA = std::max(devA, std::fabs(crowd.Position(a).z + 20.0f));
        devB = std::max(devB, std::fabs(crowd.Position(b).z + 20.0f));
        closest = std::min(closest, DistXZ(crowd.Position(a), crowd.Position(b)));
    }
    // Compared as booleans, so the test also fails when an agent that should give way stays on its
    // line.
    EXPECT_EQ(devA < 0.05f, GetParam().aKeepsLine) << "deviation of A " << devA;
    EXPECT_EQ(devB < 0.05f, GetParam().bKeepsLine) << "deviation of B " << devB;
    // The radii add up to 2 m; the limit leaves room for a slight overlap while passing, but not
    // for driving straight through.
    EXPECT_GT(closest, 1.5f) << "they ran through each other";
    EXPECT_LT(DistXZ(crowd.Position(a), {15, 0, -20}), 0.2f);
    EXPECT_LT(DistXZ(crowd.Position(b), {-15, 0, -20}), 0.2f);
}

// The lower number is the more important agent: 0 against 99 holds its line and the other one
// swerves. With equal numbers both give way.
INSTANTIATE_TEST_SUITE_P(Priorities, NavCrowdPriority,
                         ::testing::Values(PriorityCase{"ImportantA", 0, 99, true, false},
                                           PriorityCase{"ImportantB", 60, 10, false, true},
                                           PriorityCase{"Equal", 99, 99, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cy
