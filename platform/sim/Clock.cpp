#include "platform/sim/Clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sim/Util.h"

namespace sim {

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
constexpr int64_t kTicksPerMs = kCounterFrequency / 1000;

int64_t FileTimeOf(int year, int month, int day, int hour, int minute, int second, int ms) {
    const int64_t days = util::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const int64_t msSinceUnix = ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + ms;
    return kUnixEpochAsFileTime + msSinceUnix * kTicksPerMs;
}

}  // namespace

// ---- host clock ----

namespace {

int64_t HostCounter() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, kCounterFrequency>>>(now)
        .count();
}

int64_t HostUtc() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochAsFileTime +
           std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, kCounterFrequency>>>(now)
               .count();
}

}  // namespace

struct HostClock::Holds {
    std::mutex mutex;
    std::condition_variable released;
    int count = 0;        // holds on now
    int64_t since = 0;    // host counter when the first of them began
    int64_t total = 0;    // host ticks spent in holds that have ended
};

HostClock::HostClock(int64_t rate)
    : rate_(rate < 1 ? 1 : rate),
      counterStart_(HostCounter()),
      utcStart_(HostUtc()),
      holds_(std::make_unique<Holds>()) {}

HostClock::~HostClock() = default;

int64_t HostClock::Unheld() {
    const int64_t now = HostCounter();
    if (!everHeld_.load(std::memory_order_acquire)) return now;
    std::lock_guard<std::mutex> lock(holds_->mutex);
    return (holds_->count > 0 ? holds_->since : now) - holds_->total;
}

int64_t HostClock::Counter() {
    const int64_t now = Unheld();
    return rate_ == 1 ? now : counterStart_ + (now - counterStart_) * rate_;
}

int64_t HostClock::UtcFileTime() {
    // At the host's rate the wall clock follows the host's (it may be set while a program runs);
    // faster, it moves with the counter from the moment the clock was made.
    if (rate_ == 1) return HostUtc();
    return utcStart_ + (Unheld() - counterStart_) * rate_;
}

std::chrono::nanoseconds HostClock::HostTimeOf(int64_t ticks) const {
    if (ticks <= 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(ticks * (1'000'000'000 / kCounterFrequency) / rate_);
}

void HostClock::Wait(int64_t ticks) {
    const int64_t target = Counter() + ticks;
    if (!everHeld_.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(HostTimeOf(ticks));
        if (!everHeld_.load(std::memory_order_acquire)) return;
        // A hold that began meanwhile stopped the clock short of the target: wait the rest.
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(holds_->mutex);
            holds_->released.wait(lock, [this] { return holds_->count == 0; });
        }
        const int64_t left = target - Counter();
        if (left <= 0) return;
        std::this_thread::sleep_for(HostTimeOf(left));
    }
}

void HostClock::Sleep(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    Wait(static_cast<int64_t>(ms) * kTicksPerMs);
}

void HostClock::Advance(int64_t ticks) {
    if (ticks <= 0) return;
    Wait(ticks);
}

void HostClock::Hold() {
    std::lock_guard<std::mutex> lock(holds_->mutex);
    if (holds_->count++ == 0) holds_->since = HostCounter();
    everHeld_.store(true, std::memory_order_release);
}

void HostClock::Release() {
    {
        std::lock_guard<std::mutex> lock(holds_->mutex);
        if (holds_->count == 0) return;
        if (--holds_->count == 0) holds_->total += HostCounter() - holds_->since;
    }
    holds_->released.notify_all();
}

void HostClock::Idle() { std::this_thread::yield(); }

// ---- virtual clock ----

// The counter and the wall clock move together: both are an origin plus the elapsed ticks.
namespace {

// A counter that starts well above zero, as a machine's uptime would.
constexpr int64_t kCounterOrigin = kCounterFrequency * 3600;

}  // namespace

struct VirtualClock::State {
    std::mutex mutex;
    std::condition_variable released;
    int holds = 0;
    int64_t elapsed = 0;     // ticks since the clock was made
    int64_t utcOrigin = FileTimeOf(2026, 3, 14, 9, 26, 53, 589);
    std::multimap<int64_t, std::function<void()>> alarms;  // by counter value
};

VirtualClock::VirtualClock() : state_(std::make_shared<State>()) {}

int64_t VirtualClock::Counter() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return kCounterOrigin + state_->elapsed;
}

int64_t VirtualClock::UtcFileTime() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->utcOrigin + state_->elapsed;
}

