// The one clock of the platform layer. The programs run on the host's clock; tests install a
// virtual clock in which every wait advances time at once, so that a 10 s retry wait or a
// 120 s erase timeout costs no real time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sim {

// The performance counter counts 100 ns ticks, like FILETIME.
constexpr int64_t kCounterFrequency = 10'000'000;

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic counter in ticks of kCounterFrequency.
    virtual int64_t Counter() = 0;
    // Coordinated universal time as 100 ns intervals since 1601-01-01 (FILETIME).
    virtual int64_t UtcFileTime() = 0;
    // Lets `ms` milliseconds pass: the host clock sleeps, the virtual clock moves at once.
    virtual void Sleep(uint32_t ms) = 0;
    // Lets `ticks` pass (a simulated drive's command delay); same rule as Sleep.
    virtual void Advance(int64_t ticks) = 0;
    // Called by a message loop that found nothing to do: the host clock yields the thread,
    // the virtual clock moves on by one millisecond so that waiting loops make progress.
    virtual void Idle() = 0;
    virtual bool IsVirtual() const = 0;
    // The host time that `ticks` of this clock take: what a timed wait on the host blocks for.
    // Zero on the virtual clock, whose waits move it at once.
    virtual std::chrono::nanoseconds HostTimeOf(int64_t ticks) const = 0;

    // A hold (a held command of a simulated drive): from Hold() to its Release() the clock
    // stands still. Holds nest. The counter does not move, and a wait on the clock (Sleep,
    // Advance) counts only the time outside holds: a thread that waits meanwhile goes on after
    // the release, as if no time had passed. To the program the held command took no time.
    virtual void Hold() = 0;
    virtual void Release() = 0;
};

// The host's time, or with a rate N > 1 a clock that runs N times faster than it (programs
// started by tests): counter and UTC move N ticks per host tick from the moment the clock was
// made, and every wait takes 1/N of its time on the host. The host time spent in holds does not
// count (at the host's rate the wall clock still follows the host's). Thread safe.
class HostClock final : public Clock {
public:
    explicit HostClock(int64_t rate = 1);
    ~HostClock() override;
    int64_t Counter() override;
    int64_t UtcFileTime() override;
    void Sleep(uint32_t ms) override;
    void Advance(int64_t ticks) override;
    void Idle() override;
    bool IsVirtual() const override { return false; }
    std::chrono::nanoseconds HostTimeOf(int64_t ticks) const override;
    void Hold() override;
    void Release() override;
    int64_t Rate() const { return rate_; }

private:
    struct Holds;
    // The host counter less the host time spent in holds.
    int64_t Unheld();
    // Waits until the counter has moved `ticks` on from now, holds not counted.
    void Wait(int64_t ticks);

    int64_t rate_;
    int64_t counterStart_;  // host counter when the clock was made
    int64_t utcStart_;      // host UTC then
    std::atomic<bool> everHeld_{false};  // until the first hold, no lock is taken
    std::unique_ptr<Holds> holds_;
};

// Starts at 2026-03-14 09:26:53.589 UTC unless told otherwise; thread safe.
class VirtualClock final : public Clock {
public:
    VirtualClock();
    int64_t Counter() override;
    int64_t UtcFileTime() override;
    void Sleep(uint32_t ms) override;
    void Advance(int64_t ticks) override;
    void Idle() override;
    bool IsVirtual() const override { return true; }
    std::chrono::nanoseconds HostTimeOf(int64_t) const override { return std::chrono::nanoseconds(0); }
    // While a hold is on, a move of the clock (a wait, a drive's delay, an idle loop) waits for
    // its release.
    void Hold() override;
    void Release() override;

    void SetUtc(int year, int month, int day, int hour, int minute, int second, int millisecond);

    // An alarm: `action` runs once the counter reaches `counter` (a value of Counter()), on the
    // thread whose wait or drive delay moves the clock to or past it, right after that move and
    // outside the clock's lock, so the action may read the clock, wait, cancel an operation or set
    // another alarm. A running operation meets it between its waits. Alarms that one move makes
    // due run in the order of their times; an alarm set for a time already passed runs at the
    // next move.
    void AlarmAt(int64_t counter, std::function<void()> action);
    // The same, `ms` milliseconds from now.
    void AlarmAfter(uint64_t ms, std::function<void()> action);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The installed clock; the host clock until something else is installed.
Clock& TheClock();
std::shared_ptr<Clock> InstallClock(std::shared_ptr<Clock> clock);  // returns the previous one

constexpr int64_t kMaxClockRate = 1000;

// The clock a program's process runs on, from the value of QUILLBOX_CLOCK: unset or empty, the
// host clock; "fast:N" (N from 1 to kMaxClockRate), a host clock N times faster. Anything else gives
// null and `error` says why.
std::shared_ptr<Clock> ClockFromSetting(const char* setting, std::string& error);
// Installs the clock QUILLBOX_CLOCK names; a value that names none ends the process with one line
// on standard error and status 2, as a description that cannot be used does.
void InstallStartupClock();

// Installs a fresh virtual clock for the lifetime of the object (tests).
class ScopedVirtualClock {
public:
    ScopedVirtualClock();
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
    VirtualClock& operator*() { return *clock_; }
    VirtualClock* operator->() { return clock_.get(); }

private:
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<Clock> previous_;
};

}  // namespace sim
