#pragma once
// Replaces the global operator new and delete of the test binary that includes this (in
// exactly one of its files) with ones that count the C++ allocations made on this thread
// while counting is on. Every form of operator new is replaced, the no-throw ones too (the
// standard library's sort buffers use them), so each block is freed by the allocator that
// made it; the replacements pair malloc with free on purpose.

#include <cstdlib>
#include <new>

namespace cytest {
inline thread_local bool g_countingNew = false;
inline thread_local long g_newCalls = 0;

/// Counts allocations on this thread from construction until destruction or `Stop()`.
class CountingNew {
public:
    CountingNew() {
        g_newCalls = 0;
        g_countingNew = true;
    }
    ~CountingNew() { g_countingNew = false; }
    CountingNew(const CountingNew&) = delete;
    CountingNew& operator=(const CountingNew&) = delete;
    /// Allocations so far; the count stops growing after `Stop()`.
    long count() const { return g_newCalls; }
    void Stop() { g_countingNew = false; }
};
}  // namespace cytest

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (cytest::g_countingNew) ++cytest::g_newCalls;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (cytest::g_countingNew) ++cytest::g_newCalls;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
