// Coarser builds of round shapes: fewer triangles, the same extent, errors that grow; the
// choice by on-screen error; dented copies that carry their dents into the coarse build.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/MeshDetail.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshLibrary.h"

namespace cy {
namespace {

// The number counts the coarser builds alone, without the full mesh, so 0 means the shape is drawn
// in full at any distance.
struct LevelsCase {
    const char* name;
    int levels;
};

class CoarserLevelsTest : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(CoarserLevelsTest, AreCoarserEachTimeAndKeepTheShapesExtent) {
    const LevelsCase& c = GetParam();
    auto full = MeshLibrary::Get(c.name);
    ASSERT_NE(full, nullptr);
    const std::vector<DetailLevel> levels = CoarserLevels(c.name, *full);
    ASSERT_EQ(static_cast<int>(levels.size()), c.levels);
    // These two hold the values of the build before, starting with the full mesh. Triangles must
    // fall at each step, while the error may stay equal but never shrink; the choice of a level
    // relies on that order.
    int triangles = full->triangleCount();
    float error = 0.f;
    for (const DetailLevel& l : levels) {
        ASSERT_NE(l.mesh, nullptr);
        EXPECT_TRUE(l.mesh->Validate());
        EXPECT_LT(l.mesh->triangleCount(), triangles) << l.mesh->name;
        EXPECT_GT(l.error, 0.f);
        EXPECT_GE(l.error, error) << l.mesh->name;
        // A coarse build stands where the full one stood: its bounds stray no more than its
        // error (a polygon's flats sit inside the round it follows).
        for (int a = 0; a < 3; ++a) {
            // The allowance is the level's own stated error, so a build that understates its error
            // fails here. The small extra covers float rounding.
            EXPECT_NEAR(l.mesh->boundsMin[a], full->boundsMin[a], l.error + 1e-5f) << l.mesh->name << " axis " << a;
            EXPECT_NEAR(l.mesh->boundsMax[a], full->boundsMax[a], l.error + 1e-5f) << l.mesh->name << " axis " << a;
        }
        triangles = l.mesh->triangleCount();
        error = l.error;
    }
}

// The cylinders show the lower limit: 20 segments leave room for two steps, 10 for one and 6 for
// none. Shapes with flat faces and nothing to leave out expect 0.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CoarserLevelsTest,
    ::testing::Values(LevelsCase{"RoundedBox(size=1.69x0.7x1.866, radius=0.105, segments=3)", 3},  // 2, 1, plain box
                      LevelsCase{"RoundedBox(size=0.3x0.1x0.03, radius=0.01, segments=2)", 2},     // 1, plain box
                      LevelsCase{"RoundedBox(size=2)", 3},  // the default three steps
                      LevelsCase{"Wheel(radius=0.39, width=0.3, rim=0.234, segments=24)", 2},
                      LevelsCase{"Cylinder(radius=0.227, height=0.27, segments=20)", 2},
                      LevelsCase{"Cylinder(radius=0.063, height=0.84, segments=10)", 1},  // not below six
                      LevelsCase{"Cylinder(radius=0.01, height=0.463, segments=6)", 0},
                      LevelsCase{"Sphere(radius=1, segments=24, rings=16)", 2},
                      LevelsCase{"Capsule(radius=0.5, height=2)", 2},
                      LevelsCase{"RoundedBox(size=1, radius=0, segments=3)", 0},  // already plain
                      LevelsCase{"Cube(size=2x1x4)", 0}, LevelsCase{"Wedge(size=1)", 0},
                      LevelsCase{"Plane(size=10x10, subdivisions=1)", 0}));

// Each test has its own MeshDetail, so its stored builds and its count of dented builds start from
// nothing. It is declared after the engine and so is destroyed before it.
struct MeshDetailTest : ::testing::Test {
    Engine engine;
    MeshDetail detail;

