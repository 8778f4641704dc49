#pragma once
// Shared by the player-data tests: a fresh data directory per test (also behind the
// key/value store), an engine on a virtual clock, log capture and small file helpers.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "../support/TestSupport.h"

#include "data/DataManager.h"
#include "platform/core/Engine.h"
#include "platform/services/DeviceInfo.h"
#include "platform/storage/DataDirectory.h"
#include "platform/storage/KeyValueStore.h"

namespace cy::datatest {

using LogCapture = testsupport::LogCapture;

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

/// Files in `folder` whose names start with `prefix`.
inline std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& folder,
                                                            std::string_view prefix) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

/// A fresh data directory for each test, removed afterwards.
class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("cy_data_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        DataDirectory::Set(root_.string());
        KeyValueStore::Default().Open((root_ / "settings.db").string());
    }
    void TearDown() override {
        DeviceInfo::ClearOverrides();
        KeyValueStore::Default().Close();
        DataDirectory::Set("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    /// <data dir>/DataCache/P1
    std::filesystem::path SaveFolder() const { return root_ / "DataCache" / "P1"; }
    std::filesystem::path SaveFile(const std::string& name) const { return SaveFolder() / (name + ".json"); }

    std::filesystem::path root_;
    Engine engine;
};

}  // namespace cy::datatest
