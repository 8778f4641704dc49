// Ray casts, sphere casts and sphere overlaps: nearest hits, layer masks, triggers, and no
// allocation in steady state.

#include <atomic>
#include <cstdlib>
#include <new>

#include "PhysicsFixture.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"

namespace {
// Queries run against a row of three unit boxes on the z axis, centred at z = 5, 10 and 15, each
// on its own layer. SetUp builds the row anew for each test, so a test may change a layer or a
// trigger flag without touching the others. Most expected numbers follow from the faces towards
// the origin, at z = 4.5, 9.5 and 14.5. The counter below is raised by the replaced operator new,
// and the allocation test compares it before and after a loop of queries.
std::atomic<long> g_allocations{0};
}  // namespace

// Counts every allocation made through new (std::vector and friends) in this binary. The
// sanitizer build keeps its own allocator and skips the count.
#if defined(__SANITIZE_ADDRESS__)
#define CY_COUNT_ALLOCATIONS 0
#else
#define CY_COUNT_ALLOCATIONS 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // Atomic because new may be called from several threads at once.
    ++g_allocations;
    // malloc(0) may return null, which would be mistaken for running out of memory, while new must
    // give a valid pointer even for size 0.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so both delete forms must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace cy::test {
namespace {

class QueryTest : public PhysicsTest {
protected:
    // Without gravity the one dynamic box stays at z = 15 however many frames a test runs.
    void SetUp() override {
        NoGravity();
        near = StaticBox("Near", {0, 0, 5}, glm::vec3(1.f), Layers::Default);
        far = StaticBox("Far", {0, 0, 10}, glm::vec3(1.f), Layers::Map);
        body = DynamicBox("Body", {0, 0, 15}, glm::vec3(1.f), 1.f, Layers::BodyAi);
    }
    GameObject* near = nullptr;
    GameObject* far = nullptr;
    GameObject* body = nullptr;
};

TEST_F(QueryTest, RaycastReportsTheNearestHitOnTheMaskedLayers) {
    RaycastHit hit;
    // The direction has length 2 on purpose: the distance must still come out in metres, 5 - 0.5 =
    // 4.5, and not in multiples of the direction.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, 100.f, hit));
    EXPECT_EQ(hit.collider, near->GetComponent<Collider>());
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.f, 1e-4f);
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_EQ(hit.transform, &near->transform());

    // Default is left out, so the ray passes through the near box. Two boxes remain on the mask,
    // and the closer one, at 9.5, must win.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit, Layers::GetMask({"Map", "BodyAi"})));
    EXPECT_EQ(hit.collider, far->GetComponent<Collider>());
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit, 1u << Layers::BodyAi));
    EXPECT_EQ(hit.rigidbody, body->GetComponent<Rigidbody>());
    EXPECT_EQ(hit.transform, &body->transform());
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit, 1u << Layers::Water));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4.f));  // too short
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1}));
}

TEST_F(QueryTest, IgnoreRaycastLayerAndTriggersFollowTheQuery) {
    near->layer = Layers::IgnoreRaycast;
    // The layer was written straight to the object, so a frame runs before the queries rely on it.
    Steps(1);
    RaycastHit hit;
    // With no mask given, the IgnoreRaycast layer is left out and the ray goes on to the far box;
    // kAllLayers below brings the near one back.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit));
    EXPECT_EQ(hit.collider, far->GetComponent<Collider>());
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit, Layers::kAllLayers));
    EXPECT_EQ(hit.collider, near->GetComponent<Collider>());

    far->GetComponent<Collider>()->SetIsTrigger(true);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit));
    EXPECT_EQ(hit.collider, far->GetComponent<Collider>());
    // A trigger is hit unless the query asks otherwise. Ignoring triggers here lets the ray
    // through the far box to the body behind it.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit, Layers::kDefaultRaycastLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider, body->GetComponent<Collider>());
}

TEST_F(QueryTest, SphereCastHitsWhatARayWouldMiss) {
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0.8f, 0, 0}, {0, 0, 1}, 8.f, hit));
    // The box ends at x = 0.5, so the ray at 0.8 passes 0.3 beside it, but a radius of 0.5 reaches
    // its edge. They touch when the centre is sqrt(0.25 - 0.09) = 0.4 short of the face, after
    // about 4.1 m. A range of 8 keeps the far box out of reach.
    ASSERT_TRUE(Physics::SphereCast({0.8f, 0, 0}, 0.5f, {0, 0, 1}, 8.f, hit));
    EXPECT_EQ(hit.collider, near->GetComponent<Collider>());
    EXPECT_GT(hit.distance, 4.f);
    EXPECT_LT(hit.distance, 4.6f);
}

