// What the front-end gets to draw, and the camera's screen mapping.

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/math/MathUtil.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Screen.h"

namespace cy {
namespace {

// Keeps one item list for the test and two helpers. Drawn() makes an object that has all it needs
// to be listed, and Names() collects the renderables again and returns their objects' names in
// list order, so a test can change the scene and compare the whole list at once.
struct RenderListTest : ::testing::Test {
    Engine engine;
    std::vector<RenderItem> items;

    static MeshRenderer* Drawn(const char* name, Transform* parent = nullptr) {
        GameObject* go = CreateGameObject(name, parent);
        go->AddComponent<MeshFilter>()->SetMesh("Cube");
        return go->AddComponent<MeshRenderer>();
    }
    std::vector<std::string> Names() {
        // Collecting replaces what the list held. The items stay in the fixture afterwards for
        // tests that look beyond the names.
        RenderSystem::Get().CollectRenderables(items);
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.renderer->gameObject().name);
        return out;
    }
};

// Takes objects out of the list in each possible way: no mesh, a disabled renderer, an inactive
// parent and destruction.
TEST_F(RenderListTest, OnlyEnabledRenderersOnActiveObjectsWithAMesh) {
    MeshRenderer* a = Drawn("A");
    MeshRenderer* b = Drawn("B");
    MeshRenderer* child = Drawn("Child", &b->transform());
    CreateGameObject("NoMesh")->AddComponent<MeshRenderer>();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "Child"}));

    a->SetEnabled(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "Child"})) << "a switched-off renderer hides its object";
    b->gameObject().SetActive(false);
    EXPECT_TRUE(Names().empty()) << "an inactive parent hides its children too";
    // The parent and its child come back before the other renderer is enabled, so A moves from
    // first place to last.
    b->gameObject().SetActive(true);
    a->SetEnabled(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "Child", "A"})) << "in switch-on order";

    Destroy(&child->gameObject());
    // Destruction is deferred, so a frame has to run before the object leaves the list.
    engine.RunFrames(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(RenderListTest, ItemsCarryTheWorldPoseAndMaterials) {
    MeshRenderer* r = Drawn("Crate");
    r->transform().SetPosition({1, 2, 3});
    r->transform().SetLocalScale(glm::vec3(2.f));
    r->material().color = Color::Red();
    r->gameObject().layer = 5;
    r->castShadows = false;
    // Called only to fill the item list; the returned names are not needed.
    Names();
    ASSERT_EQ(items.size(), 1u);
    const RenderItem& it = items[0];
    EXPECT_EQ(it.mesh, r->mesh());
    // The matrix is stored by columns, so column 3 holds the position. With no rotation, the first
    // diagonal element is simply the X scale of 2.
    EXPECT_EQ(glm::vec3(it.localToWorld[3]), glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(it.localToWorld[0][0], 2.f);
    ASSERT_EQ(it.materialCount, 1);
    EXPECT_EQ(it.materials[0]->color, Color::Red());
    EXPECT_EQ(it.layer, 5);
    EXPECT_FALSE(it.castShadows);
}

// An object built inactive serves as the template. Neither it nor its mesh is listed, and only the
// copy that is switched on appears, under its clone name.
TEST_F(RenderListTest, TemplatesAreNeverDrawn) {
    std::string err;
    GameObject* proto = BuildObject(Json::parse(R"({"name": "Proto", "active": false, "components": [
        {"type": "MeshFilter", "mesh": "Sphere"}, {"type": "MeshRenderer"}]})"),
                                    "test", nullptr, &err);
    ASSERT_NE(proto, nullptr) << err;
    EXPECT_TRUE(Names().empty());
    GameObject* copy = Instantiate(*proto);
    copy->SetActive(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Proto(Clone)"}));
}

// A disabled light is left out of its list, while cameras come sorted by depth.
TEST_F(RenderListTest, LightsAndCamerasAreListed) {
    auto* sun = CreateGameObject("Sun")->AddComponent<Light>();
    auto* lamp = CreateGameObject("Lamp")->AddComponent<Light>();
    lamp->lightType = LightType::Point;
    lamp->SetEnabled(false);
    std::vector<Light*> lights;
    RenderSystem::Get().CollectLights(lights);
    EXPECT_EQ(lights, std::vector<Light*>{sun});

    // Created first but given the greater depth, so creation order alone would give the wrong
    // result.
    auto* top = CreateGameObject("Overlay")->AddComponent<Camera>();
    top->depth = 5.f;
    auto* world = CreateGameObject("World")->AddComponent<Camera>();
    world->depth = -1.f;
    std::vector<Camera*> cams;
    RenderSystem::Get().CollectCameras(cams);
    EXPECT_EQ(cams, (std::vector<Camera*>{world, top})) << "lowest depth draws first";
}

// Fixes the screen at 1280 by 720, so the centre is (640, 360) and the pixel values in the tests
// can be worked out by hand.
struct CameraTest : ::testing::Test {
    Engine engine;
    void SetUp() override { Screen::SetSize(1280, 720); }
    static Camera* Make(const char* name, const char* tag = "Untagged") {
        GameObject* go = CreateGameObject(name);
        go->tag = tag;
        return go->AddComponent<Camera>();
    }
};

// Goes through the choices in turn: no camera gives null, then any camera will do, then the tagged
// one wins until its object is inactive.
TEST_F(CameraTest, MainPrefersTheTaggedCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* first = Make("First");
    EXPECT_EQ(Camera::main(), first) << "without a tagged camera, the first one";
    Camera* tagged = Make("Main", "MainCamera");
    EXPECT_EQ(Camera::main(), tagged);
    tagged->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), first);
}