    // The mesh goes in by its shape name, as content gives it, because the coarser builds are made
    // from that name. On failure this records an error and returns null, which callers check
    // before going on.
    MeshFilter* Filter(const char* mesh) {
        std::string err;
        // The outermost braces round the component make a list of one, and the pairs inside become
        // an object.
        const Json j = {{"name", "Part"}, {"components", {{{"type", "MeshFilter"}, {"mesh", mesh}}}}};
        GameObject* o = BuildObject(j, "test", nullptr, &err);
        EXPECT_NE(o, nullptr) << err;
        return o ? o->GetComponent<MeshFilter>() : nullptr;
    }
};

constexpr const char* kBody = "RoundedBox(size=1.6x0.7x1.8, radius=0.1, segments=3)";

TEST_F(MeshDetailTest, PicksTheCoarsestBuildWithinThePixelBudget) {
    MeshFilter* f = Filter(kBody);
    ASSERT_NE(f, nullptr);
    const Mesh& full = *f->sharedMesh();
    const std::vector<DetailLevel> levels = CoarserLevels(kBody, full);
    ASSERT_EQ(levels.size(), 3u);
    const float budget = 1.f;  // pixels
    // Just within each level's error, and a little past it.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // The scale is in pixels per unit of length, so error times scale is the error on screen.
        // For an error of 0.02 this gives 49.5, and 0.02 times 49.5 is 0.99 pixels, just inside
        // the budget of 1.
        const float within = budget / levels[i].error * 0.99f;
        const MeshDetail::Choice c = detail.Pick(f, full, within, budget, 1);
        // Coarser builds are numbered from 1, one more than their index in the list.
        EXPECT_EQ(c.level, static_cast<int>(i) + 1);
        ASSERT_NE(c.shared, nullptr) << "a shared mesh draws a shared build";
        EXPECT_EQ(c.mesh, c.shared->get());
        EXPECT_EQ(c.mesh->triangleCount(), levels[i].mesh->triangleCount());
        EXPECT_EQ(detail.Pick(f, full, within, budget, 1).mesh, c.mesh) << "built once";
    }
    // Even the smallest error now covers 1.01 pixels, so no coarser build fits. A null mesh tells
    // the caller to draw the full one.
    EXPECT_EQ(detail.Pick(f, full, budget / levels[0].error * 1.01f, budget, 1).mesh, nullptr) << "near: in full";
    EXPECT_EQ(detail.Pick(f, full, 0.001f, 0.f, 1).mesh, nullptr) << "no budget: always in full";
    EXPECT_EQ(detail.Pick(f, full, 0.f, budget, 1).mesh, nullptr) << "unknown size on screen: in full";
    EXPECT_EQ(detail.Pick(nullptr, full, 0.001f, budget, 1).mesh, nullptr);

    // An inline mesh may carry a shape's name; it is not that shape.
    std::string err;
    // At the tiny scale used below a real cylinder would be drawn coarsely. Going by the label
    // here would replace this single triangle with a cylinder.
    const Json inlineMesh = {{"name", "Fake"},
                             {"components",
                              {{{"type", "MeshFilter"},
                                {"mesh", {{"name", "Cylinder(radius=1, segments=24)"},
                                          {"vertices", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}},
                                          {"indices", {0, 1, 2}}}}}}}};
    GameObject* o = BuildObject(inlineMesh, "test", nullptr, &err);
    ASSERT_NE(o, nullptr) << err;
    auto* fake = o->GetComponent<MeshFilter>();
    EXPECT_EQ(detail.Pick(fake, *fake->sharedMesh(), 0.001f, budget, 1).mesh, nullptr);
}

