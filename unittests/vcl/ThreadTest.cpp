// The message loop and what runs on it: worker threads that synchronize with the main thread,
// their termination on the main thread, the application object, timers on the virtual clock,
// and the locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/vcl/vcl.h"
#include "support/PumpUntil.h"

namespace {

// A thread whose body is a closure.
class TTestThread : public TThread {
public:
    using Body = std::function<void(TTestThread&)>;
    TTestThread(bool suspended, Body body, std::atomic<bool>* destroyed = nullptr)
        : TThread(suspended), body_(std::make_shared<Body>(std::move(body))), destroyed_(destroyed) {}
    ~TTestThread() override {
        if (destroyed_) *destroyed_ = true;
    }
    using TThread::Synchronize;
    bool IsTerminated() const { return Terminated; }
    void SetReturn(int value) { ReturnValue = value; }

protected:
    // The body is held by Execute itself, so that deleting a running thread (which destroys
    // this class's members before the base waits) leaves it intact.
    void Execute() override {
        const std::shared_ptr<Body> body = body_;
        (*body)(*this);
    }

private:
    std::shared_ptr<Body> body_;
    std::atomic<bool>* destroyed_;
};

using test_support::PumpUntil;

TEST(ThreadTest, SynchronizeRunsOnTheMainThreadWhileTheWorkerWaits) {
    std::vector<std::string> events;  // touched only on the main thread, or while the worker waits
    bool onMain = false;
    TTestThread thread(true, [&](TTestThread& self) {
        for (int i = 0; i < 3; ++i) {
            self.Synchronize([&, i] {
                onMain = vcl::IsMainThread();
                events.push_back("sync " + std::to_string(i));
            });
            events.push_back("after " + std::to_string(i));  // the synchronized call has run
        }
        self.SetReturn(7);
    });
    EXPECT_TRUE(thread.Suspended);
    thread.Start();
    EXPECT_EQ(thread.WaitFor(), 7);  // serves the queue meanwhile: no deadlock
    EXPECT_TRUE(onMain);
    EXPECT_EQ(events, (std::vector<std::string>{"sync 0", "after 0", "sync 1", "after 1", "sync 2", "after 2"}));
    EXPECT_TRUE(thread.Finished);
    EXPECT_NE(thread.ThreadID, 0u);
    EXPECT_THROW(thread.Start(), EThread);
}

TEST(ThreadTest, AnExceptionInASynchronizedCallIsRethrownInTheWorker) {
    AnsiString caught;
    TTestThread thread(true, [&](TTestThread& self) {
        try {
            self.Synchronize([] { throw EConvertError("bad value"); });
        } catch (const Exception& e) {
            caught = e.ClassName() + ": " + e.Message;
        }
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(caught, "EConvertError: bad value");
}

TEST(ThreadTest, SynchronizeOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    TThread::Synchronize(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ThreadTest, OnTerminateRunsOnTheMainThreadThenTheThreadFreesItself) {
    std::atomic<bool> destroyed{false};
    std::atomic<bool> executed{false};
    bool terminateOnMain = false;
    bool destroyedBeforeTerminate = true;
    TObject* sender = nullptr;
    auto* thread = new TTestThread(true, [&](TTestThread&) { executed = true; }, &destroyed);
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TObject* s) {
        terminateOnMain = vcl::IsMainThread();
        destroyedBeforeTerminate = destroyed;
        sender = s;
    };
    TThread* const expected = thread;
    thread->Start();
    ASSERT_TRUE(PumpUntil([&] { return destroyed.load(); }));
    EXPECT_TRUE(executed);
    EXPECT_TRUE(terminateOnMain);
    EXPECT_FALSE(destroyedBeforeTerminate);
    EXPECT_EQ(sender, expected);
}

TEST(ThreadTest, FatalExceptionIsKeptAndTheThreadStillFinishes) {
    bool terminated = false;
    TTestThread thread(true, [](TTestThread&) { throw EOutOfMemory("no room"); });
    thread.OnTerminate = [&](TObject*) { terminated = true; };
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(terminated);
    ASSERT_TRUE(static_cast<std::exception_ptr>(thread.FatalException));
    try {
        std::rethrow_exception(thread.FatalException());
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), "EOutOfMemory");
    }
}

TEST(ThreadTest, DeletingThreadsRunningOrNeverStarted) {
    std::atomic<bool> sawTerminated{false};
    std::atomic<bool> started{false};
    auto* running = new TTestThread(true, [&](TTestThread& self) {
        // Only the base is left while the base destructor waits: watch Terminated through it.
        const TThread* base = &self;
        started = true;
        sawTerminated = test_support::WaitFor([base] { return static_cast<bool>(base->Terminated); });
    });
    running->Start();
    ASSERT_TRUE(test_support::WaitFor([&] { return started.load(); })) << "the thread did not start";
    delete running;  // sets Terminated and waits
    EXPECT_TRUE(sawTerminated);

    std::atomic<bool> executed{false};
    auto* idle = new TTestThread(true, [&](TTestThread&) { executed = true; });
    EXPECT_THROW(idle->WaitFor(), EThread);
    delete idle;
    EXPECT_FALSE(executed);
}

TEST(ThreadTest, AThreadCreatedRunningStartsFromTheMainThreadsQueue) {
    std::atomic<bool> executed{false};
    TTestThread thread(false, [&](TTestThread&) { executed = true; });
    ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
    EXPECT_TRUE(executed);
}

TEST(ThreadTest, QueueRunsLaterOnTheMainThreadWithoutWaiting) {
    std::atomic<bool> queued{false};
    bool ran = false;
    TTestThread thread(true, [&](TTestThread& self) {
        self.Queue([&] { ran = vcl::IsMainThread(); });
        queued = true;
    });
    thread.Start();
    ASSERT_TRUE(test_support::WaitFor([&] { return queued.load(); })) << "the thread did not queue its call";
    EXPECT_FALSE(ran);
    thread.WaitFor();
    EXPECT_TRUE(PumpUntil([&] { return ran; }));
}

TEST(ApplicationTest, ProcessMessagesOnAWorkerOnlyYieldsAndIdlesTheClock) {
    sim::ScopedVirtualClock clock;
    bool ran = false;
    Application->QueueOnMainThread([&] { ran = true; });
    int64_t before = 0, after = 0;
    std::thread worker([&] {
        before = clock->Counter();
        Application->ProcessMessages();
        after = clock->Counter();
    });
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(after - before, sim::kCounterFrequency / 1000);  // one idle millisecond
    Application->ProcessMessages();
    EXPECT_TRUE(ran);

    // On the main thread a round with nothing to do idles the clock too, so a waiting loop
    // that pumps moves virtual time.
    const int64_t start = clock->Counter();
    const int64_t deadline = start + 3 * sim::kCounterFrequency;
    int rounds = 0;
    while (clock->Counter() < deadline) {
        Application->ProcessMessages();
        ++rounds;
    }
    EXPECT_EQ(rounds, 3000);
}

TEST(ApplicationTest, EscapedExceptionsAreShownOrHandedToOnException) {
    testing::internal::CaptureStderr();
    Application->QueueOnMainThread([] { throw EConvertError("'x' is not a valid integer value"); });
    Application->QueueOnMainThread([] { Abort(); });
    Application->QueueOnMainThread([] { throw std::runtime_error("plain"); });
    Application->ProcessMessages();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "'x' is not a valid integer value.\nplain.\n");

