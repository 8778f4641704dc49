#pragma once
// Shared by the game-mode tests: a fresh data directory per test (also behind the settings
// store, the navigation cache and the analytics file), log capture, and the real first
// arena (content/scenes/Arena_1.json) loaded on a real engine, opened directly so its test
// fixture stands in for the menu.

#include "../support/TestSupport.h"
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "data/PlayerListManager.h"
#include "data/PlayerList_Cars.h"
#include "data/ProfileManager.h"
#include "match/GameManager.h"
#include "modes/DerbyManager.h"
#include "modes/HeadlessMatch.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/math/Random.h"
#include "platform/physics/Layers.h"
#include "platform/services/Analytics.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Input.h"
#include "platform/storage/DataDirectory.h"
#include "platform/storage/KeyValueStore.h"

namespace cy::modestest {

using TempDir = testsupport::TempDir;

using LogCapture = testsupport::LogCapture;

/// A real engine with the game's build list, a fresh data directory and a fixed seed.
class ArenaTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        DataDirectory::Set(dir.path().string());
        Analytics::Get().SetOutputFile((dir.path() / "analytics.jsonl").string());
        Layers::ResetCollisionMatrix();
        Input::Get().Reset();
        Random::Seed(4242);
        RestartEngine();
    }
    void TearDown() override {
        engine.reset();
        ClearTemplateCache();
        Input::Get().Reset();
        DeviceInfo::ClearOverrides();
        Analytics::Get().SetOutputFile("");
        KeyValueStore::Default().Close();
        DataDirectory::Set("");
    }

    /// A fresh engine (the templates of the last one go with it) with the game's build list.
    void RestartEngine() {
        engine.reset();
        ClearTemplateCache();
        engine = std::make_unique<Engine>();
        engine->scenes().SetBuildList(ReadBuildList());
    }

    /// Opens the arena as a headless run or the editor would: directly, no menu before it.
    void LoadArena(const std::string& name = "Arena_1") {
        const int index = engine->scenes().BuildIndexOf(name);
        ASSERT_GE(index, 0) << name << " is not in the build list";
        ASSERT_TRUE(engine->scenes().LoadSceneNow(index));
        ASSERT_NE(GameManager::Instance(), nullptr) << "the arena did not load (see the log)";
    }

    /// The arena's derby manager (switched off until the match controller's first run).
    DerbyManager* Derby() const {
        GameManager* gm = GameManager::Instance();
        return gm ? dynamic_cast<DerbyManager*>(gm->GetModeManagerByGameMode(GameMode::Derby)) : nullptr;
    }

    /// Runs frames until `gameSeconds` of game time have passed since the engine started.
    void RunUntil(float gameSeconds) {
        while (engine->time() < gameSeconds - 1e-4f) engine->Tick();
    }
};

}  // namespace cy::modestest
