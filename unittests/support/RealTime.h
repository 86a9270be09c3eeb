// Real-time bounds of the tests that wait for a worker thread or another program. A bound only
// turns a hang into a failure: the work itself runs on the virtual clock (or the programs' fast
// clock). The sanitizer builds run the same work several times slower (ThreadSanitizer most of
// all), so their bounds grow with them.
#pragma once

#include <chrono>

namespace test_support {

#if defined(__SANITIZE_THREAD__)
inline constexpr int kRealTimeScale = 5;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kRealTimeScale = 2;
#else
inline constexpr int kRealTimeScale = 1;
#endif

// The real time a test may wait for what takes `seconds` in a normal build.
inline std::chrono::steady_clock::duration RealTimeBound(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds * kRealTimeScale));
}

}  // namespace test_support
