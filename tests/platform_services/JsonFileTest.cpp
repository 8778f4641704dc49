#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "platform/storage/JsonFile.h"

namespace cy {
namespace {

using nlohmann::ordered_json;

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FolderEntries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(JsonFileTest, WritesIndentedJsonThatReadsBackInTheSameOrder) {
    test::TempDir tmp;
    ordered_json profile;
    profile["cashBalance"] = 0;
    profile["allTimeCash"] = 1250;
    profile["maxSpeed"] = -1.0f;
    profile["ratio"] = 0.5;
    profile["name"] = "Zandor";
    profile["parts"] = ordered_json::array({1, 2});
    profile["nested"] = {{"z", true}, {"a", nullptr}};
    const std::string path = tmp / "Profile.json";
    ASSERT_TRUE(WriteJsonFileAtomic(path, profile));

    const std::string text = Slurp(path);
    EXPECT_NE(text.find("\"maxSpeed\": -1.0"), std::string::npos) << text;  // a digit after the point
    EXPECT_NE(text.find("\n  \"cashBalance\": 0,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    \"z\": true"), std::string::npos) << text;

    const auto back = ReadJsonFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, profile);
    EXPECT_EQ(back->begin().key(), "cashBalance");
    EXPECT_EQ(back->at("nested").begin().key(), "z");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(FolderEntries(tmp.path()), std::vector<std::string>{"Profile.json"});

    // Saving again replaces the whole content.
    ASSERT_TRUE(WriteJsonFileAtomic(path, ordered_json{{"cashBalance", 5}}));
    EXPECT_EQ(ReadJsonFile(path), (ordered_json{{"cashBalance", 5}}));
}

TEST(JsonFileTest, AMissingFileIsNotAnError) {
    test::TempDir tmp;
    test::LogCapture log;
    EXPECT_FALSE(ReadJsonFile(tmp / "Never.json").has_value());
    EXPECT_FALSE(ReadTextFile(tmp / "Never.txt").has_value());
    EXPECT_EQ(log.Errors(), 0);
    EXPECT_TRUE(FolderEntries(tmp.path()).empty());
}

TEST(JsonFileTest, ACorruptFileIsSetAsideAndReported) {
    test::TempDir tmp;
    const std::string path = tmp / "Profile.json";
    test::LogCapture log;

    std::ofstream(path) << "{\"cashBalance\": 12";  // torn
    EXPECT_FALSE(ReadJsonFile(path).has_value());
    EXPECT_EQ(log.Errors(path), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    auto entries = FolderEntries(tmp.path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].rfind("Profile.json.corrupt-", 0), 0u) << entries[0];
    EXPECT_EQ(Slurp(tmp.path() / entries[0]), "{\"cashBalance\": 12");

    // A second bad file in the same second gets its own name; an empty file counts as bad.
    std::ofstream(path).flush();
    EXPECT_FALSE(ReadJsonFile(path).has_value());
    EXPECT_EQ(log.Errors(path), 2);
    EXPECT_EQ(FolderEntries(tmp.path()).size(), 2u);

    // The next save starts a new file and leaves the kept copies alone.
    ASSERT_TRUE(WriteJsonFileAtomic(path, ordered_json{{"cashBalance", 0}}));
    EXPECT_EQ(FolderEntries(tmp.path()).size(), 3u);
    EXPECT_EQ(Slurp(tmp.path() / entries[0]), "{\"cashBalance\": 12");
}

TEST(JsonFileTest, AFailedWriteLeavesTheOldFileAndNoLitter) {
    test::TempDir tmp;
    const std::string path = tmp / "Profile.json";
    ASSERT_TRUE(WriteTextFileAtomic(path, "{\"cashBalance\": 40}\n"));
    // The child may not grow any file past 4 KiB, so writing the big save fails half-way
    // (as a full disk would).
    const int result = test::RunInChild([&] {
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        ordered_json big;
        big["blob"] = std::string(100000, 'x');
        return WriteJsonFileAtomic(path, big) ? 1 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Slurp(path), "{\"cashBalance\": 40}\n");
    EXPECT_EQ(FolderEntries(tmp.path()), std::vector<std::string>{"Profile.json"});

    // A folder that does not exist: false and a logged error, never an exception.
    test::LogCapture log;
    EXPECT_FALSE(WriteJsonFileAtomic(tmp / "no/such/folder/Profile.json", ordered_json::object()));
    EXPECT_EQ(log.Errors("cannot save"), 1);
}

// The child saves ever newer large files, each holding its generation number throughout; it
// is killed at varying moments. Whatever moment it dies, the file on disk must be one whole
// save, at least as new as the last one reported done.
TEST(JsonFileTest, AWriterKilledMidSaveLeavesTheLastCompleteFile) {
    test::TempDir tmp;
    const std::string path = tmp / "Garage.json";
    constexpr int kItems = 30000;
    for (int round = 0; round < 8; ++round) {
        int ack[2];
        ASSERT_EQ(::pipe(ack), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ack[0]);
            for (int gen = 0;; ++gen) {
                // Built by hand rather than dumped, so the child spends its time saving.
                const std::string g = std::to_string(gen);
                std::string text = "{\n  \"generation\": " + g + ",\n  \"items\": [";
                for (int i = 0; i < kItems; ++i) (text += i ? ",\n    " : "\n    ") += g;
                text += "\n  ],\n  \"last\": " + g + "\n}\n";
                if (!WriteTextFileAtomic(path, text)) ::_exit(3);
                if (::write(ack[1], &gen, sizeof gen) != sizeof gen) ::_exit(4);
            }
        }
        ::close(ack[1]);
        int last = -1, gen = 0;
        while (last < round && ::read(ack[0], &gen, sizeof gen) == sizeof gen) last = gen;
        ::usleep(static_cast<useconds_t>(round * 1700));  // land at varying points of a later save
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended with status " << status;
        while (::read(ack[0], &gen, sizeof gen) == sizeof gen) last = gen;
        ::close(ack[0]);

        test::LogCapture log;
        const auto save = ReadJsonFile(path);
        ASSERT_TRUE(save.has_value()) << "round " << round;
        EXPECT_EQ(log.Errors(), 0);
        const int onDisk = save->at("generation").get<int>();
        EXPECT_GE(onDisk, last);
        EXPECT_EQ(save->at("last").get<int>(), onDisk);
        const auto& items = save->at("items");
        ASSERT_EQ(items.size(), static_cast<size_t>(kItems));
        EXPECT_TRUE(std::all_of(items.begin(), items.end(), [&](const auto& v) { return v.template get<int>() == onDisk; }));
    }
}

TEST(JsonFileTest, TextFilesRoundTripExactly) {
    test::TempDir tmp;
    const std::string path = tmp / "notes.txt";
    const std::string text = std::string("line one\nline two\r\n\0binary\xff", 27) + std::string(70000, 'q');
    ASSERT_TRUE(WriteTextFileAtomic(path, text));
    EXPECT_EQ(ReadTextFile(path), text);
    ASSERT_TRUE(WriteTextFileAtomic(path, ""));
    EXPECT_EQ(ReadTextFile(path), "");
}

}  // namespace
}  // namespace cy
