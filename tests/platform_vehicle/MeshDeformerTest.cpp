// Dents from processed impacts, their limits, and the repair that relaxes them.

#include <cmath>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "platform/vehicle/MeshDeformer.h"

namespace cy {
namespace {

// Gives the angle between two rotations. The w of the relative quaternion is the cosine of half
// the angle: a 10 degree turn has w = cos 5° = 0.9962, and twice its arc cosine gives 10 again.
// The absolute value makes q and -q, the same rotation, count alike, and the min keeps a w rounded
// to just above 1 from turning acos into NaN.
float TurnDegrees(const glm::quat& a, const glm::quat& b) {
    const glm::quat rel = a * glm::inverse(b);
    return 2.0f * std::acos(std::min(1.0f, std::abs(rel.w))) * 57.29578f;
}

// Uses the local point as the world point too, as if the car stood unrotated at the world origin,
// and derives the speed from the velocity so the two agree.
ProcessedImpact Impact(const glm::vec3& localVelocity, const glm::vec3& localPoint) {
    ProcessedImpact i;
    i.localVelocity = localVelocity;
    i.localPoint = localPoint;
    i.worldPoint = localPoint;
    i.speed = glm::length(localVelocity);
    return i;
}

// A front bumper row of vertices along X at the nose (z = 2), a far mesh at the back, and
// two wheel nodes.
struct Car {
    MeshDeformer d;
    int bumper, rear, wheelFront, wheelRear;
    Car() {
        // An impact at (0, 0, 2) finds the three bumper vertices at 0, 0.25 and 0.6 m: at the
        // centre, half-way out and beyond this radius.
        d.settings.damageRadius = 0.5f;
        d.settings.nodeDamageRadius = 0.6f;
        d.settings.maximumDisplacement = 0.3f;
        d.settings.maximumNodeRotation = 10.0f;
        const std::vector<glm::vec3> row = {{0, 0, 2}, {0.25f, 0, 2}, {0.6f, 0, 2}};
        bumper = d.AddMesh(row);
        const std::vector<glm::vec3> back = {{0, 0, -2}, {0.5f, 0, -2}};
        rear = d.AddMesh(back, DeformMeshKind::Collider);
        wheelFront = d.AddNode({0.2f, 0, 1.8f});
        wheelRear = d.AddNode({0.2f, 0, -1.4f});
    }
};

TEST(MeshDeformer, ImpactsAtOrBelowTheMinimumVelocityLeaveNoDent) {
    Car c;
    c.d.settings.minimumImpactVelocity = 2.0f;
    int told = 0;
    c.d.onDeformed.Subscribe([&](const ProcessedImpact&, const glm::vec3&) { ++told; });
    EXPECT_EQ(c.d.ProcessImpact(Impact({0, 0, -2.0f}, {0, 0, 2})), glm::vec3(0.0f));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(c.d.Version(c.bumper), 0u);
    EXPECT_FALSE(c.d.IsDeformed());
    EXPECT_NE(c.d.ProcessImpact(Impact({0, 0, -2.01f}, {0, 0, 2})), glm::vec3(0.0f));
    EXPECT_EQ(told, 1);
}

TEST(MeshDeformer, DentsByVelocityTimesMultiplierFadingToTheRadius) {
    // With the 0.02 scale these give pushes of 0.1 m and 0.3 m. The larger one equals the car's
    // displacement limit, so the limit takes nothing off and the full formula can still be
    // checked.
    for (float multiplier : {1.0f, 3.0f}) {
        SCOPED_TRACE(multiplier);
        Car c;
        c.d.settings.multiplier = multiplier;
        glm::vec3 told(0.0f);
        c.d.onDeformed.Subscribe([&](const ProcessedImpact&, const glm::vec3& impulse) { told = impulse; });
        const glm::vec3 impulse = c.d.ProcessImpact(Impact({0, 0, -5}, {0, 0, 2}));
        EXPECT_FLOAT_EQ(impulse.z, -5.0f * multiplier * 0.02f);
        EXPECT_EQ(told, impulse);
        const auto v = c.d.Vertices(c.bumper);
        EXPECT_FLOAT_EQ(v[0].z, 2.0f + impulse.z);                  // at the point: all of it
        EXPECT_NEAR(v[1].z, 2.0f + impulse.z * 0.5f, 1e-5f);        // half-way out: half
        EXPECT_FLOAT_EQ(v[2].z, 2.0f);                              // outside the radius
        EXPECT_EQ(c.d.OriginalVertices(c.bumper)[0], glm::vec3(0, 0, 2));
        EXPECT_EQ(c.d.Version(c.bumper), 1u);
        EXPECT_EQ(c.d.Version(c.rear), 0u);  // out of reach: untouched
        EXPECT_EQ(c.d.Kind(c.rear), DeformMeshKind::Collider);
    }
}

TEST(MeshDeformer, RepeatedImpactsStayWithinTheMaximumDisplacementAndNodeRotation) {
    Car c;
    // Each hit pushes by at most about 0.17 m (8.54 m/s times 0.02), so a few reach the 0.3 m
    // limit and the later ones show that it holds. The limit applies to the length of the offset,
    // not to each axis.
    for (int i = 0; i < 20; ++i) c.d.ProcessImpact(Impact({3, 0, -8}, {0, 0, 2}));
    const glm::vec3 offset = c.d.Vertices(c.bumper)[0] - glm::vec3(0, 0, 2);
    EXPECT_NEAR(glm::length(offset), 0.3f, 1e-4f);
    EXPECT_LT(offset.z, 0.0f);

    // The front wheel moved and turned, within the limits; the rear one is out of reach.
    EXPECT_NEAR(glm::length(c.d.NodePosition(c.wheelFront) - glm::vec3(0.2f, 0, 1.8f)), 0.3f, 1e-4f);
    EXPECT_NEAR(TurnDegrees(c.d.NodeRotation(c.wheelFront), glm::quat(1, 0, 0, 0)), 10.0f, 0.05f);
    EXPECT_GT(c.d.NodeVersion(c.wheelFront), 0u);
    EXPECT_EQ(c.d.NodeVersion(c.wheelRear), 0u);
    EXPECT_EQ(c.d.NodePosition(c.wheelRear), glm::vec3(0.2f, 0, -1.4f));
}

TEST(MeshDeformer, ANodeTurnsLessForASofterHit) {
    Car c;
    c.d.ProcessImpact(Impact({0, 0, -3}, {0.2f, 0, 2}));  // 0.06 m push, 0.2 m from the node
    const float turned = TurnDegrees(c.d.NodeRotation(c.wheelFront), glm::quat(1, 0, 0, 0));
    EXPECT_GT(turned, 0.1f);
    // Half of the 10 degree limit: a turn that ignored the strength of the hit and went straight
    // to the limit would fail here.
    EXPECT_LT(turned, 5.0f);
}

TEST(MeshDeformer, RepairRelaxesDentsWhileTheFlagIsSet) {
    Car c;
    c.d.settings.repairSpeed = 0.5f;
    c.d.settings.repairRotationSpeed = 20.0f;
    c.d.ProcessImpact(Impact({0, 0, -10}, {0, 0, 2}));  // 0.2 m dent
    ASSERT_NEAR(c.d.Vertices(c.bumper)[0].z, 1.8f, 1e-5f);

    c.d.Update(1.0f);  // no repair running
    EXPECT_NEAR(c.d.Vertices(c.bumper)[0].z, 1.8f, 1e-5f);

    c.d.StartRepair();
    EXPECT_TRUE(c.d.repairing);
    c.d.Update(0.2f);  // 0.1 m back
    EXPECT_NEAR(c.d.Vertices(c.bumper)[0].z, 1.9f, 1e-5f);

    c.d.repairing = false;  // the game ends the repair: what is left stays
    c.d.Update(5.0f);
    EXPECT_NEAR(c.d.Vertices(c.bumper)[0].z, 1.9f, 1e-5f);
    EXPECT_TRUE(c.d.IsDeformed());

    c.d.StartRepair();
    // Two seconds allow 1 m and 40 degrees of return, far more than is left, so the repair must
    // stop exactly on the original position instead of passing it or only closing in on it.
    c.d.Update(2.0f);
    EXPECT_EQ(c.d.Vertices(c.bumper)[0], glm::vec3(0, 0, 2));
    EXPECT_EQ(c.d.NodePosition(c.wheelFront), glm::vec3(0.2f, 0, 1.8f));
    // Stricter than it looks: the largest float below 1 already gives about 0.04 degrees, so w
    // must come out as 1.
    EXPECT_NEAR(TurnDegrees(c.d.NodeRotation(c.wheelFront), glm::quat(1, 0, 0, 0)), 0.0f, 1e-3f);
    EXPECT_FALSE(c.d.IsDeformed());
}

TEST(MeshDeformer, RestoreAllPutsEverythingBackAtOnce) {
    Car c;
    c.d.ProcessImpact(Impact({0, 0, -10}, {0, 0, 2}));
    const auto version = c.d.Version(c.bumper);
    c.d.RestoreAll();
    EXPECT_EQ(c.d.Vertices(c.bumper)[0], glm::vec3(0, 0, 2));
    EXPECT_EQ(c.d.NodeRotation(c.wheelFront), glm::quat(1, 0, 0, 0));
    // A restore counts as a change too; a reader that compares versions would otherwise keep the
    // dented shape.
    EXPECT_GT(c.d.Version(c.bumper), version);
    EXPECT_FALSE(c.d.IsDeformed());
}

TEST(MeshDeformer, ArraysGivenInTheirOwnFrameDentAndRestoreApartFromTheirNeighbours) {
    Car c;
    // A second bumper row given in its object's frame, whose origin is 1 m right of the car's.
    const std::vector<glm::vec3> row = {{0, 0, 2}, {0.25f, 0, 2}};
    // The matrix takes the given vertices into the car's frame, the one impacts use: (0, 0, 2)
    // becomes (1, 0, 2), in the original array as well as the current one.
    const int side = c.d.AddMesh(row, glm::translate(glm::mat4(1.f), glm::vec3(1, 0, 0)), DeformMeshKind::Visual);
    ASSERT_EQ(c.d.Vertices(side).size(), 2u);
    EXPECT_EQ(c.d.Vertices(side)[0], glm::vec3(1, 0, 2));
    EXPECT_EQ(c.d.OriginalVertices(side)[1], glm::vec3(1.25f, 0, 2));
    ASSERT_EQ(c.d.Vertices(c.rear).size(), 2u);
    EXPECT_EQ(c.d.Vertices(c.rear)[1], glm::vec3(0.5f, 0, -2)) << "earlier arrays keep their vertices";

    c.d.ProcessImpact(Impact({0, 0, -5}, {1.25f, 0, 2}));
    EXPECT_LT(c.d.Vertices(side)[1].z, 2.f);
    EXPECT_EQ(c.d.Version(c.bumper), 0u) << "0.65 m away: beyond the radius";
    EXPECT_EQ(c.d.Vertices(c.bumper)[2], glm::vec3(0.6f, 0, 2));
    // Keeps the values from before the next hit. The two iterators come from separate calls, which
    // is valid only because both look at the same storage.
    const std::vector<glm::vec3> sideDent(c.d.Vertices(side).begin(), c.d.Vertices(side).end());
    const std::uint32_t sideVersion = c.d.Version(side);
    c.d.ProcessImpact(Impact({0, 0, -5}, {0, 0, 2}));
    EXPECT_LT(c.d.Vertices(c.bumper)[0].z, 2.f);
    EXPECT_EQ(c.d.Vertices(side)[0], sideDent[0]) << "1 m away: beyond the radius";
    EXPECT_EQ(c.d.Version(side), sideVersion);

    c.d.settings.repairSpeed = 10.0f;
    c.d.settings.repairRotationSpeed = 1000.0f;
    c.d.StartRepair();
    c.d.Update(1.0f);
    EXPECT_EQ(c.d.Vertices(side)[1], glm::vec3(1.25f, 0, 2));
    EXPECT_EQ(c.d.Vertices(c.bumper)[0], glm::vec3(0, 0, 2));
    EXPECT_EQ(c.d.Vertices(c.rear)[0], glm::vec3(0, 0, -2));
    EXPECT_FALSE(c.d.IsDeformed());
}

// A row of 64 vertices along X, 0.1 m apart: long enough that an impact reaches only part of it.
std::vector<glm::vec3> Row() {
    std::vector<glm::vec3> row;
    // Vertex i lies at x = 0.1 * i, so the tests can turn an impact's x into an index: 4.0 is
    // vertex 40.
    for (int i = 0; i < 64; ++i) row.push_back({0.1f * static_cast<float>(i), 0, 0});
    return row;
}

TEST(MeshDeformer, ADentReachesAVertexThatEarlierDentsCarriedAwayFromItsNeighbours) {
    MeshDeformer d;
    d.settings.damageRadius = 0.5f;
    d.settings.maximumDisplacement = 0.5f;
    d.settings.nodeDamageRadius = 0.0f;
    const int row = d.AddMesh(Row());
    d.ProcessImpact(Impact({0, 25, 0}, {4.0f, 0, 0}));  // lifts vertex 40 by 0.5 m, less around it
    ASSERT_NEAR(d.Vertices(row)[40].y, 0.5f, 1e-5f);
    // 0.4 m above the lifted vertex, 0.9 m above the row where it started: only it is in reach.
    d.ProcessImpact(Impact({0, 0, -10}, {4.0f, 0.9f, 0}));
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        // The reach is measured from current positions. Vertex 40, lifted to y = 0.5, is 0.4 m
        // from the hit and gets a fifth of the 0.2 m push, about -0.04. Its neighbours, lifted to
        // 0.4, are 0.51 m away and miss the 0.5 m radius. A search by starting positions would
        // pass over vertex 40 as well.
        if (i == 40)
            EXPECT_LT(d.Vertices(row)[i].z, -0.01f);
        else
            EXPECT_EQ(d.Vertices(row)[i].z, 0.0f);
    }
}

TEST(MeshDeformer, TheChangedPartOfAnArrayCoversWhatMovedSinceItWasLastTaken) {
    MeshDeformer d;
    d.settings.damageRadius = 0.45f;  // reaches four vertices either side of a row vertex
    d.settings.nodeDamageRadius = 0.0f;
    d.settings.repairSpeed = 0.01f;
    const int far = d.AddMesh(std::vector<glm::vec3>{{0, 0, -5}});
    const int row = d.AddMesh(Row());
    // Turns the range into a pair of first index and count, which the checks can compare. Taking
    // also empties the recorded range, so a call changes what the next one returns.
    auto take = [&](int mesh) {
        const MeshDeformer::Range r = d.TakeChanged(mesh);
        return std::pair<std::size_t, std::size_t>(r.first, r.count);
    };
    using R = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(take(row), R(0, 0)) << "nothing moved yet";

    d.ProcessImpact(Impact({0, 0, -5}, {1.0f, 0, 0}));  // vertices 6..14
    EXPECT_EQ(take(row), R(6, 9));
    EXPECT_EQ(take(row), R(0, 0)) << "taken";
    EXPECT_EQ(take(far), R(0, 0));

    d.ProcessImpact(Impact({0, 0, -5}, {6.3f, 0, 0}));  // 59..63
    d.ProcessImpact(Impact({0, 0, -5}, {0.0f, 0, 0}));  // 0..4
    EXPECT_EQ(take(row), R(0, 64)) << "one part spanning both ends";

    d.StartRepair();
    // Only 0.001 m of repair, less than the smallest dent here (about 0.011 m, four vertices from
    // a hit), so both ends stay dented and the restore below has them to move.
    d.Update(0.1f);  // moves every dented vertex back a little
    EXPECT_EQ(take(row), R(0, 64));
    d.RestoreAll();
    EXPECT_EQ(take(row), R(0, 64));
    EXPECT_EQ(take(far), R(0, 0)) << "an array that was never displaced is not restored";
}

}  // namespace
}  // namespace cy
