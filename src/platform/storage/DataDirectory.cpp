/*
 * Decides where the game's data lives and offers directory and file checks that report failure as
 * false instead of throwing. Get works the path out anew on each call, so a changed override or
 * environment takes effect at once.
 */
#include "platform/storage/DataDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <spdlog/spdlog.h>

namespace cy {

namespace {

// Guards gOverride; Get copies the string out while holding it.
std::mutex gMutex;
std::string gOverride;

// An empty HOME counts as unset and falls through to the user database; an empty result means
// neither source gave a folder.
std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace

void DataDirectory::Set(const std::string& path) {
    std::lock_guard lock(gMutex);
    gOverride = path;
}

std::string DataDirectory::Get() {
    {
        std::lock_guard lock(gMutex);
        if (!gOverride.empty()) return gOverride;
    }
    // XDG says a relative $XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return (std::filesystem::path(xdg) / "crashyard").string();
    }
    const std::string home = HomeDirectory();
    if (!home.empty()) return (std::filesystem::path(home) / ".local" / "share" / "crashyard").string();
    // No home at all (a bare service account): keep the data beside the working directory.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ((ec ? std::filesystem::path(".") : cwd) / "crashyard-data").string();
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    std::error_code ignored;
    // The result is judged by what exists now, so a directory that was already there is a success.
    // The separate error code keeps the reason from the creation step for the log.
    if (std::filesystem::is_directory(path, ignored)) return true;
    spdlog::error("DataDirectory :: cannot create directory '{}': {}", path,
                  ec ? ec.message() : "a file of that name is in the way");
    return false;
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace cy
