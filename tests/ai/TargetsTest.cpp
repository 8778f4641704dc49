// Where computer-driven vehicles go: the target choice of AiNavManager, the waypoint graph
// with its shared last choice, and the walker that follows it.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/AiNavManager.h"
#include "ai/DummyWalker.h"
#include "ai/NodeWayPointManager.h"
#include "ai/NodeWaypoint.h"
#include "AiTestScene.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/math/Random.h"

namespace cy::aitest {
namespace {

// Builds small scenes by hand and checks which target is picked next. Random choices are judged by
// counts over many direct calls, which the seed set before each test keeps repeatable; the engine
// runs frames only where a destroyed object or a moving walker is involved. The graph tests add
// nodes and links on top of the same fixture, and there each node's lastChoice is the state that
// one pick leaves for the next.
class Targets : public ::testing::Test {
protected:
    void SetUp() override { Random::Seed(7); }

    GameObject* Thing(const std::string& name, glm::vec3 pos = glm::vec3(0.f), Transform* parent = nullptr) {
        GameObject* go = CreateGameObject(name, parent);
        go->transform().SetPosition(pos);
        return go;
    }

    Engine engine_;
};

TEST_F(Targets, WithNoOpponentsListedACarAlwaysTargetsThePlayer) {
    GameObject* player = Thing("Player");
    MatchSetup m = Match(player);
    // Repeated because the choice is random once opponents are listed: a draw that still gave the
    // empty list its half would soon return something else.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(m.nav->GetNextCarWaypoint(nullptr), &player->transform());
}

TEST_F(Targets, ACarTargetsThePlayerOrAnyListedOpponentHalfAndHalf) {
    GameObject* player = Thing("Player");
    MatchSetup m = Match(player);
    std::vector<GameObject*> opponents = {Thing("A"), Thing("B"), Thing("C")};  // A is the asking car
    for (GameObject* o : opponents) m.mode->opponentsGameObjects.emplace_back(o);
    std::map<const Transform*, int> hits;
    const int draws = 6000;
    for (int i = 0; i < draws; ++i) ++hits[m.nav->GetNextCarWaypoint(nullptr)];
    // Half the draws go to the player, 3000 of 6000, and the other half is split over three
    // opponents, 1000 each. The margin of 180 is more than four standard deviations for either
    // count.
    EXPECT_NEAR(hits[&player->transform()], draws / 2, draws * 0.03);
    for (GameObject* o : opponents) EXPECT_NEAR(hits[&o->transform()], draws / 6, draws * 0.03) << o->name;
    // Reading hits above inserts any missing key, so this size cannot reveal a target that was
    // never drawn. It catches extra ones: a null result would be a fifth key.
    EXPECT_EQ(hits.size(), 4u);

    // An opponent already gone is never drawn; the player still gets its half.
    Destroy(opponents[1]);
    // The test leaves B's entry in the list, so the draws below meet a reference to a destroyed
    // object and must still return a target.
    engine_.RunFrames(1);
    for (int i = 0; i < 500; ++i) {
        Transform* t = m.nav->GetNextCarWaypoint(nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->gameObject().name, "B");
    }
}

TEST_F(Targets, AWarMachineTargetsThePlayerOrAWaypointInParentOrder) {
    GameObject* player = Thing("Player");
    MatchSetup m = Match(player);
    EXPECT_EQ(m.nav->GetNextWarMachineWaypoint(nullptr), &player->transform()) << "no waypoints: the player";

    GameObject* p1 = Thing("Wp1");
    GameObject* p2 = Thing("Wp2");
    Thing("a", {}, &p1->transform());
    Thing("b", {}, &p1->transform());
    Thing("c", {}, &p2->transform());
    Thing("deep", {}, &p2->transform().GetChild(0)->transform());  // grandchildren are not waypoints
    // The parents are listed in reverse order of creation, so the expected c, a, b can only come
    // from the order of wpParents. They are assigned before the collecting call, which works from
    // them.
    m.nav->wpParents = {Ref<Transform>(&p2->transform()), Ref<Transform>(&p1->transform())};
    m.nav->GetAllWaypoints();
    std::vector<std::string> names;
    for (const Ref<Transform>& t : m.nav->waypoints) names.push_back(t->gameObject().name);
    EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "b"}));

    std::set<std::string> seen;
    int player_hits = 0;
    for (int i = 0; i < 600; ++i) {
        Transform* t = m.nav->GetNextWarMachineWaypoint(nullptr);
        if (t == &player->transform())
            ++player_hits;
        else
            seen.insert(t->gameObject().name);
    }
    // Half of 600 draws, with a margin of more than three standard deviations (about 12 each).
    EXPECT_NEAR(player_hits, 300, 45);
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
}

