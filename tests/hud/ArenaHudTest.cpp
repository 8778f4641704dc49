// The HUD as the first arena carries it: a real Derby start through the play button, with
// the minimap tracking the cars the mode makes.

#include "HudTestSupport.h"

#include "hud/Blip.h"
#include "hud/GlobalCanvas.h"
#include "modes/HeadlessMatch.h"
#include "platform/physics/Layers.h"
#include "platform/services/Input.h"

namespace cy::hudtest {
namespace {

// Loads the arena scene from the real build list, taps the play button and checks that match, HUD
// and minimap start together. The fixture resets state reached through statics around the base
// set-up and tear-down, and the test then reads the scene through the Instance() singletons. One
// frame runs between the load and those reads, and the 4.5 s run after the tap must come before
// the checks on opponents.
class ArenaHud : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        Layers::ResetCollisionMatrix();
        Input::Get().Reset();
        engine->scenes().SetBuildList(ReadBuildList());
    }
    void TearDown() override {
        HudTest::TearDown();
        ClearTemplateCache();
        Input::Get().Reset();
    }
};

TEST_F(ArenaHud, ThePlayButtonStartsADerbyAndTheMapTracksTheCars) {
    const int index = engine->scenes().BuildIndexOf("Arena_1");
    ASSERT_GE(index, 0);
    ASSERT_TRUE(engine->scenes().LoadSceneNow(index));
    engine->RunFrames(1);
    GameManager* gm = GameManager::Instance();
    CanvasManager* hud = CanvasManager::Instance();
    Minimap* map = Minimap::Instance();
    ASSERT_TRUE(gm && hud && map);
    ASSERT_NE(GlobalCanvas::Instance(), nullptr) << "the arena brings the overlay";
    GameObject* car = gm->playerObject.get();
    ASSERT_NE(car, nullptr);
    ASSERT_FALSE(map->blips.empty());
    // The player's car has to hold entry 0, because the colour check below and the centre check at
    // the end both use that index.
    EXPECT_EQ(map->blips[0].target.get(), car);
    ASSERT_TRUE(map->blips[0].blip) << "the arena's minimap has a blip template";
    EXPECT_EQ(map->blips[0].blip->blipImage->color, Color::Blue());
    EXPECT_EQ(hud->percentOfHpLeftText->text, "100.0%") << "the health bar is set up with the match";

    ASSERT_TRUE(hud->playArrowsButton->Tap());
    engine->RunFor(4.5f);  // 1.5 s past "GO!", with opponents spawned meanwhile
    EXPECT_TRUE(gm->inGame);
    EXPECT_TRUE(Shown(hud->gameplayView));
    EXPECT_TRUE(Shown(hud->nitroButtonParent)) << "the car control set";
    EXPECT_FALSE(Shown(hud->shootButtonParent));
    EXPECT_NEAR(map->minimapCG->alpha, 1.f, 1e-4f);
    EXPECT_EQ(hud->timeLeftText->text, TimeManager::Instance()->GetFormatedTime());
    EXPECT_FALSE(hud->speedText->text.empty());

    // With fewer than two entries the loop below could pass on the player's blip alone.
    ASSERT_GE(map->blips.size(), 2u) << "opponents are tracked too";
    for (const Minimap::BlipEntry& e : map->blips) {
        ASSERT_TRUE(e.blip && e.target);
        const glm::vec2 at = e.blip->rectTransform()->anchoredPosition;
        // The expected place comes from the map's own functions and the car's present position, so
        // the loop checks that each blip has kept up with its car.
        const glm::vec2 want = Minimap::MoveInside(map->TransformPosition(e.target->transform().position()));
        EXPECT_NEAR(at.x, want.x, 0.5f) << e.target->name;
        EXPECT_NEAR(at.y, want.y, 0.5f) << e.target->name;
    }
    const glm::vec2 self = map->blips[0].blip->rectTransform()->anchoredPosition;
    EXPECT_LT(glm::length(self), 1e-3f) << "the player sits in the middle";
}

}  // namespace
}  // namespace cy::hudtest
