#pragma once
// Shared by the game-mode tests: a fresh data directory per test (also behind the settings
// store, the navigation cache and the analytics file), log capture, and the real first
// arena (content/scenes/Arena_1.json) loaded on a real engine, opened directly so its test
// fixture stands in for the menu.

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

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() / fmt::format("cy_modes_{}_{}", ::getpid(), counter++);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8192)) {
        logger_ = spdlog::default_logger();
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture() { std::erase(logger_->sinks(), sink_); }
    int Count(spdlog::level::level_enum level, std::string_view needle) const {
        int n = 0;
        for (const auto& msg : sink_->last_raw()) {
            const std::string_view text(msg.payload.data(), msg.payload.size());
            if (msg.level == level && text.find(needle) != std::string_view::npos) ++n;
        }
        return n;
    }
    int Infos(std::string_view needle) const { return Count(spdlog::level::info, needle); }
    int Errors(std::string_view needle) const { return Count(spdlog::level::err, needle); }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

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