TEST_F(QueryTest, OverlapSphereFindsTouchingCollidersOnTheMask) {
    std::vector<Collider*> out;
    out.reserve(16);
    // The sphere sits midway between the faces at z = 5.5 and 9.5, 2 m from each: 2.1 touches both
    // and 1.9 touches neither.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 7.5f}, 2.1f, out), 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], near->GetComponent<Collider>());  // in the order they joined
    EXPECT_EQ(out[1], far->GetComponent<Collider>());
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 7.5f}, 1.9f, out), 0);
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 7.5f}, 100.f, out, 1u << Layers::BodyAi), 1);
    // The body comes first although the same vector held other colliders before: results replace
    // the old contents and are not appended.
    EXPECT_EQ(out[0], body->GetComponent<Collider>());
    // A box corner: (0.5,0.5,4.5) is 0.866 m from (1,1,4) … from (1,1,4) it is sqrt(0.75).
    EXPECT_EQ(Physics::OverlapSphere({1, 1, 4}, 0.87f, out), 1);
    EXPECT_EQ(Physics::OverlapSphere({1, 1, 4}, 0.85f, out), 0);
    // Inside a collider counts.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 15}, 0.01f, out), 1);
    // A filter keeps what it accepts, in the same order; the mask still applies.
    const auto hasBody = [](const Collider& c) { return c.gameObject().GetComponent<Rigidbody>() != nullptr; };
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 7.5f}, 100.f, out, hasBody), 1);
    EXPECT_EQ(out[0], body->GetComponent<Collider>());
    // The filter would accept the body, but no box is on Water, so nothing is found.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 7.5f}, 100.f, out, hasBody, 1u << Layers::Water), 0);
    const auto notBody = [](const Collider& c) { return c.gameObject().GetComponent<Rigidbody>() == nullptr; };
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 7.5f}, 2.1f, out, notBody), 2);
    EXPECT_EQ(out[0], near->GetComponent<Collider>());
}

TEST_F(QueryTest, QueriesAllocateNothingOnceWarm) {
    // With the count switched off the counter would never move and the test would pass without
    // checking anything.
    if (!CY_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocation count needs the plain allocator";
    std::vector<Collider*> out;
    out.reserve(16);
    RaycastHit hit;
    // One call of each kind first, so that buffers which grow on first use have done so before the
    // count is read.
    Physics::OverlapSphere({0, 0, 7.5f}, 10.f, out);
    Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit);
    const long before = g_allocations.load();
    for (int i = 0; i < 100; ++i) {
        // The centre drifts from 7.5 to 8.49, so the queries are not all the same, yet all three
        // boxes stay within reach and fit the reserved space.
        Physics::OverlapSphere({0, 0, 7.5f + 0.01f * static_cast<float>(i)}, 10.f, out);
        Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit);
    }
    EXPECT_EQ(g_allocations.load(), before);
}

TEST_F(QueryTest, QueriesSeeNewCollidersAtOnceAndMovedOnesAfterSync) {
    GameObject* late = StaticBox("Late", {0, 0, 2}, glm::vec3(1.f));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit));
    // No frame has run since the box was added: the query itself must find its face at z = 1.5,
    // ahead of the near box.
    EXPECT_EQ(hit.collider, late->GetComponent<Collider>());
    late->transform().SetPosition({0, 0, 3});
    // Takes the new position over without running a frame; the face then lies at 3 - 0.5 = 2.5.
    Physics::SyncTransforms();
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f, hit));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
}

TEST_F(QueryTest, StaticTriangleMeshAndConvexHull) {
    // A 4 m square made of two triangles at y = -2, and a hulled tetrahedron body.
    auto quad = std::make_shared<CollisionMesh>();
    quad->vertices = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
    // Both triangles are wound so that their normals point up, towards the ray and the spheres
    // below.
    quad->indices = {0, 2, 1, 0, 3, 2};
    GameObject* ground = CreateGameObject("Ground");
    ground->transform().SetPosition({0, -2, 0});
    ground->AddComponent<MeshCollider>()->SetSharedMesh(quad);
    RaycastHit hit;
    // The point (1, 1) lies on the diagonal the two triangles share, so this also checks that no
    // ray slips through the seam.
    ASSERT_TRUE(Physics::Raycast({1, 0, 1}, {0, -1, 0}, 10.f, hit));
    EXPECT_NEAR(hit.distance, 2.f, 1e-3f);
    std::vector<Collider*> out;
    // The centre is 0.4 m above the sheet, within the radius of 0.5; the next one is 0.6 m above
    // and misses.
    EXPECT_EQ(Physics::OverlapSphere({1.5f, -1.6f, 1.5f}, 0.5f, out), 1);
    EXPECT_EQ(Physics::OverlapSphere({1.5f, -1.4f, 1.5f}, 0.5f, out), 0);

    auto tetra = std::make_shared<CollisionMesh>();
    // Corners alone are enough, since a convex hull needs no triangle list.
    tetra->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    GameObject* piece = CreateGameObject("Piece");
    piece->transform().SetPosition({-1, 0, 0});
    auto* mc = piece->AddComponent<MeshCollider>();
    mc->SetSharedMesh(tetra);
    mc->SetConvex(true);
    piece->AddComponent<Rigidbody>();
    // In the piece's own space the ray runs down at x = 0.2, z = 0.1. The slanted face is x + y +
    // z = 1, so it is met at y = 0.7.
    ASSERT_TRUE(Physics::Raycast({-0.8f, 5, 0.1f}, {0, -1, 0}, 10.f, hit));
    EXPECT_EQ(hit.collider, mc);
    EXPECT_NEAR(hit.point.y, 0.7f, 0.03f);  // the slanted face (plus the hull's 1 cm margin)
}

}  // namespace
}  // namespace cy::test