void VirtualClock::Sleep(uint32_t ms) {
    Advance(static_cast<int64_t>(ms) * kTicksPerMs);
    // Give other threads the turn a real sleep would give them.
    std::this_thread::yield();
}

void VirtualClock::Advance(int64_t ticks) {
    if (ticks <= 0) return;
    std::vector<std::function<void()>> due;
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->released.wait(lock, [this] { return state_->holds == 0; });
        state_->elapsed += ticks;
        const int64_t now = kCounterOrigin + state_->elapsed;
        auto& alarms = state_->alarms;
        while (!alarms.empty() && alarms.begin()->first <= now) {
            due.push_back(std::move(alarms.begin()->second));
            alarms.erase(alarms.begin());
        }
    }
    for (auto& action : due) action();
}

void VirtualClock::Hold() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->holds;
}

void VirtualClock::Release() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->holds == 0) return;
        --state_->holds;
    }
    state_->released.notify_all();
}

void VirtualClock::AlarmAt(int64_t counter, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->alarms.emplace(counter, std::move(action));
}

void VirtualClock::AlarmAfter(uint64_t ms, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const int64_t at = kCounterOrigin + state_->elapsed + static_cast<int64_t>(ms) * kTicksPerMs;
    state_->alarms.emplace(at, std::move(action));
}

void VirtualClock::Idle() {
    Advance(kTicksPerMs);
    // Other threads get the turn every few idle rounds, not at each: on a machine whose every
    // core is busy, a yield hands the rest of the time slice to whatever else runs, and a wait of
    // thirty virtual seconds (thirty thousand rounds) then took minutes. On a quiet machine a
    // yield returns at once, so the rounds run as fast either way.
    constexpr unsigned kRoundsPerYield = 16;
    thread_local unsigned rounds = 0;
    if (++rounds % kRoundsPerYield == 0) std::this_thread::yield();
}

void VirtualClock::SetUtc(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->utcOrigin = FileTimeOf(year, month, day, hour, minute, second, millisecond) - state_->elapsed;
}

// ---- the installed clock ----

namespace {

std::mutex& ClockMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Clock>& InstalledClock() {
    static std::shared_ptr<Clock> clock = std::make_shared<HostClock>();
    return clock;
}

// The raw pointer read on every call; the shared pointer above keeps it alive.
std::atomic<Clock*>& CurrentClock() {
    static std::atomic<Clock*> current{InstalledClock().get()};
    return current;
}

}  // namespace

Clock& TheClock() { return *CurrentClock().load(std::memory_order_acquire); }

std::shared_ptr<Clock> InstallClock(std::shared_ptr<Clock> clock) {
    std::lock_guard<std::mutex> lock(ClockMutex());
    if (!clock) clock = std::make_shared<HostClock>();
    std::shared_ptr<Clock> previous = InstalledClock();
    InstalledClock() = std::move(clock);
    CurrentClock().store(InstalledClock().get(), std::memory_order_release);
    return previous;
}

std::shared_ptr<Clock> ClockFromSetting(const char* setting, std::string& error) {
    if (setting == nullptr || *setting == '\0') return std::make_shared<HostClock>();
    const std::string text = setting;
    const std::string fast = "fast:";
    if (text.compare(0, fast.size(), fast) == 0) {
        const std::string digits = text.substr(fast.size());
        int64_t rate = 0;
        bool number = !digits.empty() && digits.size() <= 4;
        for (char c : digits) {
            if (c < '0' || c > '9') number = false;
            if (number) rate = rate * 10 + (c - '0');
        }
        if (number && rate >= 1 && rate <= kMaxClockRate) return std::make_shared<HostClock>(rate);
        error = "the rate of \"fast:N\" is a whole number from 1 to " + std::to_string(kMaxClockRate);
        return nullptr;
    }
    error = "unknown clock (expected \"fast:N\")";
    return nullptr;
}

void InstallStartupClock() {
    const char* setting = std::getenv("QUILLBOX_CLOCK");
    std::string error;
    std::shared_ptr<Clock> clock = ClockFromSetting(setting, error);
    if (!clock) {
        std::fprintf(stderr, "QUILLBOX_CLOCK=%s: %s\n", setting, error.c_str());
        std::exit(2);
    }
    InstallClock(std::move(clock));
}

ScopedVirtualClock::ScopedVirtualClock()
    : clock_(std::make_shared<VirtualClock>()), previous_(InstallClock(clock_)) {}

ScopedVirtualClock::~ScopedVirtualClock() { InstallClock(previous_); }

}  // namespace sim
