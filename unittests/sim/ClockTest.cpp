// The virtual clock: every wait moves time at once, and it is installed for a scope only.
#include <gtest/gtest.h>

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
