// Procedural and inline meshes: well-formed index lists, normals that agree with the
// winding, closed convex shapes facing outwards, shared caching and per-object copies.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshLibrary.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"

namespace cy {
namespace {

struct ShapeCase {
    const char* shapeName;
    bool convex;      // every face points away from the centre
    int triangles;    // exact count, or 0 to skip
};

class ProceduralMeshTest : public ::testing::TestWithParam<ShapeCase> {};

// Each shape is checked triangle by triangle: first that it has an area, then that its winding
// fits its normals, then, for convex shapes, that it faces away from the middle. A triangle wound
// the wrong way would vanish under back-face culling.
TEST_P(ProceduralMeshTest, IsWellFormedAndFacesOutwards) {
    const ShapeCase& c = GetParam();
    std::string err;
    auto mesh = MeshLibrary::Get(c.shapeName, &err);
    ASSERT_NE(mesh, nullptr) << err;
    ASSERT_TRUE(mesh->Validate(&err)) << err;
    ASSERT_GT(mesh->triangleCount(), 0);
    if (c.triangles) {
        EXPECT_EQ(mesh->triangleCount(), c.triangles);
    }
    EXPECT_EQ(mesh->uvs.size(), mesh->vertices.size());
    // Any point inside a convex shape will do: the mean of its vertices is one.
    glm::vec3 centre(0.f);
    for (const auto& v : mesh->vertices) centre += v / static_cast<float>(mesh->vertices.size());
    for (const auto& n : mesh->normals) ASSERT_NEAR(glm::length(n), 1.f, 1e-4f);
    // Three indices in a row make one triangle: triangle 2 uses entries 6, 7 and 8.
    for (int t = 0; t < mesh->triangleCount(); ++t) {
        const auto ia = mesh->indices[3 * t], ib = mesh->indices[3 * t + 1], ic = mesh->indices[3 * t + 2];
        const glm::vec3 a = mesh->vertices[ia], b = mesh->vertices[ib], cc = mesh->vertices[ic];
        const glm::vec3 face = glm::cross(b - a, cc - a);
        // The length of the cross product is twice the triangle's area. It is checked before
        // normalize, which would divide by zero for a triangle without area.
        ASSERT_GT(glm::length(face), 0.f) << c.shapeName << ": degenerate triangle " << t;
        const glm::vec3 fn = glm::normalize(face);
        // The winding and the vertex normals agree on which side is the front.
        for (auto i : {ia, ib, ic}) {
            // Above zero means less than a right angle between the two. A smooth normal may lean
            // away from the flat face but not point to its back.
            ASSERT_GT(glm::dot(fn, mesh->normals[i]), 0.f) << c.shapeName << ": triangle " << t << " vertex " << i;
        }
        if (c.convex) {
            const glm::vec3 mid = (a + b + cc) / 3.f;
            // The line from the centre to the middle of the triangle has to run the same way as
            // the face normal. A flat shape has its centre in its own plane and would give zero,
            // so planes and quads are listed as not convex.
            ASSERT_GT(glm::dot(fn, mid - centre), 0.f) << c.shapeName << ": triangle " << t << " faces inwards";
        }
    }
}

// The exact counts can be worked out by hand: a cube has 6 faces of 2 triangles, a plane with 2
// subdivisions has 4 cells of 2, and a wedge has 3 rectangles and 2 triangular ends, which makes
// 8. The capsule of radius 1 and height 1 is shorter than its two round ends and must still come
// out well-formed.
INSTANTIATE_TEST_SUITE_P(Shapes, ProceduralMeshTest,
                         ::testing::Values(ShapeCase{"Cube", true, 12}, ShapeCase{"Cube(size=2x1x4)", true, 12},
                                           ShapeCase{"RoundedBox(size=2x1x4, radius=0.2, segments=3)", true, 0},
                                           ShapeCase{"Sphere", true, 0}, ShapeCase{"Sphere(radius=2, segments=8, rings=4)", true, 0},
                                           ShapeCase{"Cylinder", true, 0}, ShapeCase{"Capsule(radius=0.5, height=3)", true, 0},
                                           ShapeCase{"Capsule(radius=1, height=1)", true, 0},
                                           ShapeCase{"Plane(size=4x2, subdivisions=2)", false, 8}, ShapeCase{"Quad", false, 2},
                                           ShapeCase{"Wheel", false, 0}, ShapeCase{"Wheel(radius=0.5, rim=0, segments=12)", true, 0},
                                           ShapeCase{"Wedge(size=4x1x6)", true, 8}));

TEST(MeshShapes, SizesAndFacingsMatchTheirDescription) {
    auto cube = MeshLibrary::Get("Cube(size=2x1x4)");
    // Shapes are centred on the origin, so a size of 2x1x4 reaches 1, 0.5 and 2 to either side.
    EXPECT_EQ(cube->boundsMin, glm::vec3(-1.f, -0.5f, -2.f));
    EXPECT_EQ(cube->boundsMax, glm::vec3(1.f, 0.5f, 2.f));
    auto quad = MeshLibrary::Get("Quad");
    for (const auto& n : quad->normals) EXPECT_EQ(n, glm::vec3(0, 0, -1)) << "a quad faces a camera looking along +Z";
    auto plane = MeshLibrary::Get("Plane");
    for (const auto& n : plane->normals) EXPECT_EQ(n, glm::vec3(0, 1, 0));
    // Without parameters a plane is 10 units across, so it ends at 5.
    EXPECT_NEAR(plane->boundsMax.x, 5.f, 1e-5f);
    auto wheel = MeshLibrary::Get("Wheel(radius=0.4, width=0.3)");
    EXPECT_NEAR(wheel->boundsMax.x - wheel->boundsMin.x, 0.3f, 1e-4f) << "the axle runs along X";
    EXPECT_NEAR(wheel->boundsMax.y, 0.4f, 1e-4f);
    EXPECT_NEAR(wheel->boundsMax.z, 0.4f, 1e-3f);
    auto capsule = MeshLibrary::Get("Capsule(radius=0.5, height=3)");
    // The height includes the round ends: 3 in all puts the top at 1.5, where a straight part of 3
    // with caps added would reach 2.
    EXPECT_NEAR(capsule->boundsMax.y, 1.5f, 1e-4f);
    EXPECT_NEAR(capsule->boundsMax.x, 0.5f, 1e-4f);
}

TEST(MeshLibrary, CachesByNameAndRejectsBadSpecs) {
    // Both pointers hold their mesh until the comparison is done, so equal addresses mean one
    // cached mesh and not memory used twice.
    EXPECT_EQ(MeshLibrary::Get("Sphere(radius=3)").get(), MeshLibrary::Get("Sphere(radius=3)").get());
    EXPECT_NE(MeshLibrary::Get("Sphere(radius=3)").get(), MeshLibrary::Get("Sphere").get());
    EXPECT_EQ(MeshLibrary::Get(" Sphere(radius=3)\t").get(), MeshLibrary::Get("Sphere(radius=3)").get())
        << "a padded name finds the same entry";
    // Each entry pairs a bad name with a word its message must contain: a value that is not a
    // number, a size with too few parts, an unknown parameter, a missing bracket and an unknown
    // shape.
    const struct {
        const char* shapeName;
        const char* mentions;
    } bad[] = {{"Sphere(radius=big)", "radius"},
               {"Cube(size=1x2)", "size"},
               {"Cube(colour=3)", "colour"},
               {"Cylinder(radius=1", ")"},
               {"Teapot", "Teapot"}};
    for (const auto& b : bad) {
        // A fresh string for each case, so a message left by the one before cannot satisfy the
        // check.
        std::string err;
        EXPECT_EQ(MeshLibrary::Get(b.shapeName, &err), nullptr) << b.shapeName;
        EXPECT_NE(err.find(b.mentions), std::string::npos) << b.shapeName << ": " << err;
    }
}

TEST(MeshLibrary, InlineMeshesValidateAndGetNormals) {
    std::string err;
    // No normals are given, so they are worked out from the winding. The edges from the first
    // corner are (0,1,0) and (1,0,0), and their cross product is (0,0,-1).
    auto tri = MeshLibrary::FromJson(Json::parse(R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1,2]})"), &err);
    ASSERT_NE(tri, nullptr) << err;
    ASSERT_EQ(tri->normals.size(), 3u);
    EXPECT_NEAR(tri->normals[0].z, -1.f, 1e-6f) << "clockwise seen from -Z faces -Z";
    // There is one vertex, so 0 is the sole valid index; 1 and 2 point past the end.
    EXPECT_EQ(MeshLibrary::FromJson(Json::parse(R"({"vertices": [[0,0,0]], "indices": [0,1,2]})"), &err), nullptr);
    EXPECT_NE(err.find("past"), std::string::npos) << err;
    // Two indices do not make a triangle, and the mesh is refused as a whole, not shortened.
    EXPECT_EQ(MeshLibrary::FromJson(Json::parse(R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1]})"), &err),
              nullptr);
    EXPECT_NE(err.find("multiple of 3"), std::string::npos) << err;
}

