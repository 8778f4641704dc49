/*
 * Holds a key down over several frames and checks that GetKeyDown counts it once while GetKey
 * stays true.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/services/Input.h"

using namespace cy;

namespace {

struct KeyWatcher : Component {
    int downFrames = 0;
    void Update() override { downFrames += Input::Get().GetKeyDown("Pause") ? 1 : 0; }
};

TEST(InputFrames, AKeyPressCountsForTheFrameItHappenedInOnly) {
    Engine engine;
    // Input is reached without going through the engine, so it is cleared before and after to keep
    // a held key out of other tests.
    Input::Get().Reset();
    auto* watcher = CreateGameObject("Watcher")->AddComponent<KeyWatcher>();
    engine.RunFrames(1);
    Input::Get().SetKey("Pause", true);
    engine.RunFrames(5);
    EXPECT_EQ(watcher->downFrames, 1);
    EXPECT_TRUE(Input::Get().GetKey("Pause"));
    Input::Get().Reset();
}

}  // namespace
