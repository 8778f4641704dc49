// Kept in its own file so the compiler never sees the replaced operators inline next to
// their callers. Every form of operator new is replaced, so each delete matches its new.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Atomic because any thread may allocate. Its constant initial value is in place before dynamic
// initialisers run, so their allocations are counted too.
std::atomic<long> g_allocations{0};

// malloc(0) may return null, which the callers would take for a failure, so zero bytes become one.
// The count goes up before the attempt, so failed requests are included.
void* Allocate(std::size_t n) noexcept {
    ++g_allocations;
    return std::malloc(n ? n : 1);
}
void* AllocateAligned(std::size_t n, std::align_val_t a) noexcept {
    ++g_allocations;
    const std::size_t align = static_cast<std::size_t>(a);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at
    // alignment 16 become 32.
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}
}  // namespace

// A running total that never goes down on delete; take the difference of two readings to measure a
// stretch of code.
long cytest::AllocationCount() { return g_allocations.load(); }

// This form may not return null, so failure becomes an exception; the nothrow forms pass the null
// on.
void* operator new(std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = AllocateAligned(n, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(n, a);
}

// Memory from malloc and from aligned_alloc both goes back through free, so the size and alignment
// arguments can be ignored throughout.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
