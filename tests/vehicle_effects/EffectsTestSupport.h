#pragma once
// Shared by the vehicle-effects tests: a fresh engine and data directory per test, log
// capture, and a match controller whose running-match flag the test sets.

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

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() / fmt::format("cy_effects_{}_{}", ::getpid(), counter++);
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
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)) {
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
    int Warnings(std::string_view needle) const { return Count(spdlog::level::warn, needle); }
    int Errors(std::string_view needle) const { return Count(spdlog::level::err, needle); }
    int Infos(std::string_view needle) const { return Count(spdlog::level::info, needle); }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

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
