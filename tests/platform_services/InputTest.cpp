/*
 * Drives Input as a frame loop does: set values, read them, then call EndFrame, which ends the
 * key-down and key-up edges but keeps held keys and axis values. The file also replaces the global
 * operator new with a counting one, so the last test can compare the count before and after a
 * hundred frames. That replacement applies to the whole program it is linked into, not just to
 * these tests.
 */
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/services/Input.h"

// Counts heap allocations so the test can show that a steady frame of input makes none.
namespace {
// Atomic because operator new may run on any thread of the program.
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size) {
    ++gAllocations;
    // malloc(0) may return null, which would turn a valid zero-size request into bad_alloc, so it
    // asks for one byte instead.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete have to hand it
// to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace cy {
namespace {

class InputTest : public testing::Test {
protected:
    Input input;
};

TEST_F(InputTest, AxesHoldTheirValueAndStartAtZero) {
    EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
    input.SetAxis("Horizontal", -0.75f);
    input.SetAxis("Vertical", 1.0f);
    input.EndFrame();
    EXPECT_EQ(input.GetAxis("Horizontal"), -0.75f);
    EXPECT_EQ(input.GetAxis("Vertical"), 1.0f);
    EXPECT_EQ(input.GetAxis("horizontal"), 0.0f);  // names are exact
    input.Reset();
    EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
}

TEST_F(InputTest, KeyEdgesLastExactlyOneFrame) {
    // Frame by frame: what the front-end sets, then what the game reads.
    struct Frame {
        int set;  // -1 nothing, 0 release, 1 press
        bool held, down, up;
    };
    const Frame frames[] = {
        {-1, false, false, false},
        {1, true, true, false},
        {-1, true, false, false},
        {1, true, false, false},  // pressing a held key is no new press
        {0, false, false, true},
        {-1, false, false, false},
        {0, false, false, false},
    };
    int n = 0;
    // Key state carries over from row to row, so the order of the table matters. The last row
    // releases a key that is already up and must give no up edge.
    for (const Frame& f : frames) {
        if (f.set >= 0) input.SetKey("Shoot", f.set == 1);
        EXPECT_EQ(input.GetKey("Shoot"), f.held) << "frame " << n;
        EXPECT_EQ(input.GetKeyDown("Shoot"), f.down) << "frame " << n;
        EXPECT_EQ(input.GetKeyUp("Shoot"), f.up) << "frame " << n;
        input.EndFrame();
        ++n;
    }
    EXPECT_FALSE(input.GetKey("Boost"));
    EXPECT_FALSE(input.GetKeyDown("Boost"));
}

TEST_F(InputTest, ATapWithinOneFrameIsNotLost) {
    input.SetKey("Boost", true);
    input.SetKey("Boost", false);
    EXPECT_FALSE(input.GetKey("Boost"));
    EXPECT_TRUE(input.GetKeyDown("Boost"));
    EXPECT_TRUE(input.GetKeyUp("Boost"));
    input.EndFrame();
    EXPECT_FALSE(input.GetKeyDown("Boost"));
    EXPECT_FALSE(input.GetKeyUp("Boost"));
}

TEST_F(InputTest, ResetReleasesEverythingQuietly) {
    input.SetKey("Shoot", true);
    input.EndFrame();
    // Reset drops the held state without an up edge. The press that follows counts as new only
    // because of this, as pressing a held key gives no down edge.
    input.Reset();
    EXPECT_FALSE(input.GetKey("Shoot"));
    EXPECT_FALSE(input.GetKeyUp("Shoot"));
    input.SetKey("Shoot", true);
    EXPECT_TRUE(input.GetKeyDown("Shoot"));
}

TEST_F(InputTest, ASteadyFrameAllocatesNothing) {
    // Names longer than the small-string buffer, so a temporary std::string would show up.
    const char* axis = "HorizontalSteeringAxisForTheAutopilot";
    const char* key = "BoostKeyOfTheOnScreenControlsPanel";
    // Storing a name for the first time may allocate, so both names are used once before the count
    // is taken.
    input.SetAxis(axis, 0.1f);
    input.SetKey(key, false);
    input.EndFrame();

    const long before = gAllocations.load();
    float sum = 0.0f;
    for (int frame = 0; frame < 100; ++frame) {
        input.SetAxis(axis, frame * 0.01f);
        input.SetKey(key, frame % 2 == 0);
        // Reading a name that was never set must not insert it, or the allocation would show in
        // the count.
        sum += input.GetAxis(axis) + input.GetAxis("NeverSetAxisWithAVeryLongNameIndeed");
        sum += input.GetKey(key) + input.GetKeyDown(key) + input.GetKeyUp(key);
        input.EndFrame();
    }
    EXPECT_EQ(gAllocations.load() - before, 0);
    // The axis adds about 49.5 over the loop. The 50 even frames add 2 each (held and down) and
    // the 50 odd ones 1 each (up), so the sum is near 199.5.
    EXPECT_GT(sum, 0.0f);
}

}  // namespace
}  // namespace cy
