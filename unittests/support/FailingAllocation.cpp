// Replaces the non-throwing array allocation of the test program. A planned failure returns
// null; every other request goes to the ordinary array allocation, so that the pairing of
// new[] and delete[] stays intact (and the sanitizers see the allocations they expect).
#include "support/FailingAllocation.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace {

std::atomic<int> gCountdown{0};                  // 0: no counted failure planned
std::atomic<size_t> gFailAbove{SIZE_MAX};

bool ShouldFail(size_t size) {
    if (size > gFailAbove.load()) return true;
    int n = gCountdown.load();
    while (n > 0) {
        if (gCountdown.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

}  // namespace

namespace device_test {

void FailNthNothrowArray(int nth) { gCountdown = nth > 0 ? nth : 0; }
void FailNothrowArraysAbove(size_t bytes) { gFailAbove = bytes; }
void ResetNothrowFailures() {
    gCountdown = 0;
    gFailAbove = SIZE_MAX;
}

}  // namespace device_test

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (ShouldFail(size)) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
