// Threads and locks: critical sections (recursive, like Windows), events and waits, thread
// ids. A wait with a timeout on the virtual clock waits a short real grace period for its
// object; then it moves the virtual clock to its deadline and times out, so a test's 10 s
// timeout costs no real time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "platform/sim/Clock.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_testing.h"

namespace win32::detail {

std::mutex& WaitMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::condition_variable& WaitSignal() {
    static std::condition_variable* signal = new std::condition_variable;
    return *signal;
}

namespace {

std::atomic<int64_t> g_graceMs{100};

class EventObject final : public Waitable {
public:
    EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
    ~EventObject() override;

    bool TryAcquire() override {
        if (!signalled_) return false;
        if (!manualReset_) signalled_ = false;
        return true;
    }
    // With WaitMutex() held.
    void Set() { signalled_ = true; }
    void Reset() { signalled_ = false; }

    std::string name;   // empty: unnamed

private:
    bool manualReset_;
    bool signalled_;
};

// Named events of the process, shared by name while one is open.
std::map<std::string, std::weak_ptr<EventObject>>& NamedEvents() {
    static auto* events = new std::map<std::string, std::weak_ptr<EventObject>>;
    return *events;
}

EventObject::~EventObject() {
    if (name.empty()) return;
    std::lock_guard<std::mutex> lock(WaitMutex());
    auto& events = NamedEvents();
    const auto it = events.find(name);
    if (it != events.end() && it->second.expired()) events.erase(it);
}

std::recursive_mutex* LockOf(LPCRITICAL_SECTION section) {
    return static_cast<std::recursive_mutex*>(section->LockSemaphore);
}

}  // namespace

}  // namespace win32::detail

using namespace win32::detail;

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    std::memset(lpCriticalSection, 0, sizeof(*lpCriticalSection));
    lpCriticalSection->LockCount = -1;
    lpCriticalSection->LockSemaphore = new std::recursive_mutex;
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
    InitializeCriticalSection(lpCriticalSection);
    lpCriticalSection->SpinCount = dwSpinCount;
    return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    LockOf(lpCriticalSection)->lock();
    lpCriticalSection->OwningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()));
    ++lpCriticalSection->RecursionCount;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!LockOf(lpCriticalSection)->try_lock()) return FALSE;
    lpCriticalSection->OwningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()));
    ++lpCriticalSection->RecursionCount;
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (--lpCriticalSection->RecursionCount == 0) lpCriticalSection->OwningThread = nullptr;
    LockOf(lpCriticalSection)->unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    delete LockOf(lpCriticalSection);
    lpCriticalSection->LockSemaphore = nullptr;
}

// A name already open gives a new handle to the same event (its other arguments then count
// for nothing).
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCSTR lpName) {
    (void)lpEventAttributes;
    std::shared_ptr<EventObject> event;
    if (lpName != nullptr && *lpName != '\0') {
        std::lock_guard<std::mutex> lock(WaitMutex());
        std::weak_ptr<EventObject>& slot = NamedEvents()[lpName];
        event = slot.lock();
        if (!event) {
            event = std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE);
            event->name = lpName;
            slot = event;
        }
    } else {
        event = std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE);
    }
    return InsertObject(std::move(event));
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto event = FindObjectAs<EventObject>(hEvent);
    if (!event) return Fail(ERROR_INVALID_HANDLE);
    {
        std::lock_guard<std::mutex> lock(WaitMutex());
        event->Set();
    }
    WaitSignal().notify_all();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto event = FindObjectAs<EventObject>(hEvent);
    if (!event) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(WaitMutex());
    event->Reset();
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto object = FindObjectAs<Waitable>(hHandle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(WaitMutex());
    auto acquired = [&] { return object->TryAcquire(); };
    if (acquired()) return WAIT_OBJECT_0;
    if (dwMilliseconds == 0) return WAIT_TIMEOUT;
    if (dwMilliseconds == INFINITE) {
        WaitSignal().wait(lock, acquired);
        return WAIT_OBJECT_0;
    }
    sim::Clock& clock = sim::TheClock();
    if (!clock.IsVirtual()) {
        const auto deadline =
            std::chrono::steady_clock::now() +
            clock.HostTimeOf(static_cast<int64_t>(dwMilliseconds) * (sim::kCounterFrequency / 1000));
        return WaitSignal().wait_until(lock, deadline, acquired) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    // Virtual clock: the wait ends at its deadline on that clock, which another thread may reach
    // by moving the clock, or after the grace period in real time, which moves the clock there.
    const int64_t deadline = clock.Counter() + static_cast<int64_t>(dwMilliseconds) * (sim::kCounterFrequency / 1000);
    const auto graceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_graceMs.load());
    for (;;) {
        const int64_t now = clock.Counter();
        if (now >= deadline) return WAIT_TIMEOUT;
        if (std::chrono::steady_clock::now() >= graceEnd) {
            clock.Advance(deadline - now);
            return WAIT_TIMEOUT;
        }
        if (WaitSignal().wait_for(lock, std::chrono::milliseconds(2), acquired)) return WAIT_OBJECT_0;
    }
}

DWORD WINAPI GetCurrentThreadId() {
    // Numbered in the order threads first ask, in steps of 4 as Windows numbers them.
    static std::atomic<DWORD> next{0x1000};
    thread_local const DWORD id = next.fetch_add(4);
    return id;
}

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

std::chrono::milliseconds win32::testing::SetVirtualWaitGrace(std::chrono::milliseconds grace) {
    return std::chrono::milliseconds(g_graceMs.exchange(grace.count()));
}
