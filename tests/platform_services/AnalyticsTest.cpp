/*
 * Exercises the process-wide Analytics instance from both ends: the JSON lines that DesignEvent
 * appends to the output file, and the calls it makes to subscribers. A test points the output at a
 * path in its own temporary folder, or lets it fall back to the data directory, sends events, then
 * parses the file back or checks what its callbacks recorded. The instance and the data directory
 * setting outlive a test, so the fixture resets both in TearDown.
 */
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ServicesTestSupport.h"
#include "platform/services/Analytics.h"
#include "platform/storage/DataDirectory.h"

namespace cy {
namespace {

std::vector<nlohmann::json> ReadLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    // A missing file gives an empty list, while a blank or half-written line makes parse throw and
    // fails the test.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

class AnalyticsTest : public testing::Test {
protected:
    void TearDown() override {
        // The subscribed lambdas capture locals of the test body by reference. Left registered,
        // they would be called by a later event after those locals are gone.
        Analytics::Get().ClearSubscribers();
        Analytics::Get().SetOutputFile("");
        DataDirectory::Set("");
    }
    test::TempDir tmp;
};

TEST_F(AnalyticsTest, EventsAreAppendedAsJsonLines) {
    const std::string path = tmp / "events.jsonl";
    // The unnamed stream closes at the end of this statement, so the line is on file before any
    // event is sent. It must survive as the first of three, which shows that opening the file
    // appends and does not truncate.
    std::ofstream(path) << R"({"event":"from an earlier run","value":null,"time":1})" << "\n";
    Analytics::Get().SetOutputFile(path);
    const long long before = std::time(nullptr);
    Analytics::Get().DesignEvent("ZKT_ARENA_WIN", 1.0f);
    Analytics::Get().DesignEvent("ZKT_MODESELECT_Derby");
    const long long after = std::time(nullptr);

    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["event"], "from an earlier run");
    EXPECT_EQ(lines[1]["event"], "ZKT_ARENA_WIN");
    EXPECT_EQ(lines[1]["value"], 1.0);
    EXPECT_EQ(lines[2]["event"], "ZKT_MODESELECT_Derby");
    EXPECT_TRUE(lines[2]["value"].is_null());
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_GE(lines[i]["time"].get<long long>(), before);
        EXPECT_LE(lines[i]["time"].get<long long>(), after);
    }
}

TEST_F(AnalyticsTest, SubscribersHearEveryEventUntilTheyLeave) {
    Analytics::Get().SetOutputFile(tmp / "events.jsonl");
    std::vector<std::pair<std::string, std::optional<float>>> heard;
    const int id = Analytics::Get().Subscribe([&](const std::string& n, std::optional<float> v) { heard.emplace_back(n, v); });
    int other = 0;
    // The returned id is dropped, so this callback stays until ClearSubscribers. Of the four
    // events below it hears three, the first callback two, and the last event reaches neither.
    Analytics::Get().Subscribe([&](const std::string&, std::optional<float>) { ++other; });

    Analytics::Get().DesignEvent("ZKT_RATE_API", 1.0f);
    Analytics::Get().DesignEvent("ZKT_ARENA_FAIL");
    Analytics::Get().Unsubscribe(id);
    Analytics::Get().DesignEvent("ZKT_RATE_DUMMY", 1.0f);
    Analytics::Get().ClearSubscribers();
    Analytics::Get().DesignEvent("ZKT_RATE_VEHICLEOWNED", 1.0f);

    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], (std::pair<std::string, std::optional<float>>{"ZKT_RATE_API", 1.0f}));
    EXPECT_EQ(heard[1], (std::pair<std::string, std::optional<float>>{"ZKT_ARENA_FAIL", std::nullopt}));
    EXPECT_EQ(other, 3);
}

TEST_F(AnalyticsTest, AFileThatCannotBeWrittenIsLoggedOnceAndSubscribersStillHear) {
    // A plain file in the place of the parent folder makes opening fail whatever rights the test
    // runs with, even as root.
    std::ofstream(tmp / "blocker") << "a file, not a folder";
    Analytics::Get().SetOutputFile(tmp / "blocker/events.jsonl");
    int heard = 0;
    Analytics::Get().Subscribe([&](const std::string&, std::optional<float>) { ++heard; });
    test::LogCapture log;
    Analytics::Get().DesignEvent("ZKT_ARENA_WIN", 1.0f);
    Analytics::Get().DesignEvent("ZKT_ARENA_WIN", 1.0f);
    EXPECT_EQ(log.Errors("cannot write events"), 1);
    EXPECT_EQ(heard, 2);
}

TEST_F(AnalyticsTest, WithoutAFileEventsGoToTheDataDirectory) {
    DataDirectory::Set(tmp / "data");
    Analytics::Get().SetOutputFile("");
    EXPECT_EQ(Analytics::Get().OutputFile(), tmp / "data/analytics.jsonl");
    // The test itself never creates the data folder, so reading the line back also shows that the
    // folder gets made on the way.
    Analytics::Get().DesignEvent("ZKT_ARENASELECT_Arena1", 1.0f);
    const auto lines = ReadLines(tmp / "data/analytics.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "ZKT_ARENASELECT_Arena1");
}

}  // namespace
}  // namespace cy
