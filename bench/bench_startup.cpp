// Start-up time of the toolbox: from the start of the Orventa process to its main window shown
// on the display with the DRIVE STATUS tab painted, on the embedded default machine. The window
// is first shown after its start-up refresh (the digits and needles of the selected drive), so
// the time the window appears is the time DRIVE STATUS is first painted.
//
// Needs an X display: run it through scripts/startup-time.sh, which starts a virtual one when
// there is none. Each iteration starts the program in a runtime folder of its own, waits for its
// window through the window search of the Win32 layer and ends it. Beside the time, the counter
// program_cpu_ms gives the processor time the program used until then (user and system).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/win32.h"

namespace fs = std::filesystem;

namespace {

fs::path Program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "toolbox" / "Orventa"; }

void BM_StartupToFirstPaint(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run scripts/startup-time.sh");
        return;
    }
    const fs::path program = Program();
    double cpuSeconds = 0;
    int runs = 0;
    for (auto _ : state) {
        char folderTemplate[] = "/tmp/qbx-startup-XXXXXX";
        if (::mkdtemp(folderTemplate) == nullptr) {
            state.SkipWithError("no temporary folder");
            return;
        }
        ::setenv("QUILLBOX_RUNTIME_DIR", folderTemplate, 1);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::unsetenv("QUILLBOX_MACHINE");
            ::unsetenv("QUILLBOX_HEADLESS");
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        HWND window = nullptr;
        const auto deadline = start + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            window = FindWindowA("TfrmMainForm", "Quillbox");
            if (window != nullptr && IsWindowVisible(window)) break;
            window = nullptr;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const auto shown = std::chrono::steady_clock::now();
        ::kill(pid, SIGKILL);
        // The processor time the program used up to its window (it is ended at once).
        rusage usage{};
        ::wait4(pid, nullptr, 0, &usage);
        cpuSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        ++runs;
        std::error_code ignored;
        fs::remove_all(folderTemplate, ignored);
        if (window == nullptr) {
            state.SkipWithError("the window did not appear");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
    if (runs > 0) state.counters["program_cpu_ms"] = 1000.0 * cpuSeconds / runs;
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
