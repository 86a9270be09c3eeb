// The stopwatch on the performance counter, on the virtual clock.
#include "support/DeviceFixture.h"
#include "device/HiTimer.h"
#include "platform/vcl/MessageLoop.h"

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

}  // namespace
}  // namespace device_test
