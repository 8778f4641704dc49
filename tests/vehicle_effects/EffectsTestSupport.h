#pragma once
// Shared by the vehicle-effects tests: a fresh engine and data directory per test, log
// capture, and a match controller whose running-match flag the test sets.

#include "../support/TestSupport.h"
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "match/GameManager.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/math/Random.h"
#include "platform/services/Input.h"
#include "platform/storage/DataDirectory.h"
#include "platform/storage/KeyValueStore.h"

namespace cy::effectstest {

using TempDir = testsupport::TempDir;

using LogCapture = testsupport::LogCapture;

class EffectsTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        Random::Seed(11);
        DataDirectory::Set(dir.path().string());
        engine = std::make_unique<Engine>();
        Input::Get().Reset();
    }
    void TearDown() override {
        engine.reset();
        Input::Get().Reset();
        KeyValueStore::Default().Close();
        DataDirectory::Set("");
    }

    /// A match controller (no arena around it); `inGame` as given.
    GameManager* Match(bool inGame) {
        GameManager* gm = CreateGameObject("GameManager")->AddComponent<GameManager>();
        engine->RunFrames(1);
        gm->inGame = inGame;
        return gm;
    }
    /// Frames of exactly one physics step each.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine->RunFrame(0.02f);
    }
    void Seconds(float s) { Steps(static_cast<int>(s / 0.02f + 0.5f)); }
};

}  // namespace cy::effectstest
