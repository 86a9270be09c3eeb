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
// until a call is queued, a timer is due, a display event arrives or a short time has passed;
// on a virtual clock it lets the clock move (win32::clock::Idle).
void IdleWait();
// Main thread: returns once `done` is true, running queued calls meanwhile (a worker that
// synchronizes while the main thread waits for it cannot deadlock). Timers do not fire.
void WaitServingQueue(const std::function<bool()>& done);
// Any thread: ends an IdleWait or WaitServingQueue early (a state it watches has changed).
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
