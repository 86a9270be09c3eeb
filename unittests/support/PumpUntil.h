// Loops that serve the main thread's message loop while a test waits for a worker thread to
// synchronize or end. Their real-time bound (RealTime.h) turns a hang into a failure.
#pragma once

#include <chrono>
#include <thread>

#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/vcl.h"
#include "unittests/support/RealTime.h"

namespace test_support {

// Serves the message loop (idle included) until `done` holds; false once the bound has passed.
template <class F>
bool PumpUntil(F done, double seconds = 60) {
    const auto limit = std::chrono::steady_clock::now() + RealTimeBound(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        Application->ProcessMessages();
        std::this_thread::yield();
    }
    return true;
}

// Serves the main thread's queue and timers until `done` holds, without idling: only the
// drive's own delays move the virtual clock, however the threads are scheduled.
template <class F>
bool PumpPendingUntil(F done, double seconds = 60) {
    const auto limit = std::chrono::steady_clock::now() + RealTimeBound(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        vcl::ProcessPending();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace test_support
