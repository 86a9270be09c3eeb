#include "platform/vcl/MessageLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_window.h"

namespace vcl {

namespace {

// The performance counter: its value and its ticks per second.
int64_t Now() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

int64_t TicksPerSecond() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

int64_t TicksOfMs(uint32_t ms) { return static_cast<int64_t>(ms) * TicksPerSecond() / 1000; }

// Longest blocking wait of an idle loop on the host clock, so that a state nobody announced
// (a flag set without WakeMainThread) is still seen soon.
constexpr double kMaxIdleSeconds = 0.05;

struct TimerEntry {
    std::function<void()> onDue;
    bool running = false;
    uint32_t intervalMs = 0;
    int64_t due = 0;                 // counter value at which it fires next
    uintptr_t clock = 0;             // the clock `due` was counted on (win32::clock::Identity)
    bool firing = false;
    bool removed = false;
};

struct Loop {
    std::mutex mutex;
    std::condition_variable workArrived;   // a call queued or a wake: the main thread's waits
    std::condition_variable woken;         // a wake: the waits of other threads
    std::deque<std::function<void()>> queue;
    uint64_t wakes = 0;
    std::map<TimerId, std::shared_ptr<TimerEntry>> timers;
    TimerId nextTimer = 1;
    std::function<void()> exceptionHandler;
    std::atomic<DisplayHook*> hook{nullptr};
    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
};

// Never destroyed: worker threads may still post while the process ends.
Loop& TheLoop() {
    static Loop* loop = new Loop;
    return *loop;
}

// Made while the process starts, on its main thread, so that the main thread is known even in
// a program that has no application object and whose first user of the loop is a worker.
[[maybe_unused]] const bool loopMadeAtStart = (TheLoop(), true);

void DefaultExceptionHandler() {
    try {
        throw;
    } catch (const Sysutils::Exception& e) {
        std::cerr << e.Message << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Unknown exception" << std::endl;
    }
}

// Runs a call of the loop; an exception it lets escape goes to the application's handler.
void RunGuarded(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> lock(TheLoop().mutex);
            handler = TheLoop().exceptionHandler;
        }
        try {
            if (handler)
                handler();
            else
                DefaultExceptionHandler();
        } catch (...) {
            // A handler that fails itself ends here: the loop goes on.
        }
    }
}

void NotifyMainThread(Loop& loop) {
    loop.workArrived.notify_all();
    if (DisplayHook* hook = loop.hook.load()) hook->Wake();
}

bool FireDueTimers() {
    Loop& loop = TheLoop();
    const uintptr_t clock = win32::clock::Identity();
    const int64_t now = Now();
    std::vector<std::shared_ptr<TimerEntry>> due;
    {
        std::lock_guard<std::mutex> lock(loop.mutex);
        for (auto& [id, entry] : loop.timers) {
            (void)id;
            if (!entry->running || entry->removed) continue;
            if (entry->clock != clock) {
                // Another clock was installed since the timer started: count from now on it.
                entry->clock = clock;
                entry->due = now + TicksOfMs(entry->intervalMs);
                continue;
            }
            if (now >= entry->due && !entry->firing) {
                entry->due = now + TicksOfMs(entry->intervalMs);
                entry->firing = true;
                due.push_back(entry);
            }
        }
    }
    for (auto& entry : due) {
        bool live;
        {
            std::lock_guard<std::mutex> lock(loop.mutex);
            live = entry->running && !entry->removed;
        }
        if (live) RunGuarded(entry->onDue);
        std::lock_guard<std::mutex> lock(loop.mutex);
        entry->firing = false;
    }
    return !due.empty();
}

// Host seconds until the next timer is due (at most kMaxIdleSeconds).
double SecondsToNextTimer() {
    Loop& loop = TheLoop();
    const uintptr_t clock = win32::clock::Identity();
    const int64_t now = Now();
    double seconds = kMaxIdleSeconds;
    std::lock_guard<std::mutex> lock(loop.mutex);
    for (auto& [id, entry] : loop.timers) {
        (void)id;
        // A timer whose handler is running (in a dialog or a wait of its own) fires again only
        // once that handler has returned: its due time, past meanwhile, is no reason to wake.
        if (!entry->running || entry->removed || entry->firing || entry->clock != clock) continue;
        const double left = win32::clock::HostSecondsOf(entry->due - now);
        if (left < seconds) seconds = left;
    }
    return seconds < 0 ? 0 : seconds;
}

