// Runs the main thread's message loop until a condition holds, for tests that wait for a
// worker thread to synchronize or end. A generous real-time bound turns a hang into a failure.
#pragma once

#include <chrono>
#include <thread>

#include "platform/vcl/vcl.h"

namespace test_support {

template <class F>
bool PumpUntil(F done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        Application->ProcessMessages();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace test_support
