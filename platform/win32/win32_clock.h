// The layer's clock as the class library's message loop and waits need it, beside the Windows
// time functions of win32.h (QueryPerformanceCounter, GetSystemTimeAsFileTime, Sleep,
// GetTickCount): whether time is virtual, which clock is running, and the idle step of a loop
// that found nothing to do. Not for the system's code, which uses the functions of win32.h.
#pragma once

#include <cstdint>

namespace win32::clock {

// True while a virtual clock runs (tests): every wait moves it at once.
bool IsVirtual();
// A value that names the running clock; it changes when another clock is installed, so that a
// deadline counted on the old clock can be counted again.
uintptr_t Identity();
// A loop found nothing to do: on the host clock the thread yields, on a virtual clock time
// moves on by one millisecond so that waiting loops make progress.
void Idle();
// The host time, in seconds, that `ticks` of the performance counter take: what a timed wait
// blocks for on the host (less than the ticks' own time on a clock that runs faster than the
// host's; zero on a virtual clock).
double HostSecondsOf(int64_t ticks);

}  // namespace win32::clock
