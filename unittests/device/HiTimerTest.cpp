// The stopwatch on the performance counter, on the virtual clock, and its waits on a host clock.
#include "support/DeviceFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

// On the host's own clock (a clock second is a host second), short waits end on time: the
// median of many waits of a millisecond, on the main thread and on a worker, stays far below
// the main thread's idle step (a twentieth of a second) and a worker's whole step of a second,
// which a wait that overstays would take. The median, not the sum: on a machine whose every core
// is busy, some wakes come late, but not most of them.
class HiTimerOnTheHostsClock : public ::testing::Test {
protected:
    HiTimerOnTheHostsClock() : previous_(sim::InstallClock(std::make_shared<sim::HostClock>(1))) {}
    ~HiTimerOnTheHostsClock() override { sim::InstallClock(previous_); }
    std::shared_ptr<sim::Clock> previous_;
};

TEST_F(HiTimerOnTheHostsClock, ShortWaitsEndOnTimeOnTheMainThreadAndOnAWorker) {
    constexpr size_t kWaits = 101;
    const auto bound = test_support::RealTimeBound(10);
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "on a worker" : "on the main thread");
        std::vector<double> taken;
        const auto start = std::chrono::steady_clock::now();
        auto run = [&] {
            HiTimer timer;
            // Ends at the bound too, so that waits that overstay a second fail in seconds.
            while (taken.size() < kWaits && std::chrono::steady_clock::now() - start < bound) {
                const auto before = std::chrono::steady_clock::now();
                if (taken.size() % 2 == 0)
                    timer.WaitMilliseconds(1.0);
                else
                    timer.WaitSeconds(0.001);
                taken.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
            }
        };
        if (worker)
            std::thread(run).join();
        else
            run();
        ASSERT_FALSE(taken.empty());
        std::nth_element(taken.begin(), taken.begin() + taken.size() / 2, taken.end());
        const double median = taken[taken.size() / 2];
        EXPECT_GE(median, 0.001) << "a wait of a millisecond ended before its time";
        EXPECT_LT(median, 0.025) << "the median of " << taken.size() << " waits of a millisecond, in seconds";
    }
}

// A clock that runs kSlowdown times slower than the host's, so that every step of a wait on a
// worker (a second of the clock at most) takes kSlowdown seconds on the host, and only a wake
// ends it sooner. It tells when the thread that called Watch has read it since.
class SlowClock final : public sim::Clock {
public:
    static constexpr int64_t kSlowdown = 30;
    int64_t Counter() override {
        if (std::this_thread::get_id() == watched_.load()) readByWatched_ = true;
        return start_ + (host_.Counter() - start_) / kSlowdown;
    }
    int64_t UtcFileTime() override { return host_.UtcFileTime(); }
    void Sleep(uint32_t ms) override { Advance(static_cast<int64_t>(ms) * (sim::kCounterFrequency / 1000)); }
    void Advance(int64_t ticks) override { host_.Advance(ticks * kSlowdown); }
    void Idle() override { host_.Idle(); }
    bool IsVirtual() const override { return false; }
    std::chrono::nanoseconds HostTimeOf(int64_t ticks) const override { return host_.HostTimeOf(ticks) * kSlowdown; }
    void Hold() override { host_.Hold(); }
    void Release() override { host_.Release(); }
    void Watch() { watched_ = std::this_thread::get_id(); }
    bool ReadByWatched() const { return readByWatched_; }

private:
    sim::HostClock host_;
    const int64_t start_ = host_.Counter();
    std::atomic<std::thread::id> watched_{};
    std::atomic<bool> readByWatched_{false};
};

class HiTimerOnASlowClock : public ::testing::Test {
protected:
    HiTimerOnASlowClock() : previous_(sim::InstallClock(clock_)) {}
    ~HiTimerOnASlowClock() override { sim::InstallClock(previous_); }
    std::shared_ptr<SlowClock> clock_ = std::make_shared<SlowClock>();
    std::shared_ptr<sim::Clock> previous_;
};

// A cancel reaches a waiting worker at once: one Abort from this thread, once the worker's wait
// has begun (the wait reads the clock first after it forgets older aborts), ends a wait of a
// second of the slow clock, 30 s on the host, whose one step would last as long, well before that.
TEST_F(HiTimerOnASlowClock, OneAbortFromAnotherThreadEndsAWorkersLongWait) {
    HiTimer timer;  // made here: the worker reads the clock first in its wait
    std::thread waiter([&] {
        clock_->Watch();
        timer.WaitSeconds(1.0);
    });
    const bool began = test_support::WaitFor([&] { return clock_->ReadByWatched(); });
    const auto aborted = std::chrono::steady_clock::now();
    timer.Abort();
    waiter.join();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - aborted).count();
    ASSERT_TRUE(began);
    EXPECT_LT(took, std::chrono::duration<double>(test_support::RealTimeBound(10)).count())
        << "seconds from the abort to the wait's end";
    EXPECT_LT(timer.Total(), 1.0);
    EXPECT_FALSE(timer.Running());
}

}  // namespace
}  // namespace device_test
