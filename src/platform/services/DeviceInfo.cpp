/*
 * Answers processor and memory queries on Linux by trying sources in order until one gives a
 * usable figure. An override set beforehand wins and is returned unchecked. Nothing is cached, so
 * each query without an override asks the system again.
 */
#include "platform/services/DeviceInfo.h"

#include <sched.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace cy {

namespace {

std::optional<int> gProcessorOverride;
std::optional<int> gMemoryOverride;

// Negative values become 0 and values beyond int stop at INT_MAX instead of wrapping.
int ClampToInt(long long v) { return v > INT_MAX ? INT_MAX : (v < 0 ? 0 : static_cast<int>(v)); }

}  // namespace

int DeviceInfo::ProcessorCount() {
    if (gProcessorOverride) return *gProcessorOverride;
    // The cores this process may run on (a container or taskset may allow fewer than exist).
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    // hardware_concurrency may return 0 when the count is unknown, hence one more source and a
    // final answer of 1.
    if (const unsigned n = std::thread::hardware_concurrency(); n > 0) return static_cast<int>(n);
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int DeviceInfo::SystemMemoryMB() {
    if (gMemoryOverride) return *gMemoryOverride;
    // /proc/meminfo's MemTotal is what the kernel can use; fall back to the page count.
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemTotal:", 0) != 0) continue;
        // The label "MemTotal:" is 9 characters long. A figure of 16384000 kB gives 16000 MB.
        std::istringstream in(line.substr(9));
        long long kb = 0;
        if (in >> kb && kb > 0) return ClampToInt(kb / 1024);
        break;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Widening before the multiplication avoids overflow where long is 32 bits: 4194304 pages of
    // 4096 bytes make 16384 MB.
    if (pages > 0 && pageSize > 0) return ClampToInt(static_cast<long long>(pages) * pageSize / (1024 * 1024));
    // Zero means that no source gave an amount.
    return 0;
}

void DeviceInfo::SetProcessorCountOverride(int count) { gProcessorOverride = count; }
void DeviceInfo::SetSystemMemoryOverride(int megabytes) { gMemoryOverride = megabytes; }

void DeviceInfo::ClearOverrides() {
    gProcessorOverride.reset();
    gMemoryOverride.reset();
}

}  // namespace cy
