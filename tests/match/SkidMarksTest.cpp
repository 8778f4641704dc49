// Cars lay skid marks only while a match runs: from "GO!" until the match ends or the arena
// is left.

#include "MatchTestSupport.h"

#include "platform/vehicle/TyreEffects.h"

namespace cy::matchtest {
namespace {

class SkidMarks : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        engine->scenes().SetBuildList({{"Boot", ""}, {"MainMenu", ""}, {"Arena", ""}});
        engine->scenes().LoadSceneNow(2);
        TyreEffects::marksEnabled = true;  // left on by an arena before this one
    }
    void TearDown() override {
        TyreEffects::marksEnabled = false;
        MatchTest::TearDown();
    }
};

TEST_F(SkidMarks, OnFromGoUntilTheMatchEnds) {
    Arena a = StartArena(GameMode::Derby);
    EXPECT_FALSE(TyreEffects::marksEnabled) << "none at the start screen";
    a.gm->pickedControls = true;
    a.gm->StartSemaphore();
    engine->RunFor(2.f);
    EXPECT_FALSE(TyreEffects::marksEnabled) << "none during the countdown";
    PlayToGo(a);
    EXPECT_TRUE(TyreEffects::marksEnabled);
    a.gm->PauseGame();
    EXPECT_TRUE(TyreEffects::marksEnabled) << "the pause keeps the match running";
    a.gm->UnpauseGame();
    a.gm->EndGame(true);
    EXPECT_FALSE(TyreEffects::marksEnabled) << "the win's cut-scene lays none, though the car can still roll";
}

TEST_F(SkidMarks, OffWhenTheArenaIsLeftMidMatch) {
    Arena a = StartArena(GameMode::Derby);
    PlayToGo(a);
    ASSERT_TRUE(TyreEffects::marksEnabled);
    a.gm->LoadMainMenu();
    engine->RunFor(1.2f);
    ASSERT_EQ(GameManager::Instance(), nullptr) << "the arena was replaced";
    EXPECT_FALSE(TyreEffects::marksEnabled);
}

}  // namespace
}  // namespace cy::matchtest
