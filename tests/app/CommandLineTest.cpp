// The crashyard executable's command line, run as a user would.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "RunGame.h"

namespace {

using crashyard::test::RunGame;
using crashyard::test::RunResult;

// Starts the game with one option string at a time and checks its exit code and what it wrote to
// each output stream: messages on the error stream, results on standard output. Runs that need a
// data directory get a path from this helper, which clears leftovers but does not create the
// directory; the tests delete it when they finish.
std::string TempDataDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string("cy_cli_") + name + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir.string();
}

TEST(CommandLine, HelpListsTheOptionsAndSucceeds) {
    const RunResult r = RunGame("--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--headless", "--seed", "--data-dir", "--frames", "--seconds", "--arena", "--mode",
                               "--vehicle", "--match-seconds", "--quality"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(CommandLine, BadOptionsGiveOneLineNamingThemAndExitTwo) {
    struct Case {
        std::string args;
        const char* named;
    };
    const std::string dir = TempDataDir("badarena");
    // The trailing space matters, as the cases append their own option directly.
    const std::string arena = "--headless --data-dir " + dir + " --arena Arena_1 ";
    // The named text is not always something that was typed: a mode without an arena must name the
    // missing --arena, and an arena without --headless must name --headless.
    for (const Case& c : {Case{"--headless --warp-speed", "--warp-speed"}, Case{"--headless --seed banana", "banana"},
                          Case{"--headless --frames -4", "--frames"},
                          // A match needs an arena that exists and options that make sense for it.
                          Case{"--headless --mode Derby", "--arena"}, Case{"--arena Arena_1", "--headless"},
                          Case{"--headless --arena Arena_1 --frames 10", "--frames"},
                          Case{arena + "--mode Flying", "Flying"},
                          Case{arena + "--quality Ultra", "Ultra"},
                          Case{arena + "--vehicle -1", "--vehicle"},
                          Case{arena + "--match-seconds 0", "--match-seconds"},
                          Case{"--headless --data-dir " + dir + " --arena Nowhere", "Nowhere"}}) {
        const RunResult r = RunGame(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // Known to the command line, but only the loaded arena can tell: after the run's first log
    // line, the message is the last line and nothing was played.
    for (const Case& c : {Case{arena + "--mode Meteorite", "Meteorite"}, Case{arena + "--vehicle 99", "99"}}) {
        const RunResult r = RunGame(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        // Cuts out the last line. The search starts at size - 2 to skip the final newline: in
        // "a\nbc\n" it finds index 1 and yields "bc\n". With a single line nothing is found, and
        // npos + 1 wraps to 0, giving the whole text.
        const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_TRUE(last.starts_with("crashyard: ")) << r.err;
        EXPECT_NE(last.find(c.named), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, HeadlessRunPrintsOneJsonSummaryAndRepeatsWithTheSameSeed) {
    const std::string dir = TempDataDir("headless");
    const RunResult a = RunGame("--headless --frames 30 --seed 7 --data-dir " + dir);
    // Uses the same directory again, so files left by the first run must not change the summary.
    const RunResult b = RunGame("--headless --frames 30 --seed 7 --data-dir " + dir);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    // Parsing throws on anything after the first JSON value, so a stray log line on standard
    // output fails the test.
    auto ja = nlohmann::json::parse(a.out);
    auto jb = nlohmann::json::parse(b.out);
    EXPECT_EQ(ja["frames"], 30);
    EXPECT_EQ(ja["seed"], 7);
    // Elapsed real time differs from run to run, so it is dropped from both summaries before they
    // are compared.
    ja.erase("wallSeconds");
    jb.erase("wallSeconds");
    EXPECT_EQ(ja, jb);
    EXPECT_TRUE(std::filesystem::exists(dir + "/crashyard.log"));
    std::filesystem::remove_all(dir);
}

}  // namespace