TEST_F(Targets, WithoutAMatchControllerThereIsNoPlayerToTarget) {
    // Made without Match, so no player or opponent list is set up; the queries must answer with
    // null and an empty list.
    AiNavManager* nav = CreateGameObject("AiNavManager")->AddComponent<AiNavManager>();
    EXPECT_EQ(nav->GetNextCarWaypoint(nullptr), nullptr);
    EXPECT_TRUE(nav->GetOpponentsFromActiveManager().empty());
}

// --- waypoint graph ----------------------------------------------------------------------

class Graph : public Targets {
protected:
    NodeWaypoint* Node(const std::string& name, glm::vec3 pos, Transform* parent) {
        return Thing(name, pos, parent)->AddComponent<NodeWaypoint>();
    }
    // Links run one way, so a road back needs a second call. Repeated targets are kept, which the
    // test of a fork with two equal exits relies on.
    static void Link(NodeWaypoint* from, std::initializer_list<NodeWaypoint*> to) {
        for (NodeWaypoint* n : to) from->next.emplace_back(n);
    }
};

TEST_F(Graph, AForkNeverRepeatsTheExitTakenLastTime) {
    GameObject* root = Thing("Nodes");
    NodeWaypoint* fork = Node("Fork", {}, &root->transform());
    NodeWaypoint* a = Node("A", {}, &root->transform());
    NodeWaypoint* b = Node("B", {}, &root->transform());
    NodeWaypoint* c = Node("C", {}, &root->transform());
    Link(fork, {a, b, c});
    int picksA = 0;
    for (int i = 0; i < 400; ++i) {
        // Set again on each round because the pick overwrites it. With b excluded every time, the
        // draw is between a and c, about 200 each.
        fork->lastChoice = b;
        NodeWaypoint* pick = NodeWayPointManager::GetNextWaypointForNode(fork);
        ASSERT_TRUE(pick == a || pick == c);
        EXPECT_EQ(fork->lastChoice.get(), pick);
        picksA += pick == a;
    }
    EXPECT_NEAR(picksA, 200, 40);
}

TEST_F(Graph, ASingleExitIsAlwaysTakenAndNoExitGivesNothing) {
    GameObject* root = Thing("Nodes");
    NodeWaypoint* n = Node("N", {}, &root->transform());
    NodeWaypoint* only = Node("Only", {}, &root->transform());
    NodeWaypoint* dead = Node("DeadEnd", {}, &root->transform());
    Link(n, {only});
    // The only exit is also the last one taken, so ruling out the last choice must not apply to a
    // single exit.
    n->lastChoice = only;
    EXPECT_EQ(NodeWayPointManager::GetNextWaypointForNode(n), only);
    EXPECT_EQ(NodeWayPointManager::GetNextWaypointForNode(dead), nullptr);
    // A fork whose exits are all the last one taken still goes on.
    NodeWaypoint* twice = Node("Twice", {}, &root->transform());
    // Leaving out the last choice empties this fork completely. Redrawing until something
    // different came up would never return.
    Link(twice, {only, only});
    twice->lastChoice = only;
    EXPECT_EQ(NodeWayPointManager::GetNextWaypointForNode(twice), only);
}

TEST_F(Graph, TwoWalkersPassingATwoExitNodeAlternate) {
    GameObject* root = Thing("Nodes");
    NodeWaypoint* start = Node("Start", {0, 0, 0}, &root->transform());
    NodeWaypoint* left = Node("Left", {-10, 0, 10}, &root->transform());
    NodeWaypoint* right = Node("Right", {10, 0, 10}, &root->transform());
    Link(start, {left, right});
    Link(left, {start});
    Link(right, {start});
    auto* manager = Thing("Manager")->AddComponent<NodeWayPointManager>();
    // The parent has to be set before collecting, since the nodes are gathered from below it. The
    // walkers further down find their first target in that list.
    manager->waypointsParent = &root->transform();
    manager->CollectWaypoints();

    // Walkers arriving at the start node in turn: each takes the exit the other did not.
    std::vector<NodeWaypoint*> exits;
    // Only the first pick is free. After it, excluding the last of two exits leaves exactly one,
    // so the sequence is left, right, left or its mirror image.
    for (int i = 0; i < 8; ++i) exits.push_back(NodeWayPointManager::GetNextWaypointForNode(start));
    for (std::size_t i = 1; i < exits.size(); ++i) EXPECT_NE(exits[i], exits[i - 1]) << i;

    // The same with two real walkers moving through the graph, arriving one after the other.
    start->lastChoice.reset();
    auto* w1 = Thing("Walker1", {0, 0, -3.f})->AddComponent<DummyWalker>();
    auto* w2 = Thing("Walker2", {0, 0, -3.5f})->AddComponent<DummyWalker>();
    engine_.RunFrames(1);
    ASSERT_EQ(w1->currentTarget.get(), start);
    ASSERT_EQ(w2->currentTarget.get(), start);
    // At 20 m/s and with arrival counted within 1 m, the walkers need about 0.1 s and 0.125 s to
    // reach the start node. The next nodes are some 14 m further on, so after 0.3 s each still
    // heads for the exit it picked.
    engine_.RunFor(0.3f);
    const NodeWaypoint* first = w1->currentTarget.get();
    const NodeWaypoint* second = w2->currentTarget.get();
    ASSERT_TRUE(first == left || first == right);
    ASSERT_TRUE(second == left || second == right);
    EXPECT_NE(first, second);
}