// Host seconds until the counter reaches `deadline`; a deadline far off counts as a second (the
// waits are shorter than that anyway), so that no conversion overflows.
double HostSecondsUntil(int64_t deadline) {
    const int64_t left = deadline - Now();
    if (left <= 0) return 0;
    return win32::clock::HostSecondsOf(std::min(left, TicksPerSecond()));
}

}  // namespace

DisplayHook* SetDisplayHook(DisplayHook* hook) { return TheLoop().hook.exchange(hook); }
DisplayHook* GetDisplayHook() { return TheLoop().hook.load(); }

void SetMainThread() { TheLoop().mainThread.store(std::this_thread::get_id()); }
bool IsMainThread() { return TheLoop().mainThread.load() == std::this_thread::get_id(); }
std::thread::id MainThreadId() { return TheLoop().mainThread.load(); }

void PostToMainThread(std::function<void()> call) {
    Loop& loop = TheLoop();
    {
        std::lock_guard<std::mutex> lock(loop.mutex);
        loop.queue.push_back(std::move(call));
    }
    NotifyMainThread(loop);
}

void SendToMainThread(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    struct Pending {
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        std::exception_ptr error;
    };
    auto pending = std::make_shared<Pending>();
    PostToMainThread([pending, &call] {
        // The call's exception is handed over whole: the main thread keeps no reference to it once
        // the worker may see it, and the worker takes it out of the shared record, so the thread
        // that rethrows it is also the one that destroys it. (Were the last reference dropped here,
        // the destruction would be ordered after the worker's use only by the exception's own
        // reference count, inside the C++ runtime, where ThreadSanitizer cannot see it.)
        std::exception_ptr error;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->error = std::move(error);
        pending->done = true;
        pending->doneChanged.notify_all();
    });
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(pending->mutex);
        pending->doneChanged.wait(lock, [&] { return pending->done; });
        error = std::move(pending->error);
    }
    if (error) std::rethrow_exception(std::move(error));
}

void ProcessMessages() {
    if (!IsMainThread() || !ProcessPending()) win32::clock::Idle();
}

bool ProcessPosted() {
    Loop& loop = TheLoop();
    size_t count;
    {
        std::lock_guard<std::mutex> lock(loop.mutex);
        count = loop.queue.size();
    }
    // Only the calls queued so far: a call that queues another does not keep this round going.
    bool ran = false;
    for (size_t k = 0; k < count; ++k) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(loop.mutex);
            if (loop.queue.empty()) break;
            call = std::move(loop.queue.front());
            loop.queue.pop_front();
        }
        ran = true;
        RunGuarded(call);
    }
    return ran;
}

bool ProcessPending() {
    // The machine's device changes whose time has come, posted as WM_DEVICECHANGE for this round.
    win32::window::ServeDeviceChanges();
    bool ran = ProcessPosted();
    if (FireDueTimers()) ran = true;
    if (DisplayHook* hook = TheLoop().hook.load()) {
        if (hook->PumpEvents()) ran = true;
    }
    return ran;
}

void IdleWait() { IdleWait(std::numeric_limits<int64_t>::max(), {}); }

void IdleWait(int64_t deadline, const std::function<bool()>& ended) {
    if (win32::clock::IsVirtual()) {
        win32::clock::Idle();
        return;
    }
    const double seconds = std::min(SecondsToNextTimer(), HostSecondsUntil(deadline));
    Loop& loop = TheLoop();
    if (DisplayHook* hook = loop.hook.load()) {
        {
            std::lock_guard<std::mutex> lock(loop.mutex);
            if (!loop.queue.empty() || (ended && ended())) return;
        }
        // A call posted or a wake from here on reaches the display's wait through its Wake.
        hook->WaitEvents(seconds);
        return;
    }
    std::unique_lock<std::mutex> lock(loop.mutex);
    const uint64_t wakes = loop.wakes;
    loop.workArrived.wait_for(lock, std::chrono::duration<double>(seconds),
                              [&] { return !loop.queue.empty() || loop.wakes != wakes || (ended && ended()); });
}

