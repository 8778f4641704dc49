#pragma once
// Heap allocations made by this test binary so far (operator new is replaced to count them).

namespace cytest {
long AllocationCount();
}
