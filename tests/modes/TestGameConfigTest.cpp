// The arena's test fixture: it serves an arena opened on its own and stays out of the way
// when the run's managers already exist (the arena reached from the menu, or loaded again).

#include "ModesTestSupport.h"
#include "match/ModeManager.h"
#include "modes/TestGameConfig.h"
#include "platform/core/Instance.h"

namespace cy::modestest {
namespace {

class Fixture : public ArenaTest {
protected:
    /// The fixture object of the loaded arena.
    GameObject* FixtureObject() const {
        for (GameObject* root : engine->scenes().activeScene().rootObjects())
            if (root->GetComponent<TestGameConfig>()) return root;
        return nullptr;
    }

    /// Live (active) components of type T in the loaded scenes.
    template <class T> int LiveCount() const {
        int n = 0;
        engine->ForEachComponent([&](Component* c) {
            if (dynamic_cast<T*>(c) && c->gameObject().activeInHierarchy() && !c->gameObject().isDestroying()) ++n;
            return true;
        });
        return n;
    }

    /// What the main menu leaves behind: its own run-long managers, with a car chosen.
    PlayerListManager* MakeMenuManagers(int playerIndex) {
        std::string error;
        for (const char* name : {"Managers/ProfileManager", "Managers/PlayerListManager", "Managers/ModeManager"}) {
            const Json entry = {{"template", name}};
            EXPECT_NE(BuildObject(entry, "menu", nullptr, &error), nullptr) << error;
        }
        engine->RunFrames(1);
        ModeManager::Instance()->SetActiveModeIndex(GameMode::Derby);
        PlayerListManager* lists = PlayerListManager::Instance();
        lists->playerIndex = playerIndex;
        return lists;
    }
};

TEST_F(Fixture, AnArenaOpenedDirectlyIsServedByTheFixturesOwnManagers) {
    LoadArena();
    GameObject* fixture = FixtureObject();
    ASSERT_NE(fixture, nullptr);
    EXPECT_TRUE(fixture->activeSelf());

    // Its managers have taken over for the run: detached and kept across loads.
    PlayerListManager* lists = PlayerListManager::Instance();
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists->gameObject().scene(), &engine->scenes().persistentScene());
    EXPECT_EQ(LiveCount<PlayerListManager>(), 1);
    EXPECT_EQ(LiveCount<ProfileManager>(), 1);
    EXPECT_EQ(LiveCount<ModeManager>(), 1);

    // The mode the registry holds, with its vehicle list made active, as the menu does.
    EXPECT_EQ(lists->activeGameMode, GameMode::Derby);
    EXPECT_EQ(lists->activeModeSettings.playerType, GameModeType::Car);
    ASSERT_NE(lists->ActiveCarList(), nullptr);
    EXPECT_EQ(lists->activeProfiles.size(), lists->ActiveCarList()->cars.size());
    EXPECT_GT(lists->activeProfiles.size(), 1u);
    EXPECT_FALSE(KeyValueStore::Default().HasKey(ModeManager::kLastUsedGameModeKey)) << "nothing chosen by a player";

    engine->RunFrames(1);
    ASSERT_NE(GameManager::Instance()->playerObject.get(), nullptr);
    EXPECT_EQ(GameManager::Instance()->playerObject->name, lists->ActiveCarList()->cars[0].prefabName);
    EXPECT_EQ(log.Errors("No PlayerListManager"), 0);
}

TEST_F(Fixture, FromTheMenuTheFixtureSwitchesItselfOffAndTheMenusChoiceIsPlayed) {
    PlayerListManager* menuLists = MakeMenuManagers(1);
    LoadArena();
    GameObject* fixture = FixtureObject();
    ASSERT_NE(fixture, nullptr);
    EXPECT_FALSE(fixture->activeSelf());
    EXPECT_EQ(PlayerListManager::Instance(), menuLists);
    EXPECT_EQ(LiveCount<PlayerListManager>(), 1);
    EXPECT_EQ(LiveCount<ProfileManager>(), 1);
    EXPECT_EQ(LiveCount<ModeManager>(), 1);
    // None of the fixture's managers woke, so none could claim the run.
    auto* own = fixture->GetComponent<TestGameConfig>()->OwnPlayerList();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->playersLists.empty());

    engine->RunFrames(1);
    ASSERT_NE(GameManager::Instance()->playerObject.get(), nullptr);
    EXPECT_EQ(GameManager::Instance()->playerObject->name, menuLists->ActiveCarList()->cars[1].prefabName);
}

TEST_F(Fixture, TheArenaLoadedAgainAfterADirectOpeningKeepsTheFirstManagers) {
    LoadArena();
    PlayerListManager* first = PlayerListManager::Instance();
    engine->RunFrames(2);
    LoadArena();  // a restart of the arena
    EXPECT_EQ(PlayerListManager::Instance(), first);
    ASSERT_NE(FixtureObject(), nullptr);
    EXPECT_FALSE(FixtureObject()->activeSelf());
    EXPECT_EQ(LiveCount<PlayerListManager>(), 1);
    EXPECT_EQ(LiveCount<ProfileManager>(), 1);
    EXPECT_EQ(LiveCount<ModeManager>(), 1);
    engine->RunFrames(1);
    EXPECT_NE(GameManager::Instance()->playerObject.get(), nullptr);
}

}  // namespace
}  // namespace cy::modestest
