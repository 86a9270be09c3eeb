// The class library's SyncObjs unit: TCriticalSection and TEvent.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/vcl/System.h"

namespace Syncobjs {

// A lock that the owning thread may enter again (as a Windows critical section).
class TCriticalSection : public TObject {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }
    bool TryEnter() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

// A signal one thread waits for and another sets. A manual-reset event stays set until
// ResetEvent; an automatic one releases one waiter and clears itself. Timeouts are counted on
// the layer's clock, so a wait that times out on a virtual clock costs no real time.
class TEvent : public TObject {
public:
    TEvent() : TEvent(nullptr, true, false, AnsiString()) {}
    TEvent(void* eventAttributes, bool manualReset, bool initialState, const AnsiString& name,
           bool useComWait = false);

    void SetEvent();
    void ResetEvent();
    // Waits up to `timeoutMs` milliseconds (INFINITE_WAIT: no limit).
    TWaitResult WaitFor(uint32_t timeoutMs = INFINITE_WAIT);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool manualReset_;
    bool state_;
};

using TSimpleEvent = TEvent;

}  // namespace Syncobjs

using namespace Syncobjs;
