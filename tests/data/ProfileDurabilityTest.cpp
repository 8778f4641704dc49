// The profile survives a writer killed at any moment, and the session-bonus lookup follows
// its rows.

#include <csignal>
#include <sys/wait.h>

#include "DataTestSupport.h"
#include "data/PlayerProfile.h"
#include "data/ProfileManager.h"
#include "platform/math/Random.h"

using namespace cy;
using namespace cy::datatest;

namespace {

struct ProfileDurability : DataTest {};

TEST_F(ProfileDurability, AKilledSaverAlwaysLeavesAProfileThatWasSaved) {
    PlayerProfile first;
    first.cashBalance = 0;
    first.totalCashBalance = 0;
    // A valid file exists before the first kill, so even a child that dies before completing a
    // save must leave something loadable.
    ASSERT_TRUE(DataManager::SaveData(first, "P1", "Profile"));
    Random::Seed(2026);
    for (int round = 0; round < 200; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each save keeps the two totals in step, so a torn or mixed file shows.
            PlayerProfile p;
            // The loop has no exit, so the child stays in it until the kill and does not run the
            // rest of the test.
            for (int i = 1;; ++i) {
                p.cashBalance = i;
                p.totalCashBalance = 7 * i;
                DataManager::SaveData(p, "P1", "Profile");
            }
        }
        ::usleep(static_cast<useconds_t>(Random::Range(0, 4000)));
        ::kill(child, SIGKILL);
        // Waiting reaps the child and ensures that it has ended before the file is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        DataManager::LoadStatus how{};
        const auto loaded = DataManager::LoadData<PlayerProfile>("P1", "Profile", &how);
        ASSERT_EQ(how, DataManager::LoadStatus::Loaded) << "round " << round;
        ASSERT_TRUE(loaded);
        // The first profile fits the rule too, as 0 is 7 times 0. A balance of 5 beside a total of
        // 28 would reveal a mix of two saves.
        ASSERT_EQ(loaded->totalCashBalance, 7 * loaded->cashBalance) << "round " << round;
    }
}

// Three outcomes: count 2 finds its row, 4 finds none and gives an empty result, and 6 gives a
// factor of 0 without having a row.
TEST_F(ProfileDurability, SessionBonusRowsForCountsInsideAndBeyondTheTable) {
    GameObject* owner = CreateGameObject("ProfileManager");
    auto* pm = owner->AddComponent<ProfileManager>();
    pm->sessionCountSettings = {{1, 1.0f}, {2, 0.5f}, {3, 0.25f}};
    const auto two = pm->GetSessionFactorByCurrentSessionCount(2);
    ASSERT_TRUE(two);
    EXPECT_FLOAT_EQ(two->sessionMultiplier, 0.5f);
    EXPECT_FALSE(pm->GetSessionFactorByCurrentSessionCount(4)) << "no row for 4 and 4 is not past the bonus";
    const auto six = pm->GetSessionFactorByCurrentSessionCount(6);
    ASSERT_TRUE(six);
    EXPECT_FLOAT_EQ(six->sessionMultiplier, 0.f) << "the bonus is used up after five matches";
}

}  // namespace
