// The AI pieces an arena places from content/templates/Arena: the war-machine waypoints
// with the target chooser, the waypoint graph with forks, the re-target trigger and the
// navigation mesh.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ai/AiNavManager.h"
#include "ai/DummyWalker.h"
#include "ai/NodeWayPointManager.h"
#include "ai/NodeWaypoint.h"
#include "ai/VehicleBotInput.h"
#include "AiTestScene.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/navigation/NavMeshSurface.h"

namespace cy::aitest {
namespace {

// Places authored templates into a running engine and checks what comes out: first the component
// lists and links, then how walkers and bots behave once frames run. Before each test the fixture
// sets the content root, empties the template cache and seeds the random generator, so a cached
// prototype or earlier draws cannot change a result. The temporary data directory is declared
// before the engine and therefore outlives it.
class ArenaContent : public ::testing::Test {
protected:
    void SetUp() override {
        SetContentRoot(CRASHYARD_CONTENT_DIR);
        ClearTemplateCache();
        Random::Seed(3);
    }
    // A failed load is recorded and gives null instead of ending the test, because a fatal gtest
    // assertion cannot be used in a function that returns a value.
    GameObject* Place(const std::string& path, glm::vec3 at = glm::vec3(0.f)) {
        GameObject* proto = LoadTemplate(path);
        EXPECT_NE(proto, nullptr) << path;
        return proto ? Instantiate(*proto, at, glm::quat(1, 0, 0, 0)) : nullptr;
    }

    TempDataDir data_{"content"};
    Engine engine_;
};

TEST_F(ArenaContent, TheWaypointGraphHasForksEveryWalkerCanLeave) {
    GameObject* graph = Place("Arena/WaypointGraph");
    ASSERT_NE(graph, nullptr);
    auto* manager = graph->GetComponent<NodeWayPointManager>();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->waypoints.size(), 9u);
    int forks = 0;
    for (const Ref<NodeWaypoint>& n : manager->waypoints) {
        ASSERT_FALSE(n->next.empty()) << n->gameObject().name;
        // Duplicate links collapse in the set: exits {A, A} give 1 here against 2 in next, and the
        // size comparison fails.
        std::set<const NodeWaypoint*> exits;
        for (const Ref<NodeWaypoint>& e : n->next) {
            ASSERT_TRUE(e) << n->gameObject().name;
            EXPECT_NE(e.get(), n.get());
            exits.insert(e.get());
        }
        EXPECT_EQ(exits.size(), n->next.size()) << "a fork offers different ways";
        forks += n->next.size() > 1;
    }
    EXPECT_GE(forks, 4);

    // A walker goes all round it.
    GameObject* walker = CreateGameObject("Walker");
    walker->transform().SetPosition({0, 0.5f, -45});
    auto* w = walker->AddComponent<DummyWalker>();
    std::set<std::string> visited;
    // Counts nodes headed for, not nodes reached. The 3600-frame cap makes a walker caught in part
    // of the graph fail the count below instead of looping forever.
    for (int i = 0; i < 60 * 60 && visited.size() < 9; ++i) {
        engine_.RunFrames(1);
        if (w->currentTarget) visited.insert(w->currentTarget->gameObject().name);
    }
    EXPECT_EQ(visited.size(), 9u);
}

TEST_F(ArenaContent, TheTargetChooserKnowsTheWarMachineWaypoints) {
    GameObject* nav = Place("Arena/AiNavManager");
    ASSERT_NE(nav, nullptr);
    auto* manager = nav->GetComponent<AiNavManager>();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->waypoints.size(), 8u);
    EXPECT_EQ(manager->waypoints.front()->gameObject().name, "WP_North");
    EXPECT_EQ(manager->waypoints.back()->gameObject().name, "WP_NorthWest");
    // Two levels up is the placed copy itself, so the list refers to this instance's own
    // waypoints.
    EXPECT_EQ(manager->waypoints.front()->parent()->parent(), &nav->transform());
}

TEST_F(ArenaContent, DrivingIntoTheRetargetTriggerBacksOffAndPicksANewTarget) {
    FloorAndWalls(30.f);
    Place("Arena/NavMesh");
    Place("Arena/RetargetTrigger", {0, 0, 10})->name = "CornerTrigger";
    GameObject* player = CreateGameObject("Player");
    player->transform().SetPosition({0, 0.5f, -25});
    Match(player);
    VehicleBotInput* bot = Opponent("Bot7", {0, 0.6f, -10}, 0.f);
    engine_.RunFrames(2);
    ASSERT_NE(NavMeshSurface::Active(), nullptr);
    GameObject* marker = CreateGameObject("Marker");
    marker->transform().SetPosition({0, 0.5f, 25});
    // A target that is neither the player nor an opponent, so the last check can tell a fresh
    // choice from the old one.
    bot->currentTarget = &marker->transform();

    LogCapture log;
    bot->transform().SetPosition({0, 0.6f, 10});  // into the volume
    engine_.RunFrames(2);
    EXPECT_GE(log.Count("Car Bot7 is getting a new target because he entered CornerTrigger"), 1);
    EXPECT_TRUE(bot->throttleBack);
    EXPECT_EQ(bot->currentTarget.get(), &player->transform()) << "chosen again (no opponents: the player)";
}

}  // namespace
}  // namespace cy::aitest
