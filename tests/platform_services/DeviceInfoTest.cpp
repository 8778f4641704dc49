/*
 * Compares the processor count and memory size from DeviceInfo with what the standard library and
 * sysconf report, then checks that overrides replace both values and that clearing them brings the
 * measured ones back.
 */
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/services/DeviceInfo.h"

namespace cy {
namespace {

TEST(DeviceInfoTest, ReadsTheMachineUnlessOverridden) {
    DeviceInfo::ClearOverrides();
    const int cpus = DeviceInfo::ProcessorCount();
    EXPECT_GE(cpus, 1);
    // The standard lets hardware_concurrency return 0 when the count is unknown; then only the
    // lower bound above can be checked.
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_EQ(cpus, static_cast<int>(std::thread::hardware_concurrency()));
    }

    // MemTotal and the physical page count describe the same memory.
    const double pagesMb = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
    const int mb = DeviceInfo::SystemMemoryMB();
    EXPECT_GT(mb, 0);
    EXPECT_NEAR(mb, pagesMb, pagesMb * 0.05);

    DeviceInfo::SetProcessorCountOverride(2);
    DeviceInfo::SetSystemMemoryOverride(1024);
    EXPECT_EQ(DeviceInfo::ProcessorCount(), 2);
    EXPECT_EQ(DeviceInfo::SystemMemoryMB(), 1024);
    DeviceInfo::ClearOverrides();
    EXPECT_EQ(DeviceInfo::ProcessorCount(), cpus);
    EXPECT_EQ(DeviceInfo::SystemMemoryMB(), mb);
}

}  // namespace
}  // namespace cy
