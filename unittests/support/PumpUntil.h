// Loops that serve the main thread's message loop while a test waits for a worker thread to
// synchronize or end. Their real-time bound (RealTime.h) turns a hang into a failure.
//
// Neither spins: a round of the loop that ran nothing is followed by a short wait on the loop's
// wake (vcl::WaitForWork), which a call queued for the main thread ends at once. On a loaded
// machine a waiting test so leaves the processor to the threads it waits for. The wait does not
// move any clock: what a round does to the clock stays what it was.
#pragma once

#include <chrono>
#include <thread>

#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32_clock.h"
#include "unittests/support/RealTime.h"

namespace test_support {

// The host time a pump waits after a round that found nothing to run before it looks again
// (unless a call queued for the main thread ends the wait first). PumpUntil's rounds are what
// moves a virtual clock while the main thread idles, a millisecond each: its pause is shorter.
inline constexpr double kIdlePauseSeconds = 0.0002;
inline constexpr double kPendingPauseSeconds = 0.001;

// Serves the message loop (idle included) until `done` holds; false once the bound has passed.
// Each round is what Application->ProcessMessages does: the pending work, or, when there is none,
// the clock's idle step (a millisecond of a virtual clock).
template <class F>
bool PumpUntil(F done, double seconds = 60) {
    const auto limit = std::chrono::steady_clock::now() + RealTimeBound(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        const bool main = vcl::IsMainThread();
        if (main && vcl::ProcessPending()) continue;
        win32::clock::Idle();
        if (main)
            vcl::WaitForWork(kIdlePauseSeconds);
        else
            std::this_thread::sleep_for(std::chrono::duration<double>(kIdlePauseSeconds));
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
        if (!vcl::ProcessPending()) vcl::WaitForWork(kPendingPauseSeconds);
    }
    return true;
}

}  // namespace test_support
