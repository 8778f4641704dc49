#pragma once
// The game's only way to keep records on the device: one registered record per indented
// JSON file under <data dir>/DataCache/<baseDir>/<fileName>.json.
//
// Layout: two-space indentation, keys in the record's field declaration order, floats with
// a digit after the point (-1 is written -1.0). Records are plain values, so a record can
// never contain itself and there is no reference loop to skip.
//
// Reading: keys are matched by field name, unknown keys are ignored, and fields without a
// key keep the value of a freshly made record, so older and newer files both load.
//
// Failures never lose a saved file: saves go to a temporary file that is renamed over the
// old one, and a file that cannot be read as the record is renamed aside
// ("<name>.json.corrupt-<UTC time>"), reported, and answered with a fresh record.

#include <optional>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "platform/core/Reflect.h"

namespace cy {

class DataManager {
public:
    /// Folder under the data directory that holds every save folder.
    static inline const std::string saveDirectory = "DataCache";
    /// Declared switch; files are always plain text.
    static inline const bool compressData = false;

    /// How a load went.
    enum class LoadStatus {
        Loaded,   ///< the file was read into the record
        Missing,  ///< no file (or an unusable name); nothing returned
        Corrupt,  ///< the file could not be read as the record; it was set aside, a fresh record returned
    };

    /// <data dir>/DataCache/<dir>.
    static std::string GetFullPath(const std::string& dir);
    /// Whether <GetFullPath(baseDir)>/<fileName>.json exists.
    static bool FileExists(const std::string& baseDir, const std::string& fileName);

    /// Writes `data` whole, creating the folder if needed. False (logged) when the name is
    /// unusable or the write failed; the previous file is then unchanged.
    template <class T> static bool SaveData(const T& data, const std::string& baseDir, const std::string& fileName) {
        return WriteRecordJson(RecordToJson(data), baseDir, fileName);
    }

    /// The record in the file; none when there is no file. A file that does not parse (or
    /// holds a wrongly typed value) is set aside and a fresh record is returned.
    template <class T>
    static std::optional<T> LoadData(const std::string& baseDir, const std::string& fileName,
                                     LoadStatus* status = nullptr) {
        std::string path;
        bool corrupt = false;
        std::optional<Json> json = ReadRecordJson(baseDir, fileName, path, corrupt);
        if (!json) {
            if (status) *status = corrupt ? LoadStatus::Corrupt : LoadStatus::Missing;
            if (corrupt) return T{};
            return std::nullopt;
        }
        T record{};
        std::string error;
        if (!json->is_object()) error = "the file does not hold an object";
        else if (!RecordFromJson(*json, record, &error)) record = T{};
        if (!error.empty()) {
            SetAside(path, error);
            if (status) *status = LoadStatus::Corrupt;
            return T{};
        }
        if (status) *status = LoadStatus::Loaded;
        return record;
    }

    /// The JSON text of `data` as it is saved (without the final line break).
    template <class T> static std::string ToJson(const T& data) { return Dump(RecordToJson(data)); }

    /// The record read from `json`; a fresh record (and a logged error) when it does not read.
    template <class T> static T FromJson(const std::string& json) {
        T record{};
        std::string error;
        std::optional<Json> parsed = Parse(json, error);
        if (parsed && parsed->is_object() && RecordFromJson(*parsed, record, &error)) return record;
        if (error.empty()) error = "the text does not hold an object";
        spdlog::error("DataManager :: cannot read record from JSON ({})", error);
        return T{};
    }

    /// Whether `name` is a plain file or folder name (no separators, not "." or "..").
    static bool IsPlainName(std::string_view name);

private:
    static bool WriteRecordJson(const Json& json, const std::string& baseDir, const std::string& fileName);
    /// The parsed file at `path`; none when missing, or when it existed but could not be read
    /// or parsed (`corrupt`; it has been set aside then).
    static std::optional<Json> ReadRecordJson(const std::string& baseDir, const std::string& fileName,
                                              std::string& path, bool& corrupt);
    static void SetAside(const std::string& path, const std::string& reason);
    static std::string Dump(const Json& json);
    static std::optional<Json> Parse(const std::string& text, std::string& error);
    /// The file path for a pair, or "" (logged) when either name is unusable.
    static std::string FilePath(const std::string& baseDir, const std::string& fileName);
};

}  // namespace cy
