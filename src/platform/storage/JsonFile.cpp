/*
 * Reads and replaces whole files through POSIX calls, with JSON parsing and printing layered on
 * top. Saving runs from WriteJsonFileAtomic to WriteTextFileAtomic, which writes a temporary file,
 * flushes it, renames it and then syncs the folder. Loading runs from ReadTextFile to
 * ReadJsonFile, which moves a file it cannot parse out of the way.
 */
#include "platform/storage/JsonFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <spdlog/spdlog.h>

namespace cy {

namespace {

// Call it straight after the failed call, before anything else can change errno.
std::string Errno() { return std::strerror(errno); }

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// One write may take just part of the text: if 4096 of 10000 bytes are accepted, the loop goes on
// with the remaining 5904. A call interrupted by a signal is repeated.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Makes the rename itself durable: without this a power cut can bring back the old name.
void SyncFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which means the working directory.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Not reported, because the new file is already in place under its final name.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Renames an unparsable file to a name nothing else writes to; picks a fresh name if two
// files go bad within the same second.
void SetAside(const std::string& path, const std::string& reason) {
    const std::string base = path + ".corrupt-" + UtcStamp();
    std::string aside = base;
    std::error_code ec;
    // Tries the plain stamped name first, then the same name with "-1", "-2" and so on.
    for (int n = 1; std::filesystem::exists(aside, ec); ++n) aside = base + "-" + std::to_string(n);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        spdlog::error("JsonFile :: '{}' cannot be parsed ({}) and could not be moved aside: {}", path, reason, Errno());
        return;
    }
    spdlog::error("JsonFile :: '{}' cannot be parsed ({}); kept it as '{}'", path, reason, aside);
}

}  // namespace

// An empty file gives an empty string, not nullopt, so callers can tell it from a missing one.
std::optional<std::string> ReadTextFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) spdlog::error("JsonFile :: cannot open '{}': {}", path, Errno());
        return std::nullopt;
    }
    std::string text;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            spdlog::error("JsonFile :: cannot read '{}': {}", path, Errno());
            ::close(fd);
            return std::nullopt;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

bool WriteTextFileAtomic(const std::string& path, std::string_view text) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target(path);
    // Same folder as the target, so the rename never crosses file systems.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        spdlog::error("JsonFile :: cannot save '{}': cannot create '{}': {}", path, temp, Errno());
        return false;
    }
    // Holds the first failure; later steps must not hide it. The data is flushed before the
    // rename, or a power cut could leave the final name on an incomplete file.
    std::string failure;
    if (!WriteAll(fd, text)) failure = "write: " + Errno();
    else if (::fsync(fd) != 0) failure = "flush: " + Errno();
    if (::close(fd) != 0 && failure.empty()) failure = "close: " + Errno();
    if (failure.empty() && ::rename(temp.c_str(), path.c_str()) != 0) failure = "rename: " + Errno();
    if (!failure.empty()) {
        ::unlink(temp.c_str());
        spdlog::error("JsonFile :: cannot save '{}' ({}); the previous file is unchanged", path, failure);
        return false;
    }
    SyncFolder(target.parent_path());
    return true;
}

// Missing, unreadable and unparsable files all give nullopt. A file holding the JSON word null
// parses, and gives a value that is null.
std::optional<nlohmann::ordered_json> ReadJsonFile(const std::string& path) {
    std::optional<std::string> text = ReadTextFile(path);
    if (!text) return std::nullopt;
    try {
        return nlohmann::ordered_json::parse(*text);
    } catch (const nlohmann::json::exception& e) {
        SetAside(path, text->empty() ? "the file is empty" : e.what());
        return std::nullopt;
    }
}

bool WriteJsonFileAtomic(const std::string& path, const nlohmann::ordered_json& json, int indent) {
    // Replace bad UTF-8 rather than throw: a save must not fail over one odd character.
    std::string text = json.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    return WriteTextFileAtomic(path, text);
}

}  // namespace cy
