// Time, all from the one clock of the platform (sim::TheClock()): the performance counter,
// the UTC and local time, sleeps and tick counts. None of these touch the last error except
// when they fail.
#include <chrono>

#include "platform/sim/Clock.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_util.h"

namespace {

// FILETIME values and counter readings share this ticks-per-millisecond scale, so one FILETIME
// unit here is one counter tick, and one second is sim::kCounterFrequency of either.
constexpr int64_t kTicksPerMs = sim::kCounterFrequency / 1000;
// 86400 seconds times 1000 milliseconds times kTicksPerMs; SystemTimeOf splits a FILETIME into
// whole days and the ticks left over within the day.
constexpr int64_t kTicksPerDay = 86400LL * 1000 * kTicksPerMs;
// Days from 1601-01-01 (day 0 of FILETIME) to 1970-01-01.
constexpr int64_t kDaysTo1970 = 134774;
// FILETIME values from 0x8000000000000000 on are not times.
constexpr uint64_t kLargestFileTime = 0x7FFFFFFFFFFFFFFFULL;

using win32::util::CivilFromDays;
using win32::util::DaysFromCivil;
using win32::util::DaysInMonth;

// Splits a FILETIME into days since 1601 and milliseconds of the day, then turns the days into a
// date counted from 1970 and the milliseconds into clock fields; ticks below one millisecond are
// dropped. Example: 45296789 ms gives 789 ms, then 45296 s → 56 s, 754 min → 34 min and 12 h, so
// 12:34:56.789.
SYSTEMTIME SystemTimeOf(int64_t fileTime) {
    const int64_t days = fileTime / kTicksPerDay;
    int64_t rest = fileTime % kTicksPerDay / kTicksPerMs;   // milliseconds of the day
    int64_t y;
    unsigned m, d;
    CivilFromDays(days - kDaysTo1970, y, m, d);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // Sunday is 0 as SYSTEMTIME counts; for 1970-01-01, day 134774, (134774 + 1) % 7 is 4, a
    // Thursday.
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);   // 1601-01-01 was a Monday
    st.wMilliseconds = static_cast<WORD>(rest % 1000);
    rest /= 1000;
    st.wSecond = static_cast<WORD>(rest % 60);
    rest /= 60;
    st.wMinute = static_cast<WORD>(rest % 60);
    st.wHour = static_cast<WORD>(rest / 60);
    return st;
}

// Splits the value into FILETIME's two 32-bit halves through unsigned arithmetic; ValueOf joins
// them again.
FILETIME FileTimeOf(int64_t value) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
    return ft;
}

uint64_t ValueOf(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// The bias is in minutes and is subtracted: a bias of 300 moves UTC back five hours, a bias of -60
// forward one.
int64_t LocalFileTime(int64_t utc) {
    return utc - static_cast<int64_t>(sim::TheMachine().TimeZoneBiasMinutes()) * 60 * 1000 * kTicksPerMs;
}

}  // namespace

// A null pointer fails with ERROR_NOACCESS through Fail and writes nothing; otherwise the counter
// is stored in ticks of sim::kCounterFrequency per second.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (lpPerformanceCount == nullptr) return win32::detail::Fail(ERROR_NOACCESS);
    lpPerformanceCount->QuadPart = sim::TheClock().Counter();
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (lpFrequency == nullptr) return win32::detail::Fail(ERROR_NOACCESS);
    lpFrequency->QuadPart = sim::kCounterFrequency;
    return TRUE;
}

// Returns nothing, so a null pointer is silently ignored; GetSystemTime and GetLocalTime do the
// same.
void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    if (lpSystemTimeAsFileTime != nullptr) *lpSystemTimeAsFileTime = FileTimeOf(sim::TheClock().UtcFileTime());
}

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime != nullptr) *lpSystemTime = SystemTimeOf(sim::TheClock().UtcFileTime());
}

// Local time is UTC minus the machine's bias; the machine knows no daylight saving.
void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime != nullptr) *lpSystemTime = SystemTimeOf(LocalFileTime(sim::TheClock().UtcFileTime()));
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (lpFileTime == nullptr || lpSystemTime == nullptr) return win32::detail::Fail(ERROR_NOACCESS);
    const uint64_t value = ValueOf(*lpFileTime);
    // Values with the top bit set would turn negative as int64_t, so they are refused before
    // SystemTimeOf sees them.
    if (value > kLargestFileTime) return win32::detail::Fail(ERROR_INVALID_PARAMETER);
    *lpSystemTime = SystemTimeOf(static_cast<int64_t>(value));
    return TRUE;
}

// The day of the week is ignored; every other field must name a real moment from 1601 to 30827.
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (lpSystemTime == nullptr || lpFileTime == nullptr) return win32::detail::Fail(ERROR_NOACCESS);
    const SYSTEMTIME& st = *lpSystemTime;
    // Every field is checked before any arithmetic; the day is checked against DaysInMonth for
    // that very year and month, so a February 29 passes only where DaysInMonth allows it.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999) {
        return win32::detail::Fail(ERROR_INVALID_PARAMETER);
    }
    // DaysFromCivil counts from 1970, so adding kDaysTo1970 rebases to 1601: 1601-01-01 gives
    // -134774 + 134774 = 0 and so the FILETIME 0.
    const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDaysTo1970;
    const int64_t ms = ((static_cast<int64_t>(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
    *lpFileTime = FileTimeOf(days * kTicksPerDay + ms * kTicksPerMs);
    return TRUE;
}

// Shifts by the same bias as GetLocalTime, through the same LocalFileTime.
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    if (lpFileTime == nullptr || lpLocalFileTime == nullptr) return win32::detail::Fail(ERROR_NOACCESS);
    *lpLocalFileTime = FileTimeOf(LocalFileTime(static_cast<int64_t>(ValueOf(*lpFileTime))));
    return TRUE;
}

void WINAPI Sleep(DWORD dwMilliseconds) { sim::TheClock().Sleep(dwMilliseconds); }

// Milliseconds since the counter's zero, by whole-millisecond division of the counter.
ULONGLONG WINAPI GetTickCount64() { return static_cast<ULONGLONG>(sim::TheClock().Counter() / kTicksPerMs); }

// Keeps the low 32 bits, so the count wraps to 0 after 4294967296 ms, about 49.7 days.
DWORD WINAPI GetTickCount() { return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFF); }

namespace win32::clock {

bool IsVirtual() { return sim::TheClock().IsVirtual(); }

// The clock object's address as an integer; calls give the same value for as long as TheClock()
// returns the same object.
uintptr_t Identity() { return reinterpret_cast<uintptr_t>(&sim::TheClock()); }

void Idle() { sim::TheClock().Idle(); }

// Whatever duration type HostTimeOf returns for the ticks is converted to seconds as a double.
double HostSecondsOf(int64_t ticks) {
    return std::chrono::duration<double>(sim::TheClock().HostTimeOf(ticks)).count();
}

}  // namespace win32::clock
