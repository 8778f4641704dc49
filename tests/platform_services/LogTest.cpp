#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "ServicesTestSupport.h"
#include "platform/services/Log.h"

namespace cy {
namespace {

std::string Slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogTest, TheDefaultLoggerWritesToTheFileAndCanBeMoved) {
    test::TempDir tmp;
    const std::string first = tmp / "crashyard.log";
    const std::string second = tmp / "moved.log";
    ASSERT_TRUE(InitLogging(first, false));
    spdlog::info("Controls :: Arrows selected");
    spdlog::error("No PlayerListManager instance present!");
    EXPECT_NE(Slurp(first).find("Controls :: Arrows selected"), std::string::npos);
    EXPECT_NE(Slurp(first).find("[error] No PlayerListManager instance present!"), std::string::npos);

    ASSERT_TRUE(InitLogging(second, false));  // a second call replaces, and does not throw
    spdlog::warn("after the move");
    EXPECT_NE(Slurp(second).find("after the move"), std::string::npos);
    EXPECT_EQ(Slurp(first).find("after the move"), std::string::npos);

    // Missing folders are made; a file standing where the folder should be cannot be
    // worked around: false, and logging still works.
    EXPECT_TRUE(InitLogging(tmp / "logs/deeper/x.log", false));
    std::ofstream(tmp / "blocker") << "a file";
    EXPECT_FALSE(InitLogging(tmp / "blocker/x.log", false));
    test::LogCapture log;
    spdlog::info("still logging");
    EXPECT_EQ(log.Count(spdlog::level::info, "still logging"), 1);

    EXPECT_TRUE(InitLogging("", true));  // console only again for the other tests
}

}  // namespace
}  // namespace cy