TEST_F(Graph, TheManagerListsActiveNodesDepthFirstAndFindsTheNearest) {
    GameObject* root = Thing("Nodes");
    NodeWaypoint* n1 = Node("N1", {10, 0, 0}, &root->transform());
    NodeWaypoint* n1a = Node("N1a", {0, 0, 10}, &n1->transform());
    NodeWaypoint* off = Node("Off", {1, 0, 0}, &root->transform());
    // Switched off before collecting. At 1 m from the probe it would be the nearest node of all,
    // so listing it would also break the distance checks.
    off->gameObject().SetActive(false);
    NodeWaypoint* n2 = Node("N2", {-10, 0, 0}, &root->transform());
    auto* manager = Thing("Manager")->AddComponent<NodeWayPointManager>();
    manager->waypointsParent = &root->transform();
    manager->CollectWaypoints();
    ASSERT_EQ(manager->waypoints.size(), 3u);
    EXPECT_EQ(manager->waypoints[0].get(), n1);
    EXPECT_EQ(manager->waypoints[1].get(), n1a);
    EXPECT_EQ(manager->waypoints[2].get(), n2);

    GameObject* probe = Thing("Probe", {0, 0, 0});
    EXPECT_EQ(manager->GetNearestWaypointFrom(&probe->transform()), n1) << "equal distances: the first listed";
    // Now N2 is 4 m away and N1 16 m, so the answer no longer depends on list order.
    probe->transform().SetPosition({-6, 0, 0});
    EXPECT_EQ(manager->GetNearestWaypointFrom(&probe->transform()), n2);
    manager->waypoints.clear();
    EXPECT_EQ(manager->GetNearestWaypointFrom(&probe->transform()), nullptr);
}

TEST_F(Graph, AWalkerMovesInStraightLinesAtItsSpeed) {
    GameObject* root = Thing("Nodes");
    NodeWaypoint* a = Node("A", {0, 0, 0}, &root->transform());
    NodeWaypoint* b = Node("B", {0, 0, 30}, &root->transform());
    Link(a, {b});
    Link(b, {a});
    auto* manager = Thing("Manager")->AddComponent<NodeWayPointManager>();
    manager->waypointsParent = &root->transform();
    manager->CollectWaypoints();
    auto* walker = Thing("Walker", {0, 0, 2})->AddComponent<DummyWalker>();
    engine_.SetTargetFrameRate(50);
    engine_.RunFrames(1);  // first run: the nearest node is A, 2 m behind
    EXPECT_EQ(walker->currentTarget.get(), a);
    EXPECT_NEAR(walker->transform().position().z, 1.6f, 1e-4f);  // 20 m/s for 1/50 s
    // Traced in steps of 0.4 m: from 1.6 the walker reaches 0.8 after two frames, which is within
    // 1 m of A, and turns. The remaining 48 frames add 19.2 m, giving 20.0; the tolerance of 0.8
    // allows for two frames.
    engine_.RunFor(1.0f);
    EXPECT_EQ(walker->currentTarget.get(), b);
    // Down to A (within 1 m of it), then 20 m/s towards B for the rest of the second.
    EXPECT_NEAR(walker->transform().position().z, 20.f, 0.8f);
    EXPECT_NEAR(walker->transform().position().x, 0.f, 1e-4f);

    auto* lost = Thing("Lost", {5, 0, 5})->AddComponent<DummyWalker>();
    // Emptied before the new walker has run a frame, because a walker looks for its nearest node
    // on its first run and would otherwise already have a target.
    manager->waypoints.clear();
    engine_.RunFor(0.5f);
    EXPECT_EQ(lost->currentTarget.get(), nullptr);
    EXPECT_EQ(lost->transform().position(), glm::vec3(5, 0, 5)) << "a walker without a target stays";
}

}  // namespace
}  // namespace cy::aitest
