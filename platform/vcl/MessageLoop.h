// The one message loop of the class-library layer: the main-thread queue (posted calls and
// synchronized calls of worker threads), the timers, and the hook through which a display
// backend adds its own events. `Application` (Forms.h), `TThread` (Classes.h) and `TTimer`
// (ExtCtrls.h) are built on it; nothing else keeps a queue.
//
// Timers run on the Win32 layer's clock (its performance counter): on a virtual clock a test advances the
// clock and pumps, and a due timer fires without any real wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace vcl {

// What a display backend adds to the loop. Installed once a display is opened; without one
// the loop is headless. Every call but Wake comes from the main thread.
class DisplayHook {
public:
    virtual ~DisplayHook() = default;
    // Handles the display events that are pending, without blocking; true when any was handled.
    virtual bool PumpEvents() = 0;
    // Blocks until a display event arrives, Wake() is called, or `seconds` have passed.
    virtual void WaitEvents(double seconds) = 0;
    // Any thread: work was posted for the main thread; ends a WaitEvents early.
    virtual void Wake() = 0;
};

// Installs (or with nullptr removes) the display backend's hook; returns the previous one.
DisplayHook* SetDisplayHook(DisplayHook* hook);
DisplayHook* GetDisplayHook();

// The main thread is the thread that created the application object (the process's main
// thread); SetMainThread makes the calling thread the main thread.
void SetMainThread();
bool IsMainThread();
std::thread::id MainThreadId();

// Queues a call to run on the main thread in its next message processing; returns at once.
void PostToMainThread(std::function<void()> call);
// Runs `call` on the main thread and returns when it has run; an exception it throws is
// carried back and rethrown here. Called on the main thread it runs the call at once.
void SendToMainThread(const std::function<void()>& call);

// Main thread: one round of the loop: the simulated machine's due device changes (posted to the
// windows as WM_DEVICECHANGE), the calls queued so far, the due timers and the display events.
// Returns true when anything ran. Safe to call from inside a handler it runs.
bool ProcessPending();
// Any thread: what Application->ProcessMessages does, for code that has no application object
// (the drive library's waits): on the main thread one round of ProcessPending, letting the
// layer's clock move when nothing ran; on another thread only the clock moves.
void ProcessMessages();
// Main thread: runs only the queued calls (posted and synchronized), no timers or display
// events. Returns true when anything ran.
bool ProcessPosted();
// Main thread, after a round that found nothing: waits for work. On the host clock it blocks
// until a call is queued, a timer is due, a display event arrives, a wake (WakeWaits) or a
// short time has passed; on a virtual clock it lets the clock move (win32::clock::Idle).
void IdleWait();
// The same, ending no later than when the performance counter reaches `deadline` (a value of
// QueryPerformanceCounter), or at once when `ended` is true. `ended` is read under the loop's
// lock (it may only read a flag), so a state set before a WakeWaits that announces it is never
// missed.
void IdleWait(int64_t deadline, const std::function<bool()>& ended);
// Any thread: one step of a timed wait that keeps the thread's messages served, so that a wait
// on the main thread does not freeze the window and none spins a core. On the main thread a
// round of ProcessPending and, when nothing ran, IdleWait(deadline, ended). Another thread has
// no messages of its own: it sleeps until a wake, the deadline or `ended`. On a virtual clock a
// step in which nothing ran moves the clock by its idle step instead (as ProcessMessages does),
// so the wait costs no host time. The caller loops until its time has passed.
void ProcessMessagesUntil(int64_t deadline, const std::function<bool()>& ended);
// Any thread: sleeps until `done` is true, a wake (WakeWaits), or `hostSeconds` of the
// host's time have passed, whichever comes first; `done` is read under the loop's lock.
void SleepUntilWoken(const std::function<bool()>& done, double hostSeconds);
// Main thread: waits until a call is queued, a wake (WakeWaits) or `hostSeconds` of the host's
// time have passed, and leaves the clock alone, also a virtual one: the pause of a loop that
// looks at a state between rounds of ProcessPending and has found nothing to run.
void WaitForWork(double hostSeconds);
// Main thread: returns once `done` is true, running queued calls meanwhile (a worker that
// synchronizes while the main thread waits for it cannot deadlock). Timers do not fire.
void WaitServingQueue(const std::function<bool()>& done);
// Any thread: ends the waits of the loop early, on every thread: an IdleWait, a WaitServingQueue,
// a ProcessMessagesUntil or a SleepUntilWoken (a state one of them watches has changed).
void WakeWaits();
// Any thread: the same, said by code that hands the main thread work or news.
void WakeMainThread();
// Any thread: the calls queued for the main thread (posted and synchronized) that have not run
// yet. A test reads it to know that a worker has handed over its end, without serving it.
size_t QueuedCalls();

// Handles an exception that escaped a posted call or a timer; called inside the catch block.
// The application object installs its HandleException; the default writes to stderr.
void SetExceptionHandler(std::function<void()> handler);

// Timers: fired on the main thread by ProcessPending when due on the layer's clock. A timer
// that is due fires once per round however late it is (missed ticks are not made up), and
// never inside its own handler.
using TimerId = uint64_t;
TimerId AddTimer(std::function<void()> onDue);   // registered stopped
void StartTimer(TimerId id, uint32_t intervalMs);  // (re)starts the countdown from now
void StopTimer(TimerId id);
void RemoveTimer(TimerId id);

}  // namespace vcl