// The camera is moved and turned so that a mapping which ignored its pose would fail.
TEST_F(CameraTest, ThroughTheScreenCentreIsStraightAhead) {
    Camera* cam = Make("Cam", "MainCamera");
    cam->transform().SetPosition({3, 4, 5});
    cam->transform().SetRotation(Euler(20.f, 35.f, 0.f));
    const Ray ray = cam->ScreenPointToRay({640.f, 360.f});
    const glm::vec3 fwd = cam->transform().forward();
    // Both vectors have unit length, so a dot product of 1 means they point the same way.
    EXPECT_NEAR(glm::dot(ray.direction, fwd), 1.f, 1e-5f);
    EXPECT_NEAR(glm::length(ray.origin - (glm::vec3(3, 4, 5) + fwd * cam->nearClipPlane)), 0.f, 1e-4f)
        << "the ray starts on the near plane";
}

// Takes a world point to the screen and back, then checks that the ray through the same pixel
// points at it. The camera sits at z = -10 looking along +Z, so a point at z = 5 is 15 in front.
TEST_F(CameraTest, ScreenPointsRoundTripAndFollowTheFieldOfView) {
    Camera* cam = Make("Cam");
    cam->transform().SetPosition({0, 1, -10});
    const glm::vec3 world(2.f, 3.f, 5.f);
    const glm::vec3 s = cam->WorldToScreenPoint(world);
    EXPECT_NEAR(s.z, 15.f, 1e-4f) << "z is the distance in front of the camera";
    EXPECT_GT(s.x, 640.f) << "+X is to the right";
    EXPECT_GT(s.y, 360.f) << "+Y is up (origin at the lower left)";
    // The z from the first mapping is passed back as the distance; without it a pixel would stand
    // for a whole line of points.
    const glm::vec3 back = cam->ScreenToWorldPoint(s);
    EXPECT_NEAR(glm::length(back - world), 0.f, 1e-3f);
    const Ray r = cam->ScreenPointToRay({s.x, s.y});
    const glm::vec3 toWorld = glm::normalize(world - r.origin);
    EXPECT_NEAR(glm::dot(r.direction, toWorld), 1.f, 1e-5f);

    // The top edge of the screen sits half the field of view above the forward axis.
    const Ray top = cam->ScreenPointToRay({640.f, 720.f});
    // The camera is not rotated, so the angle can be read straight from y and z. The default field
    // of view is 60 degrees and half of it is 30; at 90 degrees it becomes 45.
    EXPECT_NEAR(glm::degrees(std::atan2(top.direction.y, top.direction.z)), 30.f, 1e-3f);
    cam->fieldOfView = 90.f;
    const glm::vec3 wide = cam->ScreenPointToRay({640.f, 720.f}).direction;
    EXPECT_NEAR(glm::degrees(std::atan2(wide.y, wide.z)), 45.f, 1e-3f);
}

// The rectangle covers x from 960 to 1280 and y from 0 to 180, so it is 320 by 180 pixels with its
// centre at (1120, 90), which is where a point straight ahead must land.
TEST_F(CameraTest, ViewportRectPlacesTheCameraOnPartOfTheScreen) {
    Camera* cam = Make("Minimap");
    cam->rect = {0.75f, 0.f, 0.25f, 0.25f};
    EXPECT_EQ(cam->pixelWidth(), 320);
    EXPECT_FLOAT_EQ(cam->aspect(), 320.f / 180.f);
    const glm::vec3 s = cam->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(s.x, 1120.f, 1e-3f);
    EXPECT_NEAR(s.y, 90.f, 1e-3f);
    cam->orthographic = true;
    // This pixel is on the right edge at middle height. An orthographic ray starts half the view's
    // width to the side, which is orthographicSize times the aspect, and keeps the camera's
    // direction.
    const Ray r = cam->ScreenPointToRay({1280.f, 90.f});
    EXPECT_NEAR(r.origin.x, cam->orthographicSize * cam->aspect(), 1e-4f);
    EXPECT_EQ(r.direction, glm::vec3(0, 0, 1));
}

}  // namespace
}  // namespace cy
