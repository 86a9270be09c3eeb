// The virtual clock: every wait moves time at once, and it is installed for a scope only. The
// host clock, at the host's rate or N times faster (a program started by a test).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/Clock.h"

using namespace sim;

TEST(VirtualClock, WaitsMoveTimeAtOnceAndTogether) {
    ScopedVirtualClock clock;
    EXPECT_TRUE(TheClock().IsVirtual());
    const int64_t counter = TheClock().Counter();
    const int64_t utc = TheClock().UtcFileTime();
    TheClock().Sleep(120'000);  // a 120 s erase timeout costs nothing
    TheClock().Idle();
    TheClock().Advance(5);
    EXPECT_EQ(TheClock().Counter() - counter, 120'001 * 10'000 + 5);
    EXPECT_EQ(TheClock().UtcFileTime() - utc, 120'001 * 10'000 + 5);
}

TEST(VirtualClock, StartsAtItsFixedDateAndCanBeSet) {
    VirtualClock clock;
    // 2026-03-14 09:26:53.589 UTC as 100 ns intervals since 1601-01-01.
    const int64_t unixMs = 1773480413589LL;
    EXPECT_EQ(clock.UtcFileTime(), 116444736000000000LL + unixMs * 10'000);
    clock.Sleep(1000);
    clock.SetUtc(2000, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(clock.UtcFileTime(), 116444736000000000LL + 946684800000LL * 10'000);
    clock.Sleep(1);
    EXPECT_EQ(clock.UtcFileTime(), 116444736000000000LL + 946684800001LL * 10'000);
}

TEST(VirtualClock, ThreadsAdvanceOneClock) {
    ScopedVirtualClock clock;
    const int64_t start = clock->Counter();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) TheClock().Sleep(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(clock->Counter() - start, 4000 * 10'000);
}

// Alarms run once, in the order of their times, on the thread whose move passes them; an action
// may read the clock and set another alarm.
TEST(VirtualClock, AlarmsRunWhenAMovePassesTheirTime) {
    ScopedVirtualClock clock;
    const int64_t start = clock->Counter();
    std::vector<std::string> ran;
    clock->AlarmAfter(300, [&] { ran.push_back("300"); });
    clock->AlarmAt(start + 100 * 10'000, [&] {
        ran.push_back("100 at " + std::to_string((clock->Counter() - start) / 10'000));
        clock->AlarmAfter(50, [&] { ran.push_back("then 50 more"); });
    });
    TheClock().Sleep(99);
    EXPECT_TRUE(ran.empty());
    TheClock().Sleep(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"100 at 100"}));
    TheClock().Sleep(1000);   // one move passes both: in the order of their times
    EXPECT_EQ(ran, (std::vector<std::string>{"100 at 100", "then 50 more", "300"}));

    clock->AlarmAt(start, [&] { ran.push_back("past"); });   // already passed: the next move
    TheClock().Advance(1);
    EXPECT_EQ(ran.back(), "past");
    TheClock().Sleep(10'000);
    EXPECT_EQ(ran.size(), 4u);

    std::thread::id where;
    clock->AlarmAfter(5, [&] { where = std::this_thread::get_id(); });
    std::thread worker([] { TheClock().Sleep(10); });
    const std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(where, workerId);
}

TEST(VirtualClock, ScopeRestoresThePreviousClock) {
    Clock* host = &TheClock();
    EXPECT_FALSE(host->IsVirtual());
    {
        ScopedVirtualClock outer;
        {
            ScopedVirtualClock inner;
            EXPECT_EQ(&TheClock(), &*inner);
        }
        EXPECT_EQ(&TheClock(), &*outer);
    }
    EXPECT_EQ(&TheClock(), host);
}

TEST(HostClock, CountsRealTime) {
    HostClock clock;
    const int64_t a = clock.Counter();
    clock.Sleep(2);
    EXPECT_GE(clock.Counter() - a, 2 * 10'000);
    EXPECT_GT(clock.UtcFileTime(), 116444736000000000LL);
}

namespace {

int64_t HostTicks(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, kCounterFrequency>>>(d).count();
}

}  // namespace

// Between two readings the counter and UTC move exactly N times the host time that passed, and
// the clock's waits take 1/N of their time on the host.
TEST(HostClock, AFastClockMovesNTimesFasterAndItsWaitsTakeOneNth) {
    constexpr int64_t kRate = 100;
    const int64_t hostUtc = HostClock().UtcFileTime();
    HostClock fast(kRate);
    EXPECT_FALSE(fast.IsVirtual());
    EXPECT_NEAR(static_cast<double>(fast.UtcFileTime() - hostUtc), 0.0, 1e7);  // starts at the host's date

    const auto outerStart = std::chrono::steady_clock::now();
    const int64_t counter = fast.Counter();
    const int64_t utc = fast.UtcFileTime();
    const auto innerStart = std::chrono::steady_clock::now();
    fast.Sleep(1000);                          // 10 ms on the host
    fast.Advance(5 * kCounterFrequency);       // a drive's 5 s delay: 50 ms on the host
    const auto innerEnd = std::chrono::steady_clock::now();
    const int64_t utcMoved = fast.UtcFileTime() - utc;
    const int64_t counterMoved = fast.Counter() - counter;
    const auto outerEnd = std::chrono::steady_clock::now();

    // Each reading is truncated to a whole host tick, so two readings can differ by one tick more
    // than the truncated host time between them.
    const int64_t outerTicks = HostTicks(outerEnd - outerStart) + 1;
    EXPECT_GE(counterMoved, 6 * kCounterFrequency);
    EXPECT_GE(counterMoved, HostTicks(innerEnd - innerStart) * kRate);
    EXPECT_LE(counterMoved, outerTicks * kRate);
    EXPECT_GE(utcMoved, HostTicks(innerEnd - innerStart) * kRate);
    EXPECT_LE(utcMoved, outerTicks * kRate);
    EXPECT_GE(innerEnd - innerStart, std::chrono::milliseconds(60));
    EXPECT_LT(innerEnd - innerStart, std::chrono::seconds(3));   // the host's rate would take 6 s
}

TEST(HostClock, HostTimeOfASpanOfTicks) {
    struct Case {
        std::shared_ptr<Clock> clock;
        int64_t ticks;
        std::chrono::nanoseconds host;
    };
    const Case cases[] = {
        {std::make_shared<HostClock>(), 10'000, std::chrono::milliseconds(1)},
        {std::make_shared<HostClock>(20), 10'000, std::chrono::microseconds(50)},
        {std::make_shared<HostClock>(1000), 60 * kCounterFrequency, std::chrono::milliseconds(60)},
        {std::make_shared<HostClock>(20), -5, std::chrono::nanoseconds(0)},
        {std::make_shared<VirtualClock>(), kCounterFrequency, std::chrono::nanoseconds(0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.clock->HostTimeOf(c.ticks), c.host) << c.ticks;
}

// Installed for the process, the fast clock is one clock for every thread: each thread's
// readings go forward, and a reading after a thread's end is not behind any of the thread's.
TEST(HostClock, ThreadsAgreeOnAFastClock) {
    const auto previous = InstallClock(std::make_shared<HostClock>(50));
    const int64_t start = TheClock().Counter();
    std::vector<int64_t> last(4);
    std::vector<char> forward(4, 1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < last.size(); ++t)
        threads.emplace_back([&, t] {
            int64_t before = TheClock().Counter();
            for (int i = 0; i < 5; ++i) {
                TheClock().Sleep(100);
                const int64_t now = TheClock().Counter();
                if (now < before + 100 * 10'000) forward[t] = 0;
                before = now;
            }
            last[t] = before;
        });
    for (auto& t : threads) t.join();
    const int64_t after = TheClock().Counter();
    InstallClock(previous);
    for (size_t t = 0; t < last.size(); ++t) {
        EXPECT_TRUE(forward[t]) << t;
        EXPECT_GE(last[t] - start, 500 * 10'000) << t;
    }
    EXPECT_GE(after, *std::max_element(last.begin(), last.end()));
}

TEST(HostClock, TheSettingNamesTheProgramsClock) {
    struct Case {
        const char* setting;
        int64_t rate;  // 0: refused
    };
    const Case cases[] = {{nullptr, 1},      {"", 1},           {"fast:1", 1},     {"fast:20", 20},
                          {"fast:1000", 1000}, {"fast:0", 0},     {"fast:1001", 0},  {"fast:", 0},
                          {"fast:-3", 0},    {"fast:2x", 0},    {"fast:99999", 0}, {"slow:2", 0},
                          {"virtual", 0},    {"FAST:20", 0}};
    for (const Case& c : cases) {
        std::string error;
        const std::shared_ptr<Clock> clock = ClockFromSetting(c.setting, error);
        const std::string name = c.setting == nullptr ? "(unset)" : c.setting;
        if (c.rate == 0) {
            EXPECT_EQ(clock, nullptr) << name;
            EXPECT_FALSE(error.empty()) << name;
            continue;
        }
        auto* host = dynamic_cast<HostClock*>(clock.get());
        ASSERT_NE(host, nullptr) << name;
        EXPECT_EQ(host->Rate(), c.rate) << name;
    }
}