    AnsiString seen;
    Application->OnException = [&](TObject* sender, Exception* e) {
        seen = e->ClassName() + (sender == Application ? " from Application" : "");
    };
    Application->QueueOnMainThread([] { throw EInvalidOperation("no"); });
    Application->ProcessMessages();
    Application->OnException = nullptr;
    EXPECT_EQ(seen, "EInvalidOperation from Application");
    EXPECT_FALSE(Application->ExeName().IsEmpty());
    EXPECT_EQ(ExtractFileName(Application->ExeName), "vcl_tests");
}

class TimerTest : public testing::Test {
protected:
    void Advance(uint32_t ms) { clock_->Sleep(ms); }
    sim::ScopedVirtualClock clock_;
    TComponent owner_{nullptr};
};

TEST_F(TimerTest, FiresWhenDueOnTheVirtualClockOncePerRound) {
    auto* timer = new TTimer(&owner_);
    EXPECT_EQ(timer->Interval, 1000u);
    EXPECT_TRUE(timer->Enabled);
    int ticks = 0;
    TObject* sender = nullptr;
    timer->OnTimer = [&](TObject* s) {
        ++ticks;
        sender = s;
    };
    timer->Interval = 600000;  // ten minutes of virtual time, no real wait
    Advance(599999);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 0);
    Advance(1);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(sender, timer);
    Advance(3 * 600000);  // late: one tick, not three
    Application->ProcessMessages();
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(Format("%u", timer->Interval), "600000");
}

