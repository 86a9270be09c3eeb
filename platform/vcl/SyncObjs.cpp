/*
 * Builds TEvent from a mutex and a condition variable guarding one state flag: SetEvent raises it
 * and wakes all waiters, ResetEvent lowers it, and WaitFor blocks until it is raised or a deadline
 * on the performance counter passes. An automatic-reset event clears the flag in the waiter that
 * sees it.
 */
#include "platform/vcl/SyncObjs.h"

#include <chrono>

#include "platform/win32/win32.h"
#include "platform/win32/win32_clock.h"

namespace Syncobjs {

TEvent::TEvent(void*, bool manualReset, bool initialState, const AnsiString&, bool)
    : manualReset_(manualReset), state_(initialState) {}

void TEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = true;
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once.
    signalled_.notify_all();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = false;
}

TWaitResult TEvent::WaitFor(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeoutMs == INFINITE_WAIT) {
        signalled_.wait(lock, [this] { return state_; });
    } else {
        LARGE_INTEGER counter{}, frequency{};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&counter);
        // Ticks, not milliseconds: 250 ms at 10,000,000 ticks per second puts the deadline
        // 2,500,000 ticks ahead.
        const int64_t deadline = counter.QuadPart + static_cast<int64_t>(timeoutMs) * frequency.QuadPart / 1000;
        while (!state_) {
            QueryPerformanceCounter(&counter);
            const int64_t now = counter.QuadPart;
            if (now >= deadline) return wrTimeout;
            if (win32::clock::IsVirtual()) {
                // Virtual time moves by a millisecond per turn (Idle also yields to a setter).
                lock.unlock();
                win32::clock::Idle();
                lock.lock();
            } else {
                signalled_.wait_for(lock, std::chrono::duration<double>(win32::clock::HostSecondsOf(deadline - now)));
            }
        }
    }
    if (!manualReset_) state_ = false;
    return wrSignaled;
}

}  // namespace Syncobjs
