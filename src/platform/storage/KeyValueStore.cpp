/*
 * Keeps typed settings in one SQLite table through statements prepared once when the database
 * opens. Each access checks Ready, resets its statement with Prepared, binds the parameters and
 * steps it; changes go through Write, which wraps them in a transaction. The statements and the
 * connection live and die together: OpenOnce creates them and Close releases them. Default adds
 * one shared store that follows the data directory.
 */
#include "platform/storage/KeyValueStore.h"

#include <climits>
#include <ctime>
#include <filesystem>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "platform/storage/DataDirectory.h"

namespace cy {

namespace {

// How long a call waits for another connection's lock before it fails as busy.
constexpr int kBusyTimeoutMs = 5000;
// These words are stored in the kind column of existing databases; changing one would make old
// values read as absent.
constexpr const char* kKindInt = "int";
constexpr const char* kKindString = "string";

// Statement texts by KeyValueStore::Statement. Keys and values only ever travel as bound
// parameters.
constexpr const char* kStatementSql[] = {
    "SELECT kind, value FROM settings WHERE key = ?1",
    "INSERT OR REPLACE INTO settings (key, kind, value) VALUES (?1, ?2, ?3)",
    "DELETE FROM settings WHERE key = ?1",
    "DELETE FROM settings",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// Moves an unreadable database (and its WAL side files) out of the way so a fresh one can
// be made without destroying what was there.
void SetAside(const std::string& path) {
    const std::string aside = path + ".corrupt-" + UtcStamp();
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        spdlog::error("KeyValueStore :: cannot move unreadable '{}' aside: {}", path, ec.message());
        return;
    }
    // The side files take the new base name too, so they still belong to the moved database and
    // cannot be applied to the fresh one.
    for (const char* side : {"-wal", "-shm"}) {
        std::error_code sideEc;
        if (std::filesystem::exists(path + side, sideEc)) std::filesystem::rename(path + side, aside + side, sideEc);
    }
    spdlog::error("KeyValueStore :: '{}' was not a readable database; kept it as '{}' and started a new one",
                  path, aside);
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// An empty view may carry a null pointer, which SQLite would store as NULL, not as "".
void BindText(sqlite3_stmt* s, int index, std::string_view text) {
    // The length is passed because a view need not end in a zero byte. SQLITE_TRANSIENT makes
    // SQLite copy the text, so the view may die before the statement runs.
    sqlite3_bind_text(s, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Whether the first column of the current row is the text `kind`.
bool KindIs(sqlite3_stmt* s, const char* kind) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    return text && std::string_view(text) == kind;
}

}  // namespace

KeyValueStore::~KeyValueStore() { Close(); }

// Compares the wanted path with the open one on each call, so a DataDirectory::Set between two
// calls moves the store. After a failure the same path is not tried again until another path has
// been asked for.
KeyValueStore& KeyValueStore::Default() {
    static KeyValueStore store;
    static std::string failedPath;  // tried once per location, so a broken one logs once
    const std::string dir = DataDirectory::Get();
    const std::string path = (std::filesystem::path(dir) / "settings.db").string();
    if (store.IsOpen() && store.path_ == path) return store;
    if (!store.IsOpen() && failedPath == path) return store;
    const bool opened = CreateDirectories(dir) && store.Open(path);
    if (!opened) {
        // If the new folder could not be made, the store may still be open on the old one. Closing
        // it keeps settings from going to the wrong place, and the new path makes later log lines
        // name the right file.
        store.Close();
        store.path_ = path;
    }
    failedPath = opened ? std::string() : path;
    return store;
}

bool KeyValueStore::Open(const std::string& path) {
    Close();
    path_ = path;
    closedLogged_ = false;
    int code = SQLITE_OK;
    if (OpenOnce(path, code)) return true;
    // Just these two codes mean the content is bad. A locked file or a missing permission leaves
    // the database where it is. The second attempt is the last.
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
        SetAside(path);
        if (OpenOnce(path, code)) return true;
    }
    return false;
}

bool KeyValueStore::OpenOnce(const std::string& path, int& errorCode) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Reads the error code and message before closing, since both belong to the connection. It
    // closes the connection itself, so callers must not use db afterwards.
    auto fail = [&](const char* step) {
        errorCode = db ? sqlite3_errcode(db) : rc;
        spdlog::error("KeyValueStore :: cannot open '{}' ({}): {}", path, step,
                      db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        if (db) sqlite3_close_v2(db);
        return false;
    };
    if (rc != SQLITE_OK) return fail("open");
    // Plain result codes, to match the SQLITE_NOTADB and SQLITE_CORRUPT tests in Open.
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // WAL lets a reader and a writer work side by side; FULL makes each commit durable.
    sqlite3_stmt* pragma = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &pragma, nullptr) != SQLITE_OK) return fail("journal mode");
    rc = sqlite3_step(pragma);
    const bool wal = rc == SQLITE_ROW && KindIs(pragma, "wal");
    sqlite3_finalize(pragma);
    if (rc != SQLITE_ROW) return fail("journal mode");
    if (!wal) spdlog::warn("KeyValueStore :: '{}' cannot use WAL; using the default journal", path);
    if (!Exec(db, "PRAGMA synchronous=FULL")) return fail("synchronous");
    // IMMEDIATE takes the write lock up front, so a concurrent creator waits instead of failing.
    if (!Exec(db, "BEGIN IMMEDIATE")) return fail("begin");
    // The value column has no declared type, so SQLite keeps integers as integers and text as
    // text. The kind column tells the getters which one was written.
    if (!Exec(db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value)")) {
        Exec(db, "ROLLBACK");
        return fail("create table");
    }
    if (!Exec(db, "COMMIT")) {
        Exec(db, "ROLLBACK");
        return fail("commit");
    }
    db_ = db;
    // Runs after the table exists, because preparing a statement needs it. The index is a
    // Statement value, so kStatementSql must keep the order of that enum.
    for (int i = 0; i < kStatementCount; ++i) {
        if (sqlite3_prepare_v3(db_, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr) != SQLITE_OK) {
            // The fail step closes the connection, so db_ must not go on pointing to it and make
            // IsOpen true.
            db_ = nullptr;
            for (auto*& s : statements_) {
                sqlite3_finalize(s);
                s = nullptr;
            }
            return fail("prepare");
        }
    }
    return true;
}