TEST_F(TimerTest, EnabledAndIntervalRestartOrStopTheCountdown) {
    TTimer* timer = new TTimer(&owner_);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    timer->Interval = 100;
    Advance(60);
    timer->Interval = 50;  // restarts: due 50 ms from now
    Advance(40);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 0);
    Advance(10);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 1);

    timer->Enabled = false;
    Advance(500);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 1);
    timer->Enabled = true;
    Advance(49);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 1);
    Advance(1);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 2);

    timer->Interval = 0;  // an interval of 0 stops it
    Advance(5000);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 2);
}

TEST_F(TimerTest, AHandlerMayPumpOrDeleteItsOwnTimer) {
    auto* nested = new TTimer(&owner_);
    nested->Interval = 10;
    int nestedTicks = 0, innerTicks = 0;
    auto* inner = new TTimer(&owner_);
    inner->Interval = 10;
    inner->OnTimer = [&](TObject*) { ++innerTicks; };
    nested->OnTimer = [&](TObject*) {
        ++nestedTicks;
        // A wait inside the handler pumps; the same timer does not fire again inside itself.
        Advance(20);
        Application->ProcessMessages();
    };
    Advance(10);
    Application->ProcessMessages();
    EXPECT_EQ(nestedTicks, 1);
    EXPECT_GE(innerTicks, 1);

    auto* doomed = new TTimer(&owner_);
    doomed->Interval = 5;
    int doomedTicks = 0;
    doomed->OnTimer = [&](TObject* sender) {
        ++doomedTicks;
        delete sender;
    };
    nested->Enabled = false;
    Advance(5);
    Application->ProcessMessages();
    Advance(5);
    Application->ProcessMessages();
    EXPECT_EQ(doomedTicks, 1);
    EXPECT_EQ(owner_.ComponentCount, 2);
}

TEST_F(TimerTest, RunEndsWhenATimerTerminatesTheApplication) {
    auto* timer = new TTimer(&owner_);
    timer->Interval = 250;
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        if (++ticks == 4) Application->Terminate();
    };
    const int64_t start = clock_->Counter();
    Application->Run();  // idles the virtual clock between rounds
    EXPECT_TRUE(Application->Terminated);
    EXPECT_EQ(ticks, 4);
    EXPECT_GE(clock_->Counter() - start, 1000 * sim::kCounterFrequency / 1000);
}

TEST(ComponentTest, AnOwnerDeletesWhatItOwns) {
    std::vector<std::string> order;
    struct TProbe : TComponent {
        TProbe(TComponent* owner, std::vector<std::string>& log, const char* name) : TComponent(owner), log_(log) {
            Name = name;
        }
        ~TProbe() override { log_.push_back(Name.str()); }
        std::vector<std::string>& log_;
    };
    {
        TComponent owner(nullptr);
        new TProbe(&owner, order, "first");
        auto* second = new TProbe(&owner, order, "second");
        new TProbe(second, order, "child");
        EXPECT_EQ(owner.ComponentCount, 2);
        EXPECT_EQ(owner.FindComponent("SECOND"), second);
        EXPECT_EQ(owner.Components[0]->Name, "first");
        EXPECT_EQ(second->Owner, &owner);
        EXPECT_THROW(owner.Components[2], EListError);
    }
    // The last added goes first; its own destructor body runs before it deletes what it owns.
    EXPECT_EQ(order, (std::vector<std::string>{"second", "child", "first"}));
}

TEST(SyncObjectsTest, CriticalSectionIsReentrantAndExcludesOthers) {
    TCriticalSection lock;
    lock.Enter();
    lock.Acquire();  // the owner may enter again
    bool other = true;
    std::thread([&] { other = lock.TryEnter(); }).join();
    EXPECT_FALSE(other);
    lock.Release();
    lock.Leave();
    std::thread([&] {
        other = lock.TryEnter();
        if (other) lock.Leave();
    }).join();
    EXPECT_TRUE(other);
}

