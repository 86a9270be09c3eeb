// Real-time bounds of the tests that wait for a worker thread or another program. A bound only
// turns a hang into a failure: the work itself runs on the virtual clock (or the programs' fast
// clock). The sanitizer builds run the same work several times slower (ThreadSanitizer most of
// all), so their bounds grow with them.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace test_support {

// g++ says which sanitizer a build has with a macro, clang with __has_feature.
#if defined(__has_feature)
#define QUILLBOX_HAS_FEATURE(name) __has_feature(name)
#else
#define QUILLBOX_HAS_FEATURE(name) 0
#endif

#if defined(__SANITIZE_THREAD__) || QUILLBOX_HAS_FEATURE(thread_sanitizer)
inline constexpr int kRealTimeScale = 5;
#elif defined(__SANITIZE_ADDRESS__) || QUILLBOX_HAS_FEATURE(address_sanitizer)
inline constexpr int kRealTimeScale = 2;
#else
inline constexpr int kRealTimeScale = 1;
#endif

// The real time a test may wait for what takes `seconds` in a normal build.
inline std::chrono::steady_clock::duration RealTimeBound(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds * kRealTimeScale));
}

// The bound for `seconds` as a failure line gives it ("20 s", "40 s" under AddressSanitizer).
inline std::string BoundText(double seconds) {
    std::ostringstream text;
    text << std::chrono::duration<double>(RealTimeBound(seconds)).count() << " s";
    return text.str();
}

// Waits in real time, looking every few milliseconds, until `done` holds; false once the bound
// for `seconds` has passed first. For what another thread or program does, never for time itself.
template <class F>
bool WaitFor(F done, double seconds = 20) {
    const auto limit = std::chrono::steady_clock::now() + RealTimeBound(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace test_support
