#pragma once
// Small helpers shared by the test folders: a fresh temporary folder and a capture of what
// the default logger writes.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace cy::testsupport {

/// A new empty folder under the system's temporary folder, removed again at the end.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("cy_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    /// A path inside the folder.
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// Collects the messages of the default logger while it lives.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8192)) {
        logger_ = spdlog::default_logger();
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture() { std::erase(logger_->sinks(), sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Messages at `level` that contain `needle`.
    int Count(spdlog::level::level_enum level, std::string_view needle) const { return Matching(&level, needle); }
    /// Messages at any level that contain `needle`.
    int Count(std::string_view needle) const { return Matching(nullptr, needle); }
    int Infos(std::string_view needle) const { return Count(spdlog::level::info, needle); }
    int Warnings(std::string_view needle = "") const { return Count(spdlog::level::warn, needle); }
    int Errors(std::string_view needle = "") const { return Count(spdlog::level::err, needle); }

private:
    int Matching(const spdlog::level::level_enum* level, std::string_view needle) const {
        int n = 0;
        for (const auto& msg : sink_->last_raw()) {
            const std::string_view text(msg.payload.data(), msg.payload.size());
            if ((!level || msg.level == *level) && text.find(needle) != std::string_view::npos) ++n;
        }
        return n;
    }

    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace cy::testsupport