struct MeshFilterTest : ::testing::Test {
    Engine engine;
};

TEST_F(MeshFilterTest, ContentMeshesAreSharedByCopiesAndDentsStayPrivate) {
    std::string err;
    GameObject* a = BuildObject(Json::parse(R"({"name": "Ramp", "components": [
        {"type": "MeshFilter", "mesh": {"vertices": [[0,0,0],[0,1,0],[1,0,0]], "indices": [0,1,2]}}]})"),
                                "test", nullptr, &err);
    ASSERT_NE(a, nullptr) << err;
    // Copied before any dent, while both filters still hold the same mesh; the dents below then
    // have to stay with the first.
    GameObject* b = Instantiate(*a);
    auto* fa = a->GetComponent<MeshFilter>();
    auto* fb = b->GetComponent<MeshFilter>();
    ASSERT_NE(fa->sharedMesh(), nullptr);
    EXPECT_EQ(fa->sharedMesh(), fb->sharedMesh()) << "a copy draws the same inline mesh";

    // This pointer stays good after the first filter changes over, because the second one still
    // holds the shared mesh.
    const Mesh* shared = fa->sharedMesh();
    // The first call for writing puts a private copy in the filter. Pointers taken earlier, such
    // as the one above, go on showing the undented mesh.
    fa->MutableVertices()[1].y = 3.f;
    fa->VerticesChanged();
    EXPECT_NE(fa->sharedMesh(), shared);
    EXPECT_FLOAT_EQ(fa->sharedMesh()->vertices[1].y, 3.f);
    EXPECT_FLOAT_EQ(fa->sharedMesh()->boundsMax.y, 3.f);
    EXPECT_FLOAT_EQ(shared->vertices[1].y, 1.f) << "the shared mesh is untouched";
    EXPECT_EQ(fb->sharedMesh(), shared);
    // The higher version lets a drawer notice that this mesh differs from the one it knew.
    EXPECT_GT(fa->sharedMesh()->version(), shared->version());
    EXPECT_EQ(&fa->MutableMesh(), fa->sharedMesh()) << "later calls reuse the same copy";

    EXPECT_EQ(BuildObject(Json::parse(R"({"name": "Bad", "components": [{"type": "MeshFilter", "mesh": "Blob"}]})"),
                          "test", nullptr, &err),
              nullptr);
    EXPECT_NE(err.find("Blob"), std::string::npos) << err;
}

