// Mesh colliders keep their fits (box or hull) and hull corners while what they depend on is
// unchanged: a dented collider must still see every real change, a change back and a new
// scale, and a mesh must take kept work only from a mesh of the very same vertices.

#include "PhysicsFixture.h"
#include "platform/physics/MeshCollider.h"

namespace cy::test {
namespace {

class MeshColliderTest : public PhysicsTest {
protected:
    void SetUp() override { NoGravity(); }

    MeshCollider* Body(const char* name, glm::vec3 at, std::vector<glm::vec3> vertices, float scale = 1.f) {
        GameObject* o = CreateGameObject(name);
        o->transform().SetPosition(at);
        o->transform().SetLocalScale(glm::vec3(scale));
        auto* mc = o->AddComponent<MeshCollider>();
        mc->SetConvex(true);
        auto mesh = std::make_shared<CollisionMesh>();
        mesh->vertices = std::move(vertices);
        mc->SetSharedMesh(mesh);
        o->AddComponent<Rigidbody>()->SetIsKinematic(true);
        mc->PrepareMutableMesh();
        return mc;
    }
};

std::vector<glm::vec3> Cube(glm::vec3 half) {
    std::vector<glm::vec3> cube;
    for (float x : {-half.x, half.x})
        for (float y : {-half.y, half.y})
            for (float z : {-half.z, half.z}) cube.push_back({x, y, z});
    return cube;
}

TEST_F(MeshColliderTest, MeshesOfTheSameVerticesShareWorkAndNoOthers) {
    // Each a mesh of its own, as every car copied from a template brings: equal vertices give
    // equal shapes; the same count of other vertices, or another scale, its own shape.
    const std::vector<glm::vec3> pyramid = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0}};
    std::vector<glm::vec3> taller = pyramid;
    taller[4].y = 3.f;
    struct Case {
        std::vector<glm::vec3> vertices;
        float scale;
        glm::vec3 max;     // of the bounds, relative to the object
        float tolerance;   // a hull's margins
    };
    const Case cases[] = {
        {Cube({0.5f, 0.5f, 0.5f}), 1.f, {0.5f, 0.5f, 0.5f}, 1e-3f},
        {Cube({0.5f, 0.5f, 0.5f}), 1.f, {0.5f, 0.5f, 0.5f}, 1e-3f},
        {Cube({1.5f, 0.5f, 0.25f}), 1.f, {1.5f, 0.5f, 0.25f}, 1e-3f},
        {Cube({0.5f, 0.5f, 0.5f}), 2.f, {1.f, 1.f, 1.f}, 1e-3f},
        {pyramid, 1.f, {0.5f, 1.f, 0.5f}, 0.06f},
        {pyramid, 1.f, {0.5f, 1.f, 0.5f}, 0.06f},
        {taller, 1.f, {0.5f, 3.f, 0.5f}, 0.06f},
        {pyramid, 2.f, {1.f, 2.f, 1.f}, 0.06f},
    };
    std::vector<MeshCollider*> colliders;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        colliders.push_back(Body("Copy", {10.f * static_cast<float>(i), 0, 0}, cases[i].vertices, cases[i].scale));
    Steps(1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const glm::vec3 max = colliders[i]->bounds().max - glm::vec3(10.f * static_cast<float>(i), 0, 0);
        EXPECT_NEAR(max.x, cases[i].max.x, cases[i].tolerance) << "case " << i;
        EXPECT_NEAR(max.y, cases[i].max.y, cases[i].tolerance) << "case " << i;
        EXPECT_NEAR(max.z, cases[i].max.z, cases[i].tolerance) << "case " << i;
    }
}

TEST_F(MeshColliderTest, ADentedColliderFollowsEveryChangeOfItsVertices) {
    MeshCollider* box = Body("Box", {0, 0, 0}, Cube({0.5f, 0.5f, 0.5f}));
    MeshCollider* pyramid = Body("Pyramid", {10, 0, 0},
                                 {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0}});
    Steps(1);
    CollisionMesh& own = box->MutableMesh();

    // Each step's change to the cube and the box's right side after it (a hull keeps margins).
    struct Case {
        const char* what;
        glm::vec3 corner7;
        float maxX;
        float tolerance;
    };
    const Case cases[] = {
        {"a dent that moves nothing keeps the box", {0.5f, 0.5f, 0.5f}, 0.5f, 1e-3f},
        {"a corner pulled out makes it a hull", {4.f, 0.5f, 0.5f}, 4.f, 0.1f},
        {"the same again keeps that hull", {4.f, 0.5f, 0.5f}, 4.f, 0.1f},
        {"put back, it is a box again", {0.5f, 0.5f, 0.5f}, 0.5f, 1e-3f},
    };
    for (const Case& c : cases) {
        own.vertices[7] = c.corner7;
        box->MeshChanged();
        Steps(1);
        EXPECT_NEAR(box->bounds().max.x, c.maxX, c.tolerance) << c.what;
        EXPECT_NEAR(box->bounds().min.x, -0.5f, c.tolerance) << c.what;
    }

    // A hull built at another scale is not the unscaled fit's hull: after an unchanged dent
    // at scale 2, back at scale 1 the hull is the unscaled one again.
    pyramid->MutableMesh();
    pyramid->MeshChanged();
    Steps(1);
    EXPECT_NEAR(pyramid->bounds().max.y, 1.f, 0.05f);
    pyramid->transform().SetLocalScale(glm::vec3(2.f));
    Steps(1);
    EXPECT_NEAR(pyramid->bounds().max.y, 2.f, 0.05f);
    pyramid->MeshChanged();
    Steps(1);
    EXPECT_NEAR(pyramid->bounds().max.y, 2.f, 0.05f);
    pyramid->transform().SetLocalScale(glm::vec3(1.f));
    Steps(1);
    EXPECT_NEAR(pyramid->bounds().max.y, 1.f, 0.05f);
    pyramid->MeshChanged();
    Steps(1);
    EXPECT_NEAR(pyramid->bounds().max.y, 1.f, 0.05f);
}

}  // namespace
}  // namespace cy::test