TEST_F(MeshDetailTest, ADentedCopyKeepsItsDentsInTheCoarseBuild) {
    MeshFilter* f = Filter(kBody);
    ASSERT_NE(f, nullptr);
    // Holding a share keeps the clean mesh alive for the comparisons below, after the filter has
    // moved on to its own copy.
    const std::shared_ptr<const Mesh> full = f->mesh.mesh;
    const float far = 0.01f, budget = 1.f;  // far enough for the plain box
    const MeshDetail::Choice clean = detail.Pick(f, *full, far, budget, 1);
    ASSERT_NE(clean.mesh, nullptr);

    // Squash the front half to four fifths.
    for (glm::vec3& v : f->MutableVertices())
        if (v.z > 0.f) v.z *= 0.8f;
    // MutableVertices hands out the bare list, so the mesh learns of the edits here. Without this
    // call its bounds and version would still describe the old shape.
    f->VerticesChanged(true);
    const Mesh& own = *f->sharedMesh();
    ASSERT_NE(&own, full.get());
    EXPECT_EQ(detail.Pick(f, own, 1000.f, budget, 2).mesh, nullptr) << "near: the dented copy itself";

    const MeshDetail::Choice dented = detail.Pick(f, own, far, budget, 2);
    ASSERT_NE(dented.mesh, nullptr);
    // A dented build belongs to one object, so there is no shared handle to return; ownerId is set
    // instead.
    EXPECT_EQ(dented.shared, nullptr);
    EXPECT_NE(dented.ownerId, 0u);
    // Dents do not alter the choice: at the same scale and budget the level is the one picked for
    // the clean shape.
    EXPECT_EQ(dented.level, clean.level);
    EXPECT_EQ(dented.mesh->triangleCount(), clean.mesh->triangleCount());
    // A plain box's corners move as the nearest vertices of the rounded one: within a
    // centimetre of the dent, which is 18 cm deep.
    const float near = 0.01f;
    // Half of the 1.8 depth is 0.9, and four fifths of that is 0.72, which is where the coarse
    // front should be too.
    EXPECT_NEAR(dented.mesh->boundsMax.z, own.boundsMax.z, near) << "the front is in";
    // The back half was not touched, so it gets a much tighter limit than the dented front.
    EXPECT_NEAR(dented.mesh->boundsMin.z, full->boundsMin.z, 1e-4f) << "the back is where it was";
    for (const glm::vec3& n : dented.mesh->normals) ASSERT_NEAR(glm::length(n), 1.f, 1e-3f);
    EXPECT_EQ(full->boundsMax.z, clean.mesh->boundsMax.z) << "the shared builds stay clean";

    // Noted before the next picks, so that reuse and rebuilding can be told apart by the count and
    // the version.
    const std::uint64_t builds = detail.dentedBuilds();
    const std::uint32_t version = dented.mesh->version();
    EXPECT_EQ(detail.Pick(f, own, far, budget, 3).mesh, dented.mesh);
    EXPECT_EQ(detail.dentedBuilds(), builds) << "unchanged dents are not rebuilt";

    for (glm::vec3& v : f->MutableVertices())
        if (v.z < 0.f) v.z *= 0.9f;
    // The back goes from -0.9 to -0.81, on top of the earlier dent in front. One change reported
    // means one more build.
    f->VerticesChanged(true);
    const MeshDetail::Choice again = detail.Pick(f, *f->sharedMesh(), far, budget, 4);
    ASSERT_NE(again.mesh, nullptr);
    EXPECT_EQ(detail.dentedBuilds(), builds + 1);
    EXPECT_GT(again.mesh->version(), version) << "a drawer must see the change";
    EXPECT_NEAR(again.mesh->boundsMin.z, full->boundsMin.z * 0.9f, near);

    // The last pick was at 4, so at 1000 the build has been unused for 996, more than the 600
    // allowed. Pointers from earlier picks may be gone after this and are not read again.
    detail.Sweep(1000, 600);
    const MeshDetail::Choice remade = detail.Pick(f, *f->sharedMesh(), far, budget, 1001);
    ASSERT_NE(remade.mesh, nullptr);
    EXPECT_NEAR(remade.mesh->boundsMin.z, full->boundsMin.z * 0.9f, near) << "a swept copy is made again";
}

}  // namespace
}  // namespace cy
