/*
 * Turns folder and file names into paths and moves JSON between those files and the record
 * templates in the header. FilePath checks the names for both directions and answers an unusable
 * pair with an empty path, which callers must test before touching the disk. Saving then creates
 * the folder and writes atomically; loading tells a missing file from a corrupt one, which is set
 * aside first.
 */
#include "data/DataManager.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/storage/DataDirectory.h"
#include "platform/storage/JsonFile.h"

namespace cy {

namespace {

constexpr const char* kExtension = ".json";

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // The stamp takes 16 characters and a terminator, so 32 bytes are enough.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// A save folder is one or more plain names joined by '/', never absolute and never "..":
// names from content must not reach outside the save folder.
bool IsSafeFolder(std::string_view dir) {
    if (dir.empty()) return false;
    std::size_t start = 0;
    // The <= lets a trailing slash produce one last empty part, which is refused: "a/b" passes,
    // "a/" and "/a" do not.
    while (start <= dir.size()) {
        const std::size_t end = dir.find('/', start);
        const std::string_view part = dir.substr(start, end == std::string_view::npos ? dir.npos : end - start);
        if (!DataManager::IsPlainName(part)) return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool DataManager::IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A zero byte is refused too, since it would cut the path short where it is passed on as a C
    // string.
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

std::string DataManager::GetFullPath(const std::string& dir) {
    // Does not check dir itself, and joining an absolute path would discard the folders before it;
    // FilePath therefore checks the name before calling this.
    return (std::filesystem::path(DataDirectory::Get()) / saveDirectory / dir).string();
}

std::string DataManager::FilePath(const std::string& baseDir, const std::string& fileName) {
    if (!IsSafeFolder(baseDir) || !IsPlainName(fileName)) {
        spdlog::error("DataManager :: unusable save name '{}' / '{}'", baseDir, fileName);
        return {};
    }
    return (std::filesystem::path(GetFullPath(baseDir)) / (fileName + kExtension)).string();
}

bool DataManager::FileExists(const std::string& baseDir, const std::string& fileName) {
    const std::string path = FilePath(baseDir, fileName);
    return !path.empty() && cy::FileExists(path);
}

bool DataManager::WriteRecordJson(const Json& json, const std::string& baseDir, const std::string& fileName) {
    const std::string path = FilePath(baseDir, fileName);
    if (path.empty()) return false;
    const std::string folder = GetFullPath(baseDir);
    if (!CreateDirectories(folder)) {
        spdlog::error("DataManager :: cannot create save folder '{}'; '{}' not saved", folder, fileName);
        return false;
    }
    return WriteJsonFileAtomic(path, json, 2);
}

std::optional<Json> DataManager::ReadRecordJson(const std::string& baseDir, const std::string& fileName,
                                                std::string& path, bool& corrupt) {
    corrupt = false;
    path = FilePath(baseDir, fileName);
    if (path.empty() || !cy::FileExists(path)) return std::nullopt;
    if (std::optional<Json> json = ReadJsonFile(path)) return json;
    // Unparsable files were already set aside by the reader; one that could not even be
    // read is still there and goes aside here, so a later save cannot replace it.
    if (cy::FileExists(path)) SetAside(path, "the file cannot be read");
    corrupt = true;
    return std::nullopt;
}

void DataManager::SetAside(const std::string& path, const std::string& reason) {
    const std::string base = path + ".corrupt-" + UtcStamp();
    std::string aside = base;
    std::error_code ec;
    // Two files set aside within the same second would share a name, and rename would replace the
    // first; the second gets "-1", the next "-2".
    for (int n = 1; std::filesystem::exists(aside, ec); ++n) aside = base + "-" + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        spdlog::error("DataManager :: '{}' is not a valid record ({}) and could not be moved aside", path, reason);
        return;
    }
    spdlog::error("DataManager :: '{}' is not a valid record ({}); kept it as '{}'", path, reason, aside);
}

std::string DataManager::Dump(const Json& json) {
    // The replace handler substitutes invalid UTF-8 bytes, where the default would throw and stop
    // the save.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Json> DataManager::Parse(const std::string& text, std::string& error) {
    // The parser reports bad text by throwing; callers get an empty result and the message
    // instead.
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace cy
