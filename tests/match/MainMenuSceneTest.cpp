// "Main menu" in a build that has no menu scene yet: the first arena opens instead of an
// empty world, for the app's start and for the arenas' main-menu buttons alike.

#include "MatchTestSupport.h"

#include "match/MainMenuScene.h"

namespace cy::matchtest {
namespace {

struct DestinationCase {
    const char* name;
    std::vector<SceneInfo> list;
    int expected;
};

TEST(MainMenuDestination, FollowsWhichScenesExist) {
    // "scenes/Boot.json" is a real scene file; "scenes/NoSuch*.json" are not.
    const DestinationCase cases[] = {
        {"menu file present", {{"Boot", ""}, {"MainMenu", "scenes/Boot.json"}, {"Arena", ""}}, 1},
        {"menu built in code", {{"Boot", ""}, {"MainMenu", ""}, {"Arena", ""}}, 1},
        {"menu missing", {{"Boot", ""}, {"MainMenu", "scenes/NoSuchMenu.json"}, {"Arena", ""}}, 2},
        {"menu and arena missing",
         {{"Boot", ""}, {"MainMenu", "scenes/NoSuchMenu.json"}, {"Arena", "scenes/NoSuchArena.json"}}, 1},
        {"no arena listed", {{"Boot", ""}, {"MainMenu", "scenes/NoSuchMenu.json"}}, 1},
        {"menu path is a folder", {{"Boot", ""}, {"MainMenu", "scenes"}, {"Arena", ""}}, 2},
        {"empty list", {}, 1},
    };
    for (const DestinationCase& c : cases) EXPECT_EQ(MainMenuDestination(c.list), c.expected) << c.name;
}

using MainMenuButtons = MatchTest;

TEST_F(MainMenuButtons, OpenTheFirstArenaWhileTheMenuSceneIsMissing) {
    engine->scenes().SetBuildList({{"Boot", ""}, {"MainMenu", "scenes/NoSuchMenu.json"}, {"Arena", ""}});
    ASSERT_TRUE(engine->scenes().LoadSceneNow(2));
    Arena a = StartArena(GameMode::Derby);
    PlayToGo(a);
    a.gm->EndGame(true);
    engine->RunFor(8.2f);  // cut-scene, result and its buttons
    ASSERT_TRUE(a.hud->returnToMainMenuGameWonButton->Tap());
    engine->RunFor(1.2f);
    EXPECT_EQ(engine->scenes().activeScene().buildIndex(), 2);
    EXPECT_EQ(GameManager::Instance(), nullptr) << "a fresh copy of the arena, not the old one";
    EXPECT_EQ(log.Count("the main menu scene is missing"), 1);
}

}  // namespace
}  // namespace cy::matchtest