// May be called repeatedly: finalizing a null statement does nothing. The path is kept so that
// Ready can still name the file.
void KeyValueStore::Close() {
    for (auto*& s : statements_) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool KeyValueStore::Ready(std::string_view key) {
    if (db_) return true;
    // Logged once per Open, or each setting read from a closed store would add a line.
    if (!closedLogged_) {
        spdlog::error("KeyValueStore :: settings store '{}' is not open; '{}' uses its default", path_, key);
        closedLogged_ = true;
    }
    return false;
}

// Clears the parameters of the last use as well as its position, so bind after this call and not
// before.
sqlite3_stmt* KeyValueStore::Prepared(Statement which) {
    sqlite3_stmt* s = statements_[which];
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
}

// SQLite describes the latest call on the connection, so log before resetting or running another
// statement. Needs an open database.
void KeyValueStore::LogError(std::string_view what, std::string_view key) const {
    spdlog::error("KeyValueStore :: {} '{}' failed in '{}': {}", what, key, path_, sqlite3_errmsg(db_));
}

// The caller has already prepared and bound the statement. It is stepped directly here, because
// going through Prepared again would wipe its parameters.
bool KeyValueStore::Write(Statement which, std::string_view what, std::string_view key) {
    sqlite3_stmt* begin = Prepared(kBegin);
    if (sqlite3_step(begin) != SQLITE_DONE) {
        LogError(what, key);
        return false;
    }
    const bool ok = sqlite3_step(statements_[which]) == SQLITE_DONE;
    if (!ok) LogError(what, key);
    sqlite3_reset(statements_[which]);
    if (ok && sqlite3_step(Prepared(kCommit)) == SQLITE_DONE) return true;
    if (ok) LogError("commit of", key);
    // Ends the transaction after a failed step or commit; if it stayed open, the next BEGIN would
    // fail. SQLite may have rolled back by itself, so the result is not checked.
    sqlite3_step(Prepared(kRollback));
    return false;
}

int KeyValueStore::GetInt(std::string_view key, int defaultValue) {
    if (!Ready(key)) return defaultValue;
    sqlite3_stmt* s = Prepared(kSelect);
    BindText(s, 1, key);
    int result = defaultValue;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        // A value of the other kind counts as absent: after SetString("lap", "3"), GetInt("lap",
        // 7) gives 7.
        if (KindIs(s, kKindInt)) {
            const sqlite3_int64 v = sqlite3_column_int64(s, 1);
            // The column holds 64 bits, so a stored 3000000000 comes back as 2147483647 and does
            // not wrap.
            result = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
        }
    } else if (rc != SQLITE_DONE) {
        LogError("reading", key);
    }
    // Ends the read; a SELECT left standing on its row would keep a read transaction open.
    sqlite3_reset(s);
    return result;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) {
    std::string result(defaultValue);
    if (!Ready(key)) return result;
    sqlite3_stmt* s = Prepared(kSelect);
    BindText(s, 1, key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        if (KindIs(s, kKindString)) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            // The byte count is asked for after the text, so it measures the UTF-8 form, and zero
            // bytes inside the string survive.
            result.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 1)));
        }
    } else if (rc != SQLITE_DONE) {
        LogError("reading", key);
    }
    sqlite3_reset(s);
    return result;
}

// True for either kind, so a getter of the wrong type can still answer with its default.
bool KeyValueStore::HasKey(std::string_view key) {
    if (!Ready(key)) return false;
    sqlite3_stmt* s = Prepared(kSelect);
    BindText(s, 1, key);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogError("reading", key);
    sqlite3_reset(s);
    return rc == SQLITE_ROW;
}

// Replaces the whole row, so a key that held a string becomes an int.
bool KeyValueStore::SetInt(std::string_view key, int value) {
    if (!Ready(key)) return false;
    sqlite3_stmt* s = Prepared(kUpsert);
    BindText(s, 1, key);
    // No copy is needed for a constant that lives as long as the program.
    sqlite3_bind_text(s, 2, kKindInt, -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 3, value);
    return Write(kUpsert, "writing", key);
}

bool KeyValueStore::SetString(std::string_view key, std::string_view value) {
    if (!Ready(key)) return false;
    sqlite3_stmt* s = Prepared(kUpsert);
    BindText(s, 1, key);
    sqlite3_bind_text(s, 2, kKindString, -1, SQLITE_STATIC);
    BindText(s, 3, value);
    return Write(kUpsert, "writing", key);
}

// Deleting a key that is not there also succeeds.
bool KeyValueStore::DeleteKey(std::string_view key) {
    if (!Ready(key)) return false;
    sqlite3_stmt* s = Prepared(kDelete);
    BindText(s, 1, key);
    return Write(kDelete, "deleting", key);
}

bool KeyValueStore::DeleteAll() {
    if (!Ready("*")) return false;
    // Nothing to bind, but the statement must be reset before Write steps it.
    Prepared(kDeleteAll);
    return Write(kDeleteAll, "deleting", "*");
}

}  // namespace cy
