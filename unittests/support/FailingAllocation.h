// Test-only control of the non-throwing array allocation (`new (std::nothrow) T[n]`), which the
// drive command library uses for every buffer: a test makes chosen allocations fail to reach
// the library's allocation-failure paths without any hook in the library itself.
#pragma once

#include <cstddef>

namespace device_test {

// The `nth` non-throwing array allocation from now on (1: the next one) fails, once.
void FailNthNothrowArray(int nth);
// Every non-throwing array allocation of more than `bytes` fails until Reset.
void FailNothrowArraysAbove(size_t bytes);
// Ends every planned failure.
void ResetNothrowFailures();

// Ends every planned failure when the scope ends.
struct ScopedNothrowFailures {
    ScopedNothrowFailures() = default;
    ~ScopedNothrowFailures() { ResetNothrowFailures(); }
    ScopedNothrowFailures(const ScopedNothrowFailures&) = delete;
    ScopedNothrowFailures& operator=(const ScopedNothrowFailures&) = delete;
};

}  // namespace device_test
