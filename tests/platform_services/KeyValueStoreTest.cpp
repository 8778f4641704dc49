/*
 * Tests KeyValueStore on real SQLite files, including from several processes at once. The simpler
 * tests write through one store and read back through the same or a reopened one; the process
 * tests fork writers, let them finish or kill them, then check the file with plain SQLite and with
 * a new store. Pipes and exit codes carry results from child to parent, since a failed expectation
 * in a child would not reach the parent's test run. The remaining tests cover damaged files, paths
 * that cannot be opened and the shared default store.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ServicesTestSupport.h"
#include "platform/storage/DataDirectory.h"
#include "platform/storage/KeyValueStore.h"

namespace cy {
namespace {

class KeyValueStoreTest : public testing::Test {
protected:
    // Members are initialised in the order they are declared, so the folder has to come before the
    // path built from it.
    test::TempDir tmp;
    std::string path = tmp / "settings.db";
};

// Key('k', i) trips a false GCC 12 -Wrestrict warning; this does the same.
std::string Key(char prefix, int i) {
    std::string key(1, prefix);
    key += std::to_string(i);
    return key;
}

// Opens the file with plain SQLite, as a tool would, and asks it to check every page.
std::string IntegrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    // This text is replaced only once the check has returned a row, so a failure at any step gives
    // something other than "ok".
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            // The text belongs to the statement and dies with it, so it is copied into the string
            // before the finalize below.
            result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
    }
    // SQLite normally hands out a handle even when opening fails, so the close is done on both
    // paths; closing null does nothing.
    sqlite3_close(db);
    return result;
}

TEST_F(KeyValueStoreTest, StoresIntsAndStringsByKeyAndKeepsThemAcrossReopen) {
    {
        // This store goes out of scope before the second one opens, so the later reads have to
        // come from the file and not from anything held in memory.
        KeyValueStore store;
        ASSERT_TRUE(store.Open(path));
        EXPECT_EQ(store.GetInt("lastUsedGameMode"), 0);
        EXPECT_EQ(store.GetInt("lastUsedGameMode", 5), 5);
        EXPECT_EQ(store.GetString("DailyRewards_startTime", "none"), "none");
        EXPECT_FALSE(store.HasKey("lastUsedGameMode"));

        EXPECT_TRUE(store.SetInt("lastUsedGameMode", 7));
        EXPECT_TRUE(store.SetInt("lastUsedVehicleIndex", -3));
        EXPECT_TRUE(store.SetString("DailyRewards_startTime", "2024-05-01T10:00:00Z"));
        EXPECT_TRUE(store.SetString("empty", ""));
        EXPECT_TRUE(store.SetString("unicode", "Überholen \xF0\x9F\x9A\x97"));
        EXPECT_TRUE(store.SetInt("TestDrive", 1));
        EXPECT_TRUE(store.SetInt("TestDrive", 2));  // overwrite
    }
    KeyValueStore store;
    ASSERT_TRUE(store.Open(path));
    EXPECT_EQ(store.GetInt("lastUsedGameMode"), 7);
    EXPECT_EQ(store.GetInt("lastUsedVehicleIndex"), -3);
    EXPECT_EQ(store.GetInt("TestDrive"), 2);
    EXPECT_EQ(store.GetString("DailyRewards_startTime"), "2024-05-01T10:00:00Z");
    EXPECT_TRUE(store.HasKey("empty"));
    // A stored empty string is a value of its own and must not be taken for a missing key, which
    // would give "x".
    EXPECT_EQ(store.GetString("empty", "x"), "");
    EXPECT_EQ(store.GetString("unicode"), "Überholen \xF0\x9F\x9A\x97");
    // A value of the other kind reads as the default, like a missing one.
    EXPECT_EQ(store.GetInt("DailyRewards_startTime", 9), 9);
    EXPECT_EQ(store.GetString("lastUsedGameMode", "d"), "d");
    // Switching kind under the same key replaces the value.
    EXPECT_TRUE(store.SetString("lastUsedGameMode", "seven"));
    EXPECT_EQ(store.GetString("lastUsedGameMode"), "seven");
    EXPECT_EQ(store.GetInt("lastUsedGameMode", -1), -1);

    EXPECT_TRUE(store.DeleteKey("TestDrive"));
    EXPECT_FALSE(store.HasKey("TestDrive"));
    EXPECT_EQ(store.GetInt("TestDrive"), 0);
    // Deleting a key that does not exist counts as success.
    EXPECT_TRUE(store.DeleteKey("never-there"));
    EXPECT_TRUE(store.DeleteAll());
    EXPECT_FALSE(store.HasKey("lastUsedVehicleIndex"));
    EXPECT_FALSE(store.HasKey("DailyRewards_startTime"));
}

TEST_F(KeyValueStoreTest, KeysAndValuesAreDataNotSql) {
    KeyValueStore store;
    ASSERT_TRUE(store.Open(path));
    // Pasted into a statement, the quote would end the literal and the rest would drop the table.
    // The reads below need both the text and the table intact.
    const std::string evil = "x'); DROP TABLE settings; --";
    EXPECT_TRUE(store.SetString(evil, evil));
    EXPECT_TRUE(store.SetInt("DailyRewards_Used_Day3", 1));
    EXPECT_EQ(store.GetString(evil), evil);
    EXPECT_EQ(store.GetInt("DailyRewards_Used_Day3"), 1);
    EXPECT_FALSE(store.HasKey("DailyRewards_Used_Day%"));  // no pattern matching either
    // The length is given because construction from a plain C string would stop at the NUL and
    // keep only "a".
    const std::string withNul("a\0b", 3);
    EXPECT_TRUE(store.SetString("nul", withNul));
    EXPECT_EQ(store.GetString("nul"), withNul);
}

TEST_F(KeyValueStoreTest, ASecondProcessSeesEveryCommittedValue) {
    KeyValueStore store;
    ASSERT_TRUE(store.Open(path));
    ASSERT_TRUE(store.SetInt("lastUsedVehicleIndex", 4));
    ASSERT_TRUE(store.SetString("DailyRewards_startTime", "2024-01-01T00:00:00Z"));

    // The child opens a connection of its own, as SQLite connections must not be used across a
    // fork. Its return codes tell which step failed.
    const int childResult = test::RunInChild([&] {
        KeyValueStore other;
        if (!other.Open(path)) return 10;
        if (other.GetInt("lastUsedVehicleIndex") != 4) return 11;
        if (other.GetString("DailyRewards_startTime") != "2024-01-01T00:00:00Z") return 12;
        if (!other.SetInt("timesLoaded", 3) || !other.DeleteKey("lastUsedVehicleIndex")) return 13;
        return 0;
    });
    EXPECT_EQ(childResult, 0);
    // The connection that stayed open sees the child's writes at once.
    EXPECT_EQ(store.GetInt("timesLoaded"), 3);
    EXPECT_FALSE(store.HasKey("lastUsedVehicleIndex"));
}

TEST_F(KeyValueStoreTest, AWriterKilledMidBurstLeavesEveryCommittedValue) {
    // The child sends an index through this pipe only after both writes for it have returned true.
    // The parent therefore knows which values must survive the kill, whatever moment it comes.
    int ack[2];
    ASSERT_EQ(::pipe(ack), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ack[0]);
        KeyValueStore store;
        // The child leaves through _exit so that it skips destructors and the rest of the test
        // run; the TempDir destructor, for one, must not run in both processes.
        if (!store.Open(path)) ::_exit(2);
        for (int i = 0;; ++i) {
            // Values follow from the index, so the parent can work them out again: for i = 27, k27
            // holds 189 and s27 holds 200 times 'b'.
            if (!store.SetInt(Key('k', i), i * 7) || !store.SetString(Key('s', i), std::string(200, 'a' + i % 26))) ::_exit(3);
            if (::write(ack[1], &i, sizeof i) != sizeof i) ::_exit(4);
        }
    }
    ::close(ack[1]);
    int last = -1, i = 0;
    while (last < 60 && ::read(ack[0], &i, sizeof i) == sizeof i) last = i;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A writer that ended through _exit had a failed write, and the test would then prove nothing
    // about being killed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with status " << status;
    while (::read(ack[0], &i, sizeof i) == sizeof i) last = i;  // acknowledgements already sent
    ::close(ack[0]);
    ASSERT_GE(last, 60);

    // This check comes before KeyValueStore opens the file, because Open sets an unreadable
    // database aside and starts a fresh one, which would pass.
    EXPECT_EQ(IntegrityCheck(path), "ok");
    KeyValueStore store;
    ASSERT_TRUE(store.Open(path));
    // Checking stops at the last acknowledged index. The pair after it may be there in full, in
    // part or not at all, depending on when the kill landed.
    for (int k = 0; k <= last; ++k) {
        ASSERT_EQ(store.GetInt(Key('k', k), -1), k * 7) << k;
        ASSERT_EQ(store.GetString(Key('s', k)), std::string(200, 'a' + k % 26)) << k;
    }
    EXPECT_TRUE(store.SetInt("after", 1));  // and it is still writable
}

TEST_F(KeyValueStoreTest, TwoProcessesWritingAtOnceDoNotCorruptIt) {
    { KeyValueStore create; ASSERT_TRUE(create.Open(path)); }
    // Each writer has its own keys plus one that both overwrite. A write that fails because the
    // other process holds the lock ends the writer with 21, so contention has to be waited out
    // inside the store.
    auto writer = [&](char prefix) {
        KeyValueStore store;
        if (!store.Open(path)) return 20;
        for (int i = 0; i < 80; ++i) {
            const std::string key = Key(prefix, i);
            if (!store.SetInt(key, i) || !store.SetString("shared", key)) return 21;
            if (store.GetInt(key, -1) != i) return 22;
        }
        return 0;
    };
    const pid_t a = ::fork();
    // The lambda runs after the fork, so each child opens its own store. The parent has none open
    // at this point.
    if (a == 0) ::_exit(writer('a'));
    const pid_t b = ::fork();
    if (b == 0) ::_exit(writer('b'));
    int sa = 0, sb = 0;
    ::waitpid(a, &sa, 0);
    ::waitpid(b, &sb, 0);
    ASSERT_TRUE(WIFEXITED(sa) && WIFEXITED(sb));
    EXPECT_EQ(WEXITSTATUS(sa), 0);
    EXPECT_EQ(WEXITSTATUS(sb), 0);

    EXPECT_EQ(IntegrityCheck(path), "ok");
    KeyValueStore store;
    ASSERT_TRUE(store.Open(path));
    for (int i = 0; i < 80; ++i) {
        EXPECT_EQ(store.GetInt(Key('a', i), -1), i);
        EXPECT_EQ(store.GetInt(Key('b', i), -1), i);
    }
    // Each writer ends by storing its key number 79 here, and whichever commits last wins. An
    // older value such as "a42" would mean that a later write was lost.
    const std::string shared = store.GetString("shared");
    EXPECT_TRUE(shared == "a79" || shared == "b79") << shared;
}

TEST_F(KeyValueStoreTest, AnUnreadableFileIsKeptAsideAndAFreshStoreStarts) {
    // These bytes lack the header that a SQLite file starts with, so the file cannot be taken for
    // an empty or older database.
    const std::string garbage(4096, '\x5a');
    std::ofstream(path, std::ios::binary) << garbage;
    test::LogCapture log;
    KeyValueStore store;
    ASSERT_TRUE(store.Open(path));
    EXPECT_EQ(log.Errors("not a readable database"), 1);
    EXPECT_TRUE(store.SetInt("x", 1));
    EXPECT_EQ(store.GetInt("x"), 1);

    int asideFiles = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
        // The fresh settings.db, and files SQLite may keep beside it, are skipped; only the copy
        // set aside counts, and it must hold the old bytes unchanged.
        if (e.path().filename().string().rfind("settings.db.corrupt-", 0) != 0) continue;
        ++asideFiles;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str(), garbage);
    }
    EXPECT_EQ(asideFiles, 1);
}

TEST_F(KeyValueStoreTest, AStoreThatCannotOpenAnswersWithDefaultsAndLogs) {
    test::LogCapture log;
    KeyValueStore store;
    // Open does not create missing parent folders.
    EXPECT_FALSE(store.Open(tmp / "missing/folder/settings.db"));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_GE(log.Errors("cannot open"), 1);
    EXPECT_EQ(store.GetInt("a", 3), 3);
    EXPECT_EQ(store.GetString("a", "d"), "d");
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_FALSE(store.SetInt("a", 1));
    EXPECT_FALSE(store.SetString("a", "b"));
    EXPECT_FALSE(store.DeleteKey("a"));
    EXPECT_FALSE(store.DeleteAll());
    // Seven calls were made on the closed store, and each gave its default or false.
    EXPECT_EQ(log.Errors("is not open"), 1);  // said once, not on every call
}

TEST_F(KeyValueStoreTest, DefaultStoreFollowsTheDataDirectory) {
    test::TempDir other;
    DataDirectory::Set(tmp.path().string() + "/nested");
    KeyValueStore& first = KeyValueStore::Default();
    // The nested folder did not exist before, so an open store shows that Default creates it.
    ASSERT_TRUE(first.IsOpen());
    EXPECT_EQ(first.Path(), tmp / "nested/settings.db");
    EXPECT_TRUE(first.SetInt("lastUsedGameMode", 3));
    EXPECT_EQ(&KeyValueStore::Default(), &first);

    // From here on the store is fetched anew through Default, which follows the changed directory;
    // the earlier reference is not used again.
    DataDirectory::Set(other.path().string());
    EXPECT_EQ(KeyValueStore::Default().Path(), other / "settings.db");
    EXPECT_FALSE(KeyValueStore::Default().HasKey("lastUsedGameMode"));

    DataDirectory::Set(tmp.path().string() + "/nested");
    EXPECT_EQ(KeyValueStore::Default().GetInt("lastUsedGameMode"), 3);
    // The default store outlives this test, so it is closed before the temporary folders go away,
    // and the directory override is cleared for later tests.
    KeyValueStore::Default().Close();
    DataDirectory::Set("");
}

}  // namespace
}  // namespace cy
