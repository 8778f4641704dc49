#pragma once
// Helpers shared by the platform-services tests: a private temporary folder, a capture of
// log lines, and running a piece of code in a child process.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace cy::test {

/// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("cy_services_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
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
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// Collects what is logged through the default logger while it lives.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(512)) {
        logger_ = spdlog::default_logger();
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture() { std::erase(logger_->sinks(), sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// How many messages at `level` contain `needle`.
    int Count(spdlog::level::level_enum level, std::string_view needle) const {
        int n = 0;
        for (const auto& msg : sink_->last_raw()) {
            const std::string_view text(msg.payload.data(), msg.payload.size());
            if (msg.level == level && text.find(needle) != std::string_view::npos) ++n;
        }
        return n;
    }
    int Errors(std::string_view needle = "") const { return Count(spdlog::level::err, needle); }
    int Warnings(std::string_view needle = "") const { return Count(spdlog::level::warn, needle); }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

/// Runs `body` in a forked child and returns its exit code (the value `body` returns), or
/// -1 if the child died some other way.
inline int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace cy::test
