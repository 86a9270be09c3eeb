// The stopwatch on the performance counter, on the virtual clock, and its waits on a host clock.
#include "support/DeviceFixture.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "device/HiTimer.h"
#include "platform/vcl/MessageLoop.h"
#include "support/RealTime.h"

namespace device_test {
namespace {

class HiTimerTest : public ::testing::Test {
protected:
    void Pass(double seconds) { clock_->Advance(static_cast<int64_t>(seconds * sim::kCounterFrequency)); }
    sim::ScopedVirtualClock clock_;
};

TEST_F(HiTimerTest, IntervalsAddUpUntilReset) {
    HiTimer timer;
    EXPECT_EQ(timer.Elapsed(), 0.0);
    EXPECT_EQ(timer.Total(), 0.0);

    timer.Start();
    Pass(1.5);
    EXPECT_DOUBLE_EQ(timer.Elapsed(), 1.5);
    timer.Stop();
    Pass(5.0);   // stopped: not counted
    timer.Start();
    Pass(0.25);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.Total(), 1.75);
    EXPECT_EQ(timer.Elapsed(), 0.0);

    timer.Reset();
    EXPECT_EQ(timer.Total(), 0.0);

    timer.Start();
    Pass(2.0);
    timer.Stop();
    timer.Start(true);   // clears the accumulated time first
    Pass(1.0);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.Total(), 1.0);
}

TEST_F(HiTimerTest, TotalWhileRunningCountsUpToTheLastReading) {
    HiTimer timer;
    timer.Start();
    Pass(1.0);
    timer.Stop();
    timer.Start();
    // No reading since the start: only the finished interval, never a negative span.
    Pass(3.0);
    EXPECT_DOUBLE_EQ(timer.Total(), 1.0);
    EXPECT_DOUBLE_EQ(timer.Elapsed(), 3.0);
    Pass(4.0);   // not read yet
    EXPECT_DOUBLE_EQ(timer.Total(), 4.0);
}

TEST_F(HiTimerTest, StopOnAStoppedStopwatchChangesNothing) {
    HiTimer timer;
    timer.Start();
    Pass(2.0);
    timer.Stop();
    Pass(10.0);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.Total(), 2.0);
}

TEST_F(HiTimerTest, TenSecondWaitCostsNoRealTime) {
    HiTimer timer;
    timer.WaitSeconds(10.0);

    // Only the idle message pump moves this virtual clock: the wait ended because the pump
    // moved it ten seconds on, not by waiting on the host.
    EXPECT_FALSE(timer.Running());
    EXPECT_GE(timer.Total(), 10.0);
    EXPECT_LT(timer.Total(), 10.01);

    timer.WaitMilliseconds(200.0);
    EXPECT_GE(timer.Total(), 0.2);
    EXPECT_LT(timer.Total(), 0.21);
}

TEST_F(HiTimerTest, AbortFromAMessageHandlerEndsTheWait) {
    HiTimer timer;
    vcl::PostToMainThread([&timer] { timer.Abort(); });
    timer.WaitSeconds(3.0);
    EXPECT_LT(timer.Total(), 0.01);
    EXPECT_FALSE(timer.Running());
}

TEST_F(HiTimerTest, AbortBeforeTheWaitDoesNotShortenIt) {
    HiTimer timer;
    timer.Abort();
    timer.WaitSeconds(3.0);
    EXPECT_GE(timer.Total(), 3.0);
}

// The window stays alive during a wait: a call posted while the main thread waits runs in the
// wait's next round, and the wait still lasts its whole time.
TEST_F(HiTimerTest, ACallPostedDuringAWaitRunsBeforeItEnds) {
    HiTimer timer;
    const int64_t start = clock_->Counter();
    int64_t ranAt = 0;
    clock_->AlarmAfter(5000, [&] { vcl::PostToMainThread([&] { ranAt = clock_->Counter(); }); });
    timer.WaitSeconds(10.0);
    EXPECT_GE(ranAt, start + 5 * sim::kCounterFrequency);
    EXPECT_LE(ranAt, start + 5 * sim::kCounterFrequency + sim::kCounterFrequency / 1000)
        << "served at the first round after it came";
    EXPECT_GE(timer.Total(), 10.0);
}

// On a host clock the waits sleep between messages. The clock runs a hundred times faster than
// the host's, as a program started by a test does, so a wait's time costs little host time;
// the long waits below only end early through what the test does, their length being a bound
// that only a wait that misses it reaches.
class HiTimerOnAHostClock : public ::testing::Test {
protected:
    static constexpr int64_t kRate = 100;
    HiTimerOnAHostClock() : previous_(sim::InstallClock(std::make_shared<sim::HostClock>(kRate))) {}
    ~HiTimerOnAHostClock() override { sim::InstallClock(previous_); }
    // Clock seconds that take the real-time bound of `seconds` on the host.
    static double Bound(double seconds) {
        return kRate * std::chrono::duration<double>(test_support::RealTimeBound(seconds)).count();
    }
    std::shared_ptr<sim::Clock> previous_;
};

TEST_F(HiTimerOnAHostClock, WaitsLastTheirTimeOnTheMainThreadAndOnAWorker) {
    struct Case {
        bool worker;
        bool milliseconds;
        double seconds;
    };
    for (const Case c : {Case{false, false, 3.0}, Case{false, true, 0.2}, Case{true, false, 3.0},
                         Case{true, true, 0.2}}) {
        HiTimer timer;
        const int64_t before = sim::TheClock().Counter();
        auto wait = [&] {
            if (c.milliseconds)
                timer.WaitMilliseconds(c.seconds * 1000.0);
            else
                timer.WaitSeconds(c.seconds);
        };
        if (c.worker)
            std::thread(wait).join();
        else
            wait();
        const double moved = static_cast<double>(sim::TheClock().Counter() - before) / sim::kCounterFrequency;
        EXPECT_GE(timer.Total(), c.seconds) << "worker " << c.worker << ", " << c.seconds << " s";
        EXPECT_GE(moved, c.seconds) << "worker " << c.worker << ", " << c.seconds << " s";
        EXPECT_FALSE(timer.Running());
    }
}

TEST_F(HiTimerOnAHostClock, ACallPostedDuringAWaitOnTheMainThreadRunsBeforeItEnds) {
    HiTimer timer;
    bool ran = false;
    std::thread poster;
    // The first call runs inside the wait and has another thread post the second, which finds
    // the wait serving or asleep; the second ends the wait.
    vcl::PostToMainThread([&] {
        poster = std::thread([&] {
            vcl::PostToMainThread([&] {
                ran = true;
                timer.Abort();
            });
        });
    });
    const double length = Bound(60);
    timer.WaitSeconds(length);
    poster.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(timer.Total(), length);
}

TEST_F(HiTimerOnAHostClock, AbortEndsAWaitOnAWorker) {
    HiTimer timer;
    const double length = Bound(60);
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        timer.WaitSeconds(length);
        ended = true;
    });
    // A wait forgets an abort from before its start: abort until the wait has ended.
    EXPECT_TRUE(test_support::WaitFor([&] {
        timer.Abort();
        return ended.load();
    }, 60));
    waiter.join();
    EXPECT_LT(timer.Total(), length);
}

}  // namespace
}  // namespace device_test
