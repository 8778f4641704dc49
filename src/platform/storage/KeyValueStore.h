#pragma once
// Small settings (last mode, last vehicle, flags, dates) kept in one SQLite table
// (key TEXT PRIMARY KEY, kind, value). Every write is its own committed transaction, so a
// crash or kill never loses a value that a setter reported as written. The database runs in
// WAL mode with a busy timeout, so a second process can read or write at the same time.
// A failing database logs errors and answers with defaults; nothing is thrown.

#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace cy {

class KeyValueStore {
public:
    KeyValueStore() = default;
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    /// The process-wide store at DataDirectory / "settings.db", opened on first use and
    /// opened again whenever the data directory has changed since.
    static KeyValueStore& Default();

    /// Opens (creating if needed) the database file at `path`; closes any previous one.
    /// A file that is not a readable database is renamed aside and a fresh one is made.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    /// The file last given to Open (empty if none).
    const std::string& Path() const { return path_; }

    /// The int stored under `key`, or `defaultValue` if absent or stored as a string.
    int GetInt(std::string_view key, int defaultValue = 0);
    /// The string stored under `key`, or `defaultValue` if absent or stored as an int.
    std::string GetString(std::string_view key, std::string_view defaultValue = "");
    bool HasKey(std::string_view key);

    /// Each setter and delete commits before it returns; false (and a logged error) on failure.
    bool SetInt(std::string_view key, int value);
    bool SetString(std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

private:
    enum Statement { kSelect, kUpsert, kDelete, kDeleteAll, kBegin, kCommit, kRollback, kStatementCount };

    bool OpenOnce(const std::string& path, int& errorCode);
    bool Ready(std::string_view key);
    sqlite3_stmt* Prepared(Statement which);
    /// Runs the bound statement `which` inside BEGIN IMMEDIATE ... COMMIT.
    bool Write(Statement which, std::string_view what, std::string_view key);
    void LogError(std::string_view what, std::string_view key) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[kStatementCount] = {};
    std::string path_;
    bool closedLogged_ = false;
};

}  // namespace cy
