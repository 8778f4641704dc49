// A whole derby through the real executable, as a balancing run plays it: the first arena
// opened directly, the arrows control set tapped, the car driven by the autopilot for a
// 60 s match on a Low device (three opponents alive at most), then the summary, the profile
// file and the analytics events it left behind.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../app/RunGame.h"

namespace {

using Json = nlohmann::json;

struct MatchRun {
    int exitCode = -1;
    Json summary;
    std::string stdoutText;
};

MatchRun PlayDerby(unsigned seed, const std::filesystem::path& dataDir) {
    std::filesystem::remove_all(dataDir);
    const crashyard::test::RunResult run =
        crashyard::test::RunGame("--headless --arena Arena_1 --mode Derby --vehicle 0 --match-seconds 60 --quality Low"
                                 " --seed " + std::to_string(seed) + " --data-dir " + dataDir.string());
    MatchRun r;
    r.exitCode = run.exitCode;
    r.stdoutText = run.out;
    r.summary = Json::parse(r.stdoutText, nullptr, false);
    return r;
}

std::filesystem::path TempDir(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("cy_derby_e2e_" + name + "_" + std::to_string(::getpid()));
}

/// The match-cash band event the result view sends for `cash`.
std::string CashBand(int cash) {
    if (cash <= 4999) return "ZKT_ARENA_CASH_0-5K";
    if (cash <= 9999) return "ZKT_ARENA_CASH_5-10K";
    if (cash <= 14999) return "ZKT_ARENA_CASH_10-15K";
    if (cash <= 19999) return "ZKT_ARENA_CASH_15-20K";
    return "ZKT_ARENA_CASH_20KPLUS";
}

class DerbyEndToEnd : public ::testing::TestWithParam<unsigned> {};

TEST_P(DerbyEndToEnd, PlaysToAResultWithOpponentsOnTheCadenceReplacedAndTheCashPaid) {
    const std::filesystem::path dir = TempDir("seed" + std::to_string(GetParam()));
    const MatchRun run = PlayDerby(GetParam(), dir);
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    ASSERT_TRUE(run.summary.is_object()) << run.stdoutText;
    const Json& s = run.summary;
    for (const char* key : {"result", "mode", "arena", "seed", "simulatedSeconds", "wallSeconds", "matchCash",
                            "cashBalance", "opponentsSpawned", "opponentsDestroyed", "playerDamage", "partsDetached",
                            "tiresDetached", "analyticsEvents"})
        EXPECT_TRUE(s.contains(key)) << key;
    EXPECT_EQ(s["mode"], "Derby");
    EXPECT_EQ(s["arena"], "Arena_1");
    EXPECT_EQ(s["seed"], GetParam());
    const std::string result = s["result"];
    ASSERT_TRUE(result == "win" || result == "loss") << result;
    // The clock's last tick comes 61 s after "GO!" and the win a second later; its result view
    // follows the 7 s cut-scene. A loss shows 4 s after the wreck, which came before the win.
    const double played = s["simulatedSeconds"];
    if (result == "win") {
        EXPECT_NEAR(played, 69.0, 0.5);
    } else {
        EXPECT_LT(played, 66.5);
    }

    // Three opponents on the cadence (1.5 s after the set-up, then every 4 s), then only
    // replacements once one has been destroyed.
    const std::vector<double> spawns = s["opponentSpawnTimes"];
    ASSERT_GE(spawns.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(spawns[i], 1.5 + 4.0 * static_cast<double>(i), 0.05) << i;
    EXPECT_GE(s["opponentsDestroyed"].get<int>(), 1);
    EXPECT_GT(s["opponentsSpawned"].get<int>(), 3) << "a destroyed opponent is replaced";
    EXPECT_LE(s["opponentsSpawned"].get<int>(), 3 + s["opponentsDestroyed"].get<int>());
    EXPECT_GT(s["partsDetached"].get<int>() + s["tiresDetached"].get<int>(), 0);

    // Paid into the profile file (a fresh profile: the balance is this match's cash).
    const int cash = s["matchCash"];
    EXPECT_GE(cash, 500 * s["opponentsDestroyed"].get<int>());
    EXPECT_EQ(s["cashBalance"], cash);
    std::ifstream profileFile(dir / "DataCache" / "P1" / "Profile.json");
    ASSERT_TRUE(profileFile.good());
    const Json profile = Json::parse(profileFile, nullptr, false);
    ASSERT_TRUE(profile.is_object());
    EXPECT_EQ(profile["cashBalance"], cash);
    EXPECT_EQ(profile["totalCashBalance"], cash);
    EXPECT_EQ(profile["sessionCountDerby"], 1);

    // The events in order: the result, the band of this match's cash, and no all-time band
    // below 10000.
    std::vector<std::string> expected = {result == "win" ? "ZKT_ARENA_WIN" : "ZKT_ARENA_FAIL", CashBand(cash)};
    if (cash >= 10000) expected.push_back(cash <= 19999 ? "ZKT_ALLTIMECASH_10K " : "ZKT_ALLTIMECASH_20K ");
    EXPECT_EQ(s["analyticsEvents"].get<std::vector<std::string>>(), expected);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(TwoSeeds, DerbyEndToEnd, ::testing::Values(7u, 2026u));

TEST(DerbyReplay, TheSameSeedGivesTheSameSummary) {
    const MatchRun a = PlayDerby(7, TempDir("replayA"));
    const MatchRun b = PlayDerby(7, TempDir("replayB"));
    ASSERT_EQ(a.exitCode, 0);
    ASSERT_EQ(b.exitCode, 0);
    Json ja = a.summary, jb = b.summary;
    ja.erase("wallSeconds");
    jb.erase("wallSeconds");
    EXPECT_EQ(ja, jb);
    std::filesystem::remove_all(TempDir("replayA"));
    std::filesystem::remove_all(TempDir("replayB"));
}

}  // namespace