// A program started by a test runs on a host clock N times faster: its timers fire and its timed
// waits end after their time on that clock, which is 1/N of it on the host.
TEST(SyncObjectsTest, TimersAndTimedWaitsFollowAFastClock) {
    const auto previous = sim::InstallClock(std::make_shared<sim::HostClock>(100));
    TComponent owner(nullptr);
    auto* timer = new TTimer(&owner);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        if (++ticks == 3) Application->Terminate();
    };
    Application->ResetTerminated();
    const int64_t start = sim::TheClock().Counter();
    const auto hostStart = std::chrono::steady_clock::now();
    Application->Run();  // three 1000 ms ticks: 30 ms on the host
    Application->ResetTerminated();
    TEvent event(nullptr, false, false, "");
    EXPECT_EQ(event.WaitFor(2000), wrTimeout);
    const auto hostTaken = std::chrono::steady_clock::now() - hostStart;
    const int64_t moved = sim::TheClock().Counter() - start;
    sim::InstallClock(previous);
    EXPECT_EQ(ticks, 3);
    EXPECT_GE(moved, 5 * sim::kCounterFrequency);
    EXPECT_LT(hostTaken, std::chrono::milliseconds(2500));   // 5 s at the host's rate
}

// A display that counts the loop's waits: each blocks until Wake or its time, as a real display
// does, and a wait of no time at all is a round of a loop that spins.
class CountingDisplay : public vcl::DisplayHook {
public:
    bool PumpEvents() override { return false; }
    void WaitEvents(double seconds) override {
        ++waits;
        if (seconds <= 0) ++immediate;
        std::unique_lock<std::mutex> lock(mutex_);
        woken_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return wake_; });
        wake_ = false;
    }
    void Wake() override {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_ = true;
        woken_.notify_all();
    }
    int waits = 0, immediate = 0;

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
};

// A timer whose handler runs a loop of its own (the refresh timer's warning dialog) is past its
// due time while the dialog stays; the loop still sleeps until the next timer that may fire.
TEST(SyncObjectsTest, ALoopInsideATimersHandlerSleeps) {
    const auto previous = sim::InstallClock(std::make_shared<sim::HostClock>(10));
    CountingDisplay display;
    vcl::DisplayHook* const before = vcl::SetDisplayHook(&display);
    TComponent owner(nullptr);
    auto* dialog = new TTimer(&owner);
    dialog->Interval = 10;
    auto* answer = new TTimer(&owner);
    answer->Interval = 2000;  // 200 ms on the host: twenty of the first timer's intervals
    bool answered = false;
    int dialogs = 0, waitsInTheDialog = -1, immediateInTheDialog = -1;
    answer->OnTimer = [&](TObject*) { answered = true; };
    dialog->OnTimer = [&](TObject*) {
        ++dialogs;
        const int waits = display.waits, immediate = display.immediate;
        while (!answered) Application->HandleMessage();
        waitsInTheDialog = display.waits - waits;
        immediateInTheDialog = display.immediate - immediate;
    };
    while (!answered) Application->HandleMessage();
    vcl::SetDisplayHook(before);
    sim::InstallClock(previous);
    EXPECT_EQ(dialogs, 1);
    // A few waits, each until the next timer is due (or its 50 ms at most), not thousands.
    EXPECT_GE(waitsInTheDialog, 1);
    EXPECT_LT(waitsInTheDialog, 20);
    EXPECT_LT(immediateInTheDialog, 3);
}

TEST(SyncObjectsTest, EventSignalsAndTimesOutOnTheLayersClock) {
    sim::ScopedVirtualClock clock;
    TEvent automatic(nullptr, false, false, "");
    const int64_t start = clock->Counter();
    EXPECT_EQ(automatic.WaitFor(2000), wrTimeout);  // two virtual seconds
    EXPECT_GE(clock->Counter() - start, 2 * sim::kCounterFrequency);

    std::thread setter([&] { automatic.SetEvent(); });
    EXPECT_EQ(automatic.WaitFor(), wrSignaled);
    setter.join();
    EXPECT_EQ(automatic.WaitFor(0), wrTimeout);  // cleared by the wait

    TEvent manual;
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(1), wrTimeout);
}

}  // namespace
