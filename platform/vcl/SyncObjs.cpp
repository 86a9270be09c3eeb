#include "platform/vcl/SyncObjs.h"

#include <chrono>

#include "platform/sim/Clock.h"

namespace Syncobjs {

TEvent::TEvent(void*, bool manualReset, bool initialState, const AnsiString&, bool)
    : manualReset_(manualReset), state_(initialState) {}

void TEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = true;
    }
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
        sim::Clock& clock = sim::TheClock();
        const int64_t deadline = clock.Counter() + static_cast<int64_t>(timeoutMs) * (sim::kCounterFrequency / 1000);
        while (!state_) {
            const int64_t now = clock.Counter();
            if (now >= deadline) return wrTimeout;
            if (clock.IsVirtual()) {
                // Virtual time moves by a millisecond per turn (Idle also yields to a setter).
                lock.unlock();
                clock.Idle();
                lock.lock();
            } else {
                signalled_.wait_for(lock, std::chrono::duration<int64_t, std::ratio<1, sim::kCounterFrequency>>(
                                              deadline - now));
            }
        }
    }
    if (!manualReset_) state_ = false;
    return wrSignaled;
}

}  // namespace Syncobjs