void ProcessMessagesUntil(int64_t deadline, const std::function<bool()>& ended) {
    if (IsMainThread()) {
        if (!ProcessPending()) IdleWait(deadline, ended);
        return;
    }
    if (win32::clock::IsVirtual()) {
        win32::clock::Idle();
        return;
    }
    // Nothing but a wake or the deadline can end this thread's wait: it sleeps to the deadline
    // (a second at most, so that a clock installed meanwhile is seen).
    SleepUntilWoken(ended, HostSecondsUntil(deadline));
}

void SleepUntilWoken(const std::function<bool()>& done, double hostSeconds) {
    Loop& loop = TheLoop();
    std::unique_lock<std::mutex> lock(loop.mutex);
    const uint64_t wakes = loop.wakes;
    loop.woken.wait_for(lock, std::chrono::duration<double>(hostSeconds),
                        [&] { return loop.wakes != wakes || (done && done()); });
}

void WaitForWork(double hostSeconds) {
    Loop& loop = TheLoop();
    std::unique_lock<std::mutex> lock(loop.mutex);
    const uint64_t wakes = loop.wakes;
    loop.workArrived.wait_for(lock, std::chrono::duration<double>(hostSeconds),
                              [&] { return !loop.queue.empty() || loop.wakes != wakes; });
}

void WaitServingQueue(const std::function<bool()>& done) {
    Loop& loop = TheLoop();
    for (;;) {
        ProcessPosted();
        if (done()) return;
        std::unique_lock<std::mutex> lock(loop.mutex);
        const uint64_t wakes = loop.wakes;
        loop.workArrived.wait_for(lock, std::chrono::milliseconds(10),
                                  [&] { return !loop.queue.empty() || loop.wakes != wakes; });
    }
}

void WakeWaits() {
    Loop& loop = TheLoop();
    {
        std::lock_guard<std::mutex> lock(loop.mutex);
        ++loop.wakes;
    }
    loop.woken.notify_all();
    NotifyMainThread(loop);
}

void WakeMainThread() { WakeWaits(); }

size_t QueuedCalls() {
    Loop& loop = TheLoop();
    std::lock_guard<std::mutex> lock(loop.mutex);
    return loop.queue.size();
}

void SetExceptionHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(TheLoop().mutex);
    TheLoop().exceptionHandler = std::move(handler);
}

TimerId AddTimer(std::function<void()> onDue) {
    Loop& loop = TheLoop();
    auto entry = std::make_shared<TimerEntry>();
    entry->onDue = std::move(onDue);
    std::lock_guard<std::mutex> lock(loop.mutex);
    const TimerId id = loop.nextTimer++;
    loop.timers[id] = std::move(entry);
    return id;
}

void StartTimer(TimerId id, uint32_t intervalMs) {
    Loop& loop = TheLoop();
    const uintptr_t clock = win32::clock::Identity();
    const int64_t now = Now();
    std::lock_guard<std::mutex> lock(loop.mutex);
    auto it = loop.timers.find(id);
    if (it == loop.timers.end()) return;
    TimerEntry& entry = *it->second;
    entry.running = true;
    entry.intervalMs = intervalMs;
    entry.clock = clock;
    entry.due = now + TicksOfMs(intervalMs);
}

void StopTimer(TimerId id) {
    Loop& loop = TheLoop();
    std::lock_guard<std::mutex> lock(loop.mutex);
    auto it = loop.timers.find(id);
    if (it != loop.timers.end()) it->second->running = false;
}

void RemoveTimer(TimerId id) {
    Loop& loop = TheLoop();
    std::shared_ptr<TimerEntry> entry;  // released outside the lock
    std::lock_guard<std::mutex> lock(loop.mutex);
    auto it = loop.timers.find(id);
    if (it == loop.timers.end()) return;
    it->second->removed = true;
    entry = std::move(it->second);
    loop.timers.erase(it);
}

}  // namespace vcl
