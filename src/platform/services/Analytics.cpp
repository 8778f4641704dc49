/*
 * Writes each design event to a JSON Lines file and then passes it to the subscribers, all within
 * the DesignEvent call. The file is opened and closed per event, so the path can change between
 * events and no handle is kept. Write failures are gathered into one error text and logged, and
 * subscribers are called whether or not the write worked.
 */
#include "platform/services/Analytics.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/storage/DataDirectory.h"

namespace cy {

Analytics& Analytics::Get() {
    static Analytics instance;
    return instance;
}

void Analytics::SetOutputFile(const std::string& path) {
    outputFile_ = path;
    // Forgetting the failed path lets a failure be logged again, even when the same file is set
    // once more.
    failedFile_.clear();
}

std::string Analytics::OutputFile() const {
    if (!outputFile_.empty()) return outputFile_;
    // Resolved per event, so a --data-dir given after start-up is honoured.
    return (std::filesystem::path(DataDirectory::Get()) / "analytics.jsonl").string();
}

void Analytics::DesignEvent(const std::string& name, std::optional<float> value) {
    spdlog::debug("Analytics :: {} {}", name, value ? std::to_string(*value) : "");
    nlohmann::ordered_json line;
    line["event"] = name;
    line["value"] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    line["time"] = static_cast<long long>(std::time(nullptr));
    // Indent -1 keeps the object on one line, and the replace handler substitutes invalid UTF-8 in
    // the name where the default would throw.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    const std::string path = OutputFile();
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // The error_code form does not throw; a folder that could not be made shows up as a failed
    // open below.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // One write per line in append mode: lines from earlier runs are never touched.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    bool ok = file != nullptr;
    std::string error = ok ? "" : std::strerror(errno);
    if (ok && std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        ok = false;
        error = std::strerror(errno);
    }
    // Buffered bytes may reach the disk only at fclose, so its result counts too. It runs even
    // after a failed write, and testing ok last keeps the first error's text.
    if (file && std::fclose(file) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok && failedFile_ != path) {
        failedFile_ = path;
        spdlog::error("Analytics :: cannot write events to '{}': {}", path, error);
    }

    const auto subscribers = subscribers_;  // a callback may unsubscribe while we walk
    for (const auto& [id, callback] : subscribers) {
        // The copy keeps the running callback alive, while this check against the current list
        // skips one that an earlier callback removed. Subscribers added during the walk first see
        // the next event.
        const bool stillSubscribed = std::any_of(subscribers_.begin(), subscribers_.end(),
                                                 [id = id](const auto& s) { return s.first == id; });
        if (stillSubscribed) callback(name, value);
    }
}

int Analytics::Subscribe(Callback callback) {
    // Ids are not reused, so unsubscribing twice cannot remove someone else's callback.
    const int id = nextId_++;
    subscribers_.emplace_back(id, std::move(callback));
    return id;
}

void Analytics::Unsubscribe(int id) {
    std::erase_if(subscribers_, [id](const auto& s) { return s.first == id; });
}

void Analytics::ClearSubscribers() { subscribers_.clear(); }

}  // namespace cy
