#pragma once
// Whole-file reads and crash-safe whole-file writes for save data. A write goes to a
// temporary file in the same folder, is flushed to disk and then renamed over the target,
// so the target is always either the old complete file or the new complete file. A file
// that cannot be parsed is renamed aside (never overwritten) and reported.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cy {

/// The whole file as text; nullopt if it does not exist (silently) or cannot be read (logged).
std::optional<std::string> ReadTextFile(const std::string& path);
/// Replaces `path` with `text` atomically and durably; false (logged) leaves the old file intact.
/// The folder must exist.
bool WriteTextFileAtomic(const std::string& path, std::string_view text);

/// The parsed file; nullopt if missing (silently) or unreadable. An unparsable file is renamed
/// to "<path>.corrupt-<UTC time>" with a logged error, so the next save cannot destroy it.
std::optional<nlohmann::ordered_json> ReadJsonFile(const std::string& path);
/// Writes `json` indented by `indent` spaces (floats keep a digit after the point: -1.0)
/// through WriteTextFileAtomic.
bool WriteJsonFileAtomic(const std::string& path, const nlohmann::ordered_json& json, int indent = 2);

}  // namespace cy
