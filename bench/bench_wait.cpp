// The timed waits of the drive library (HiTimer) on the host's clock: what a wait costs the
// processor and how soon the main thread serves a call that arrives during it. Real time and
// the process's processor time are both reported; the counters give the processor time as a
// share of the real time, the delay of the posted call, and the processor time of one recovery
// wait of the scan.
//
//   BM_IdleWaitOnTheMainThread   a 1 s WaitMilliseconds with nothing to do
//   BM_PostedCallDuringAWait     the same, with a call posted by another thread half-way
//   BM_ScanRecoveryWait          the scan's write test on a volume whose writes fail: its
//                                test thread waits 10 s before each of its three redos
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/DiskDevice.h"
#include "device/HiTimer.h"
#include "discovery/HardDrive.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/win32/win32.h"
#include "rw_test_engine/DiskAccess.h"
#include "rw_test_engine/Records.h"

namespace {

using Seconds = std::chrono::duration<double>;

// The process's processor time (every thread), in seconds.
double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Now() { return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void BM_IdleWaitOnTheMainThread(benchmark::State& state) {
    HiTimer timer;
    double cpu = 0, real = 0, late = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds(), realStart = Now();
        timer.WaitMilliseconds(1000.0);
        cpu += ProcessCpuSeconds() - cpuStart;
        real += Now() - realStart;
        late = std::max(late, timer.Total() - 1.0);
    }
    state.counters["cpu_%_of_real"] = 100.0 * cpu / real;
    // How much longer than its second the longest wait took, on its own stopwatch.
    state.counters["latest_end_ms"] = 1000.0 * late;
}
BENCHMARK(BM_IdleWaitOnTheMainThread)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_PostedCallDuringAWait(benchmark::State& state) {
    HiTimer timer;
    double cpu = 0, real = 0;
    std::vector<double> delays;
    for (auto _ : state) {
        std::atomic<double> postedAt{0}, ranAt{0};
        const double cpuStart = ProcessCpuSeconds(), realStart = Now();
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            postedAt = Now();
            vcl::PostToMainThread([&] { ranAt = Now(); });
        });
        timer.WaitMilliseconds(1000.0);
        poster.join();
        cpu += ProcessCpuSeconds() - cpuStart;
        real += Now() - realStart;
        // A call the wait did not serve runs at the next round after it.
        if (ranAt.load() == 0) vcl::ProcessPending();
        delays.push_back(ranAt.load() - postedAt.load());
    }
    std::sort(delays.begin(), delays.end());
    state.counters["cpu_%_of_real"] = 100.0 * cpu / real;
    state.counters["call_delay_median_ms"] = 1000.0 * delays[delays.size() / 2];
    state.counters["call_delay_worst_ms"] = 1000.0 * delays.back();
}
BENCHMARK(BM_PostedCallDuringAWait)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The scan's write test with the window's preset (a 4 MiB test file) on a volume whose every
// write past the file's first MiB fails with a code that is not a timeout: three redos, each after a 10 s wait on the
// test thread, then the end with 13.
void BM_ScanRecoveryWait(benchmark::State& state) {
    double cpu = 0, tenSeconds = 0;
    int waits = 0;
    for (auto _ : state) {
        sim::DriveConfig drive;
        drive.sectors = 1 << 20;
        sim::Fault failing;
        failing.kind = "file-write-error";
        failing.remaining = -1;
        failing.error = 29;
        // Past the first MiB: the test file's marker and sizing pass, the test's writes there fail.
        failing.offsetFirst = uint64_t{1} << 20;
        failing.offsetLast = (uint64_t{4} << 20) - 1;
        sim::MachineBuilder builder;
        builder.Disk(0, sim::BusType::Sata, drive)
            .Volume('C', 0)
            .VolumeSpace('C', uint64_t{1} << 30, uint64_t{2} << 30)
            .VolumeFault('C', failing);
        sim::ScopedMachine machine(builder.Build());
        DiskDevice device("");
        _HARD_DRIVE record;
        record.DevicePath = "\\\\.\\PhysicalDrive0";
        record.BusType = "SATA";
        record.OsVersion = 11;
        CRITICAL_SECTION dumpLock, fixtureLock;
        InitializeCriticalSection(&dumpLock);
        InitializeCriticalSection(&fixtureLock);
        PARAM_LIST params = WriteScanPreset(&dumpLock, &fixtureLock);
        params.testFileKiB = 4096;
        params.sizeLimitMiB = 4;
        REPLY_LIST reply;
        ResetReply(reply);
        std::atomic<bool> done{false};
        reply.onDone = [&done] { done = true; };

        const double cpuStart = ProcessCpuSeconds(), realStart = Now();
        double cpuAt5 = -1, cpuAt15 = -1;
        new DiskAccess(&record, &device, &params, &reply);
        // The main thread runs the window's loop meanwhile. From 5 s to 15 s into the test its
        // thread does nothing but wait (its first write fails within a second, then come the
        // first wait, a redo and the second wait): the processor time of that span is the
        // cost of ten seconds of a recovery's waiting.
        while (!done.load()) {
            if (!vcl::ProcessPending()) vcl::IdleWait();
            const double at = Now() - realStart;
            if (cpuAt5 < 0 && at >= 5.0) cpuAt5 = ProcessCpuSeconds();
            if (cpuAt15 < 0 && at >= 15.0) cpuAt15 = ProcessCpuSeconds();
        }
        cpu += ProcessCpuSeconds() - cpuStart;
        if (cpuAt5 >= 0 && cpuAt15 >= 0) tenSeconds = cpuAt15 - cpuAt5;
        for (const _MESSAGE_REPLY& line : reply.messages) waits += line.Text == "Delay 10 Sec.";
        if (reply.result != 13) state.SkipWithError(("the write test ended with " + std::to_string(reply.result)).c_str());
        DeleteCriticalSection(&dumpLock);
        DeleteCriticalSection(&fixtureLock);
    }
    state.counters["waits"] = waits;
    state.counters["cpu_s_whole_test"] = cpu;
    state.counters["cpu_s_in_10s_waiting"] = tenSeconds;
}
BENCHMARK(BM_ScanRecoveryWait)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