TEST_F(MeshFilterTest, LibraryMeshesKeepTheirNameThroughCopies) {
    std::string err;
    // A name longer than a short string's inline room, as most car part names are.
    GameObject* a = BuildObject(Json::parse(R"json({"name": "Door", "components": [
        {"type": "MeshFilter", "mesh": "RoundedBox(size=1.6x0.6x2, radius=0.15, segments=2)"}]})json"),
                                "test", nullptr, &err);
    ASSERT_NE(a, nullptr) << err;
    GameObject* b = Instantiate(*a);
    // A copy of a copy, so a name that survives one round of Instantiate but not two is caught as
    // well.
    GameObject* c = Instantiate(*b);
    const MeshRef& first = a->GetComponent<MeshFilter>()->mesh;
    for (GameObject* copy : {b, c}) {
        const MeshRef& ref = copy->GetComponent<MeshFilter>()->mesh;
        EXPECT_EQ(ref.name, "RoundedBox(size=1.6x0.6x2, radius=0.15, segments=2)");
        // All three objects draw the one cached mesh; a matching name alone would not show that.
        EXPECT_EQ(ref.get(), first.get());
    }
}

// Normals cost a pass over the whole mesh, so a dent just marks them as stale and the next reader
// pays for them once. Bounds do not wait, since they are needed to place the object.
TEST_F(MeshFilterTest, DentedNormalsAreWorkedOutWhenTheMeshIsReadNotAtEveryDent) {
    GameObject* go = CreateGameObject("Panel");
    auto* f = go->AddComponent<MeshFilter>();
    ASSERT_TRUE(f->SetMesh("Sphere(radius=1)"));
    go->AddComponent<MeshRenderer>();
    auto dent = [f](float squash) {
        for (glm::vec3& v : f->MutableVertices())
            if (v.y > 0.f) v.y *= squash;
        f->VerticesChanged(true);
        // The expected normals are worked out on a separate copy. Recalculating them on the
        // filter's own mesh would refresh it and hide what the test is looking for.
        Mesh expected = f->sharedMesh()->CopyNamed("expected");
        expected.RecalculateNormals();
        return expected.normals;
    };

    const std::vector<glm::vec3> first = dent(0.5f);
    // This has to come before CollectRenderables, which brings the normals up to date.
    EXPECT_TRUE(f->sharedMesh()->normalsStale()) << "nothing has read them yet";
    EXPECT_FLOAT_EQ(f->sharedMesh()->boundsMax.y, 0.5f) << "bounds follow at once";
    std::vector<RenderItem> items;
    RenderSystem::Get().CollectRenderables(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].mesh, f->sharedMesh());
    // Exact equality is fair here, because the same calculation runs over the same vertices on
    // both sides.
    EXPECT_EQ(items[0].mesh->normals, first) << "a drawer gets the normals of the dented vertices";
    EXPECT_FALSE(items[0].mesh->normalsStale());

    // The upper half is squashed again, from 0.5 down to 0.25, and nothing is collected in
    // between. MutableMesh therefore meets stale normals and has to refresh them itself.
    const std::vector<glm::vec3> second = dent(0.5f);
    EXPECT_EQ(f->MutableMesh().normals, second) << "so does anyone editing the whole mesh";
}

TEST_F(MeshFilterTest, MeshFilesComeFromTheContentFolder) {
    SetContentRoot(std::string(CRASHYARD_TEST_SOURCE_DIR) + "/content");
    // The library is static and may hold meshes from earlier tests, so it is emptied for the name
    // to be looked up under the new root.
    MeshLibrary::Clear();
    auto mesh = MeshLibrary::Get("TestTriangle");
    // The root goes back before the first ASSERT, which leaves the test when it fails; later tests
    // would otherwise read from the wrong folder. The mesh is already loaded and held by its
    // pointer.
    SetContentRoot(CRASHYARD_CONTENT_DIR);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->triangleCount(), 1);
    EXPECT_EQ(mesh->name, "TestTriangle");
}

}  // namespace
}  // namespace cy
