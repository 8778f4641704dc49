// The first arena as content: it loads whole, and carries what the modes, the navigation,
// the pickups and the window front-end rely on.

#include "ModesTestSupport.h"
#include "hud/CanvasManager.h"
#include "hud/Minimap.h"
#include "match/TimeManager.h"
#include "platform/core/Instance.h"
#include "platform/core/Transform.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Button.h"
#include "platform/vehicle/VehicleCameraRig.h"
#include "platform/ui/CanvasGroup.h"

namespace cy::modestest {
namespace {

using ArenaContent = ArenaTest;

// Both tests load the real arena, run one frame so that the mode sets itself up, and then look at
// the live scene rather than at the content files. The first walks from the singletons to the
// scene's root objects and checks the references the game follows; the second takes the spawn
// points from the derby and asks the active navigation mesh for paths between them. ASSERT lines
// guard the pointers that later lines go through, so a gap in the content ends the test instead of
// crashing it.
TEST_F(ArenaContent, LoadsWholeWithTheMatchObjectsTheModesNeed) {
    LoadArena();
    EXPECT_EQ(log.Count(spdlog::level::err, "content error"), 0);
    engine->RunFrames(1);

    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm->GetModeDataByType(GameMode::Derby), nullptr);
    ASSERT_NE(gm->GetCamSettingsByMode(GameMode::Derby), nullptr);
    EXPECT_FALSE(gm->GetCamSettingsByMode(GameMode::Derby)->settings.empty());
    EXPECT_NE(gm->vehicleCameraController.get(), nullptr);
    EXPECT_NE(gm->startCamera.get(), nullptr);
    EXPECT_NE(TimeManager::Instance(), nullptr);
    EXPECT_NE(Minimap::Instance(), nullptr);
    ASSERT_NE(CanvasManager::Instance(), nullptr);
    CanvasManager* hud = CanvasManager::Instance();
    EXPECT_EQ(hud->allViews.size(), 6u);
    for (const Ref<GameObject>& v : hud->allViews) {
        ASSERT_NE(v.get(), nullptr);
        EXPECT_NE(v->GetComponent<CanvasGroup>(), nullptr) << v->name;
    }
    EXPECT_EQ(hud->semaphoresList.size(), 4u);
    EXPECT_NE(hud->playArrowsButton.get(), nullptr);
    EXPECT_NE(hud->resetButton.get(), nullptr);

    // Floor on the map layer, tagged for the parts and tyres that fall on it.
    Transform* floor = nullptr;
    for (GameObject* root : engine->scenes().activeScene().rootObjects())
        if (root->name == "Arena") floor = root->transform().Find("Floor");
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->gameObject().tag, "MapFloor");
    EXPECT_EQ(floor->gameObject().layer, Layers::Map);
    ASSERT_NE(floor->gameObject().GetComponent<BoxCollider>(), nullptr);
    EXPECT_GE(floor->gameObject().GetComponent<BoxCollider>()->size().x, 118.f);
    ASSERT_NE(floor->gameObject().GetComponent<MeshRenderer>(), nullptr);
    EXPECT_NE(floor->gameObject().GetComponent<MeshRenderer>()->sharedMaterial(), nullptr);

    // Pickup spots: empty, so the pickup spawner sees them free.
    int spots = 0;
    for (GameObject* root : engine->scenes().activeScene().rootObjects())
        if (root->name == "PickupSpots")
            for (Transform* spot : root->transform().children()) {
                ++spots;
                EXPECT_EQ(spot->childCount(), 0);
            }
    // This also catches a missing or renamed "PickupSpots" root: the loops above would then run
    // zero times, check nothing and leave the count at 0.
    EXPECT_GE(spots, 8);
}

TEST_F(ArenaContent, TheNavigationMeshCoversTheYard) {
    LoadArena();
    engine->RunFrames(1);
    NavMeshSurface* surface = NavMeshSurface::Active();
    ASSERT_NE(surface, nullptr);
    NavMesh* mesh = surface->navMesh();
    ASSERT_NE(mesh, nullptr);
    // Every opponent spawn point reaches every other one and the player's spawn points.
    DerbyManager* derby = Derby();
    std::vector<glm::vec3> points;
    for (const auto& list : {derby->aiSpawnPosParent, derby->playerSpawnPosParent})
        for (Transform* p : list->children()) points.push_back(p->position());
    ASSERT_GE(points.size(), 10u);
    std::vector<glm::vec3> corners;
    // Paths are asked from points[0] alone, so ten points take nine queries instead of one for
    // each pair. Two other points count as joined because both are joined to that first one.
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Set back to Failed for each query, so that a Complete left by the previous point cannot
        // pass for this one.
        NavPathStatus status = NavPathStatus::Failed;
        EXPECT_TRUE(mesh->FindPath(points[0], points[i], corners, &status)) << i;
        // A returned path is not enough here: the status has to say that it goes all the way to
        // the goal.
        EXPECT_EQ(status, NavPathStatus::Complete) << i;
    }
}

}  // namespace
}  // namespace cy::modestest
