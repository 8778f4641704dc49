// The window's autoplay, run here on a headless engine (virtual clock, so seconds cost
// little): it plays every arena the run opens, also one the restart button opens again, and
// a match length given for the run reaches each of those arenas before it sets its match up.

#include "ModesTestSupport.h"
#include "hud/CanvasManager.h"
#include "modes/MatchAutoplay.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/ui/Button.h"
#include "platform/vehicle/VehicleDrivingInput.h"

namespace cy::modestest {
namespace {

class MatchAutoplayTest : public ArenaTest {
protected:
    /// Frames until `done` holds; false after `maxSeconds` of clock time without it.
    bool RunUntilTrue(const std::function<bool()>& done, double maxSeconds) {
        const double until = engine->unscaledTime() + maxSeconds;
        while (!done()) {
            if (engine->unscaledTime() > until) return false;
            engine->Tick();
        }
        return true;
    }
    static bool Shown(const Ref<GameObject>& view) { return view && view->activeInHierarchy(); }
};

TEST_F(MatchAutoplayTest, PlaysTheArenaAndTheRestartedOneWithTheRunsMatchLength) {
    engine->scenes().Subscribe([](Scene&) { SetArenaMatchLength(2.f); });
    const MatchAutoplay* autoplay = MatchAutoplay::Create();
    LoadArena();

    // Countdown (3 s), match (2 s), the win one second after the clock's zero, 7 s of
    // cut-scene: the won view is due about 13 s in.
    ASSERT_TRUE(RunUntilTrue([] { return Shown(CanvasManager::Instance()->gameWonView); }, 20.0))
        << "no won view; the autoplay started " << autoplay->matchesStarted() << " matches";
    EXPECT_FLOAT_EQ(GameManager::Instance()->modeGameTime, 2.f);
    const std::uint64_t firstArena = GameManager::Instance()->instanceId();

    // The result buttons come back after a second; the restart is the player's, not the autoplay's.
    engine->RunFrames(60);
    EXPECT_EQ(log.Infos("Autoplay :: won view shown"), 1);
    EXPECT_EQ(GameManager::Instance()->instanceId(), firstArena) << "the autoplay restarted by itself";
    Button* restart = CanvasManager::Instance()->restartGameWonButton.get();
    ASSERT_NE(restart, nullptr);
    ASSERT_TRUE(restart->Tap());

    ASSERT_TRUE(RunUntilTrue(
        [firstArena] {
            const GameManager* gm = GameManager::Instance();
            return gm && gm->instanceId() != firstArena && gm->inGame;
        },
        10.0))
        << "the restarted arena's match did not start";
    engine->RunFrames(1);  // "GO!" comes from a timed call, after this frame's updates
    GameManager* gm = GameManager::Instance();
    EXPECT_EQ(autoplay->matchesStarted(), 2);
    EXPECT_FLOAT_EQ(gm->modeGameTime, 2.f) << "the restarted arena keeps the run's match length";
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    const VehicleDrivingInput* input = gm->playerObject ? gm->playerObject->GetComponent<VehicleDrivingInput>() : nullptr;
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->isActiveAndEnabled()) << "the new car takes the autopilot's input";
    EXPECT_EQ(log.Infos("Autoplay :: driving"), 2);
}

}  // namespace
}  // namespace cy::modestest
