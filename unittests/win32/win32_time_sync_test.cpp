// Time on the virtual clock, critical sections, events and waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/sim/Clock.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"

namespace {

bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

SYSTEMTIME Time(WORD y, WORD mo, WORD dow, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
    return SYSTEMTIME{y, mo, dow, d, h, mi, s, ms};
}

TEST(Time, ClockReadingsOnTheVirtualClock) {
    sim::ScopedVirtualClock clock;
    clock->SetUtc(2026, 3, 14, 9, 26, 53, 589);
    sim::ScopedMachine machine(sim::MachineBuilder().TimeZoneBias(-480).Build());

    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    EXPECT_TRUE(SameTime(utc, Time(2026, 3, 6, 14, 9, 26, 53, 589)));
    EXPECT_TRUE(SameTime(local, Time(2026, 3, 6, 14, 17, 26, 53, 589)));

    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    const DWORD ticks = GetTickCount();
    const auto realStart = std::chrono::steady_clock::now();
    Sleep(600'000);
    // Ten minutes slept on the host would take ten minutes; the bound leaves any load room.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(120));
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    EXPECT_EQ(after.QuadPart - before.QuadPart, 600ll * 10'000'000);
    EXPECT_EQ(GetTickCount() - ticks, 600'000u);

    // Local time crosses midnight with the bias.
    clock->SetUtc(2026, 12, 31, 20, 0, 0, 0);
    GetLocalTime(&local);
    EXPECT_TRUE(SameTime(local, Time(2027, 1, 5, 1, 4, 0, 0, 0)));
}

TEST(Time, FileTimeAndSystemTimeConvert) {
    const struct {
        SYSTEMTIME time;
        uint64_t fileTime;
    } cases[] = {
        {Time(1601, 1, 1, 1, 0, 0, 0, 0), 0},
        {Time(1970, 1, 4, 1, 0, 0, 0, 0), 116444736000000000ull},
        {Time(2024, 2, 4, 29, 23, 59, 59, 999), 133537247999990000ull},
    };
    for (const auto& c : cases) {
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
        EXPECT_EQ((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_TRUE(SameTime(back, c.time)) << c.time.wYear;
    }
    const SYSTEMTIME invalid[] = {Time(2023, 2, 0, 29, 0, 0, 0, 0), Time(1600, 12, 0, 31, 0, 0, 0, 0),
                                  Time(2024, 13, 0, 1, 0, 0, 0, 0), Time(2024, 1, 0, 1, 24, 0, 0, 0)};
    for (const SYSTEMTIME& st : invalid) {
        FILETIME ft{};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    const FILETIME tooLarge{0, 0x80000000u};
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
}

TEST(CriticalSection, RecursiveAndExclusive) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));   // the owner enters again
    std::atomic<int> otherEntered{-1};
    std::thread([&] { otherEntered = TryEnterCriticalSection(&section); }).join();
    EXPECT_EQ(otherEntered, FALSE);
    LeaveCriticalSection(&section);
    std::thread([&] { otherEntered = TryEnterCriticalSection(&section); }).join();
    EXPECT_EQ(otherEntered, FALSE);   // still held once
    LeaveCriticalSection(&section);
    std::thread([&] {
        otherEntered = TryEnterCriticalSection(&section);
        if (otherEntered) LeaveCriticalSection(&section);
    }).join();
    EXPECT_EQ(otherEntered, TRUE);
    DeleteCriticalSection(&section);
}

class Waits : public ::testing::Test {
protected:
    sim::ScopedVirtualClock clock_;
};

TEST_F(Waits, EventsAutoAndManualReset) {
    HANDLE autoEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE manualEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);   // reset by the wait
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(manualEvent));
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEvent, INFINITE), WAIT_OBJECT_0);   // stays set
    EXPECT_TRUE(ResetEvent(manualEvent));
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);

    // A name shares the event.
    HANDLE named = CreateEventA(nullptr, TRUE, FALSE, "Quillbox.Test");
    HANDLE again = CreateEventA(nullptr, FALSE, FALSE, "Quillbox.Test");
    EXPECT_NE(named, again);
    EXPECT_TRUE(SetEvent(again));
    EXPECT_EQ(WaitForSingleObject(named, 0), WAIT_OBJECT_0);

    for (HANDLE h : {autoEvent, manualEvent, named, again}) EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(SetEvent(autoEvent));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Waits, TimeoutMovesTheVirtualClockNotRealTime) {
    const auto previous = win32::testing::SetVirtualWaitGrace(std::chrono::milliseconds(20));
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const ULONGLONG before = GetTickCount64();
    const auto realStart = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 120'000), WAIT_TIMEOUT);
    // Two minutes waited on the host would take two minutes; the grace takes 20 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(60));
    EXPECT_EQ(GetTickCount64() - before, 120'000u);
    CloseHandle(event);
    win32::testing::SetVirtualWaitGrace(previous);
}

TEST_F(Waits, SignalFromAnotherThreadEndsTheWait) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread setter([&] { SetEvent(event); });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    setter.join();

    // Another thread that moves the virtual clock past the deadline ends the wait too. It moves
    // the clock in steps until the wait has ended, however the two threads are scheduled: a
    // step before the wait began only moves the deadline's start.
    const auto previous = win32::testing::SetVirtualWaitGrace(std::chrono::seconds(600));
    std::atomic<bool> waited{false};
    std::thread sleeper([&] {
        while (!waited) Sleep(100);
    });
    const auto realStart = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 1000), WAIT_TIMEOUT);
    waited = true;
    // Ended by the other thread's clock, not by the grace's ten minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(120));
    sleeper.join();
    win32::testing::SetVirtualWaitGrace(previous);
    CloseHandle(event);
}

// On a clock N times faster than the host's (a program started by a test), a timed wait, Sleep
// and the tick count follow that clock: a 3 s timeout is 30 ms on the host.
TEST(FastClockWaits, ATimeoutTakesOneNthOfItsTimeOnTheHost) {
    const auto previous = sim::InstallClock(std::make_shared<sim::HostClock>(100));
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const ULONGLONG before = GetTickCount64();
    const auto hostStart = std::chrono::steady_clock::now();
    const DWORD waited = WaitForSingleObject(event, 3000);
    Sleep(1000);
    const auto hostTaken = std::chrono::steady_clock::now() - hostStart;
    const ULONGLONG ticks = GetTickCount64() - before;
    std::thread setter([&] {
        Sleep(200);
        SetEvent(event);
    });
    const DWORD signalled = WaitForSingleObject(event, 60'000);
    setter.join();
    CloseHandle(event);
    sim::InstallClock(previous);
    EXPECT_EQ(waited, WAIT_TIMEOUT);
    EXPECT_EQ(signalled, WAIT_OBJECT_0);
    EXPECT_GE(ticks, 4000u);
    EXPECT_LT(hostTaken, std::chrono::seconds(2));   // 4 s at the host's rate
}

TEST(Threads, IdsDifferPerThread) {
    const DWORD mine = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), mine);
    DWORD other = mine;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, mine);
    EXPECT_NE(GetCurrentProcessId(), 0u);
}

}  // namespace
