#include "device/HiTimer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/vcl/Core.h"
#include "platform/win32/win32.h"

// Without a performance counter the millisecond tick count stands in for it, so that the
// stopwatch still measures and every wait still ends.
constexpr int64_t kTickCountFrequency = 1000;

HiTimer::HiTimer() {
    LARGE_INTEGER f;
    f.QuadPart = 0;
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) {
        noCounter = 1;
        frequency = kTickCountFrequency;
    } else {
        frequency = f.QuadPart;
    }
    // Calibration: the cost of one start-and-stop pair, taken with an overhead of 0.
    Start();
    Stop();
    overhead = accumulated;
    if (overhead < 0) overhead = 0;
    start = 0;
    lastReading = 0;
    accumulated = 0;
    abort = 0;
}

HiTimer::~HiTimer() {
    if (start != 0) Stop();
}

int64_t HiTimer::Now() const {
    if (noCounter) {
        // A value of 0 marks a stopped stopwatch; the tick count is never 0 once counted from 1.
        return static_cast<int64_t>(GetTickCount()) + 1;
    }
    LARGE_INTEGER c;
    c.QuadPart = 0;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

void HiTimer::Start() { start = Now(); }

void HiTimer::Start(bool reset) {
    if (reset) Reset();
    Start();
}

void HiTimer::Stop() {
    // Stopping a stopped stopwatch would add the whole counter value to the total.
    if (start == 0) return;
    lastReading = Now();
    accumulated += lastReading - start - overhead;
    start = 0;
}

void HiTimer::Reset() {
    if (start != 0) Stop();
    accumulated = 0;
}

double HiTimer::Elapsed() {
    if (start == 0) return 0.0;
    lastReading = Now();
    const int64_t ticks = lastReading - start - overhead;
    return ticks > 0 ? static_cast<double>(ticks) / static_cast<double>(frequency) : 0.0;
}

double HiTimer::Total() const {
    int64_t ticks = accumulated;
    // The running interval up to the last reading; a reading older than the start (no
    // Elapsed since Start) adds nothing rather than a negative span.
    if (start != 0 && lastReading >= start) ticks += lastReading - start - overhead;
    return static_cast<double>(ticks) / static_cast<double>(frequency);
}

void HiTimer::Wait(double length, double unitsPerSecond) {
    abort = 0;
    Start(true);
    const std::function<bool()> aborted = [this] { return abort == 1; };
    LARGE_INTEGER frequency;
    frequency.QuadPart = 0;
    QueryPerformanceFrequency(&frequency);
    for (;;) {
        const double waited = Elapsed() * unitsPerSecond;
        if (!(waited < length) || abort == 1) break;
        // The end of this step on the layer's performance counter: the time still to wait, at most
        // a second of it (the loop measures again after every step, so no step needs more).
        const double left = std::min((length - waited) / unitsPerSecond, 1.0);
        LARGE_INTEGER now;
        now.QuadPart = 0;
        QueryPerformanceCounter(&now);
        const int64_t deadline =
            now.QuadPart + static_cast<int64_t>(std::ceil(std::max(left, 0.0) * static_cast<double>(frequency.QuadPart)));
        try {
            vcl::ProcessMessagesUntil(deadline, aborted);
        } catch (...) {
            // A handler's exception must not end the wait early.
        }
    }
    Stop();
}

void HiTimer::WaitSeconds(double seconds) { Wait(seconds, 1.0); }

void HiTimer::WaitMilliseconds(double milliseconds) { Wait(milliseconds, 1000.0); }

void HiTimer::Abort() {
    abort = 1;
    // A wait that sleeps wakes to see it.
    vcl::WakeWaits();
}
