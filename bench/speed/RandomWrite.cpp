// The diagnostic scan's random write test on its test file, beside fio's buffered random writes of
// the same size and block size on the same host file. The test's own write rate (the time of its
// write calls) stands beside fio's bandwidth; their ratio is the figure that counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Figures.h"
#include "device/DiskDevice.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "rw_test_engine/CommandRunner.h"
#include "rw_test_engine/Records.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTestFile = "Test.tmp";   // the preset's file, in the root of C:

void BM_RandomWritePreset(benchmark::State& state) {
    const std::string folder = speed::SpeedFolder();
    sim::DriveConfig config;
    config.sectors = uint64_t{1} << 22;
    sim::ScopedMachine machine(
        sim::MachineBuilder().Disk(0, sim::BusType::Sata, config).Volume('C', 0).VolumeFolder('C', folder).Build());
    CRITICAL_SECTION dumpLock, fixtureLock;
    InitializeCriticalSection(&dumpLock);
    InitializeCriticalSection(&fixtureLock);
    const PARAM_LIST params = WriteScanPreset(&dumpLock, &fixtureLock);
    TestDrive drive;
    drive.devicePath = "\\\\.\\PhysicalDrive0";

    double write = 0.0, readBack = 0.0, wall = 0.0;
    for (auto _ : state) {
        DiskDevice device("");
        REPLY_LIST reply;
        const auto start = std::chrono::steady_clock::now();
        const uint8_t result = CommandRunner::RandomWrite(device, drive, params, reply);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != ResultRow::ExecutionPass) {
            state.SkipWithError(("the random write test ended with row " + std::to_string(result)).c_str());
            break;
        }
        write += reply.totals.randomWrite.writeRateKBps / 1024.0;
        readBack += reply.totals.randomWrite.readBackRateKBps / 1024.0;
    }
    DeleteCriticalSection(&dumpLock);
    DeleteCriticalSection(&fixtureLock);
    const double n = static_cast<double>(state.iterations());
    if (n == 0 || state.error_occurred()) return;
    state.counters["write_MiBps"] = write / n;
    state.counters["readback_MiBps"] = readBack / n;
    speed::Record("randomwrite.write", write / n);
    speed::Record("randomwrite.readback", readBack / n);
    speed::Record("randomwrite.wall", wall / n);
}
BENCHMARK(BM_RandomWritePreset)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// fio: one job of buffered (page-cache) random writes of 512 KiB over a 512 MiB file that starts
// as a hole, as the test's file does (extended, not written), removed at the end. Argument 0: fio's
// own pattern (offsets aligned to the block), rated by its bandwidth. Argument 1: the test's pattern
// (offsets on any 512-byte boundary, the file flushed after every write as the test flushes before
// every read-back), rated by the time of the write calls alone, as the test rates its writes.
void BM_FioRandomWrite(benchmark::State& state) {
    const bool testPattern = state.range(0) == 1;
    const fs::path folder = speed::SpeedFolder();
    const fs::path file = folder / kTestFile;
    const fs::path output = folder / "fio.json";
    const std::string command = "fio --name=randomwrite --filename='" + file.string() +
                                "' --rw=randwrite --bs=512k --size=512m --ioengine=psync --direct=0"
                                " --fallocate=truncate --unlink=1 --output-format=json --output='" +
                                output.string() + "'" + (testPattern ? " --blockalign=512 --fdatasync=1" : "") +
                                " >/dev/null 2>&1";
    double rate = 0.0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("fio did not run (scripts/deps.sh installs it)");
            break;
        }
        // fio may add notes of its own ("fio: ...") around the report.
        std::ifstream in(output);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t first = text.find('{'), last = text.rfind('}');
        const nlohmann::json report = first == std::string::npos || last == std::string::npos
                                          ? nlohmann::json()
                                          : nlohmann::json::parse(text.substr(first, last - first + 1), nullptr, false);
        if (report.is_discarded() || !report.contains("jobs") || report["jobs"].empty()) {
            state.SkipWithError("fio wrote no report");
            break;
        }
        const nlohmann::json& write = report["jobs"][0]["write"];
        rate += testPattern ? 512.0 * 1024 / (write["clat_ns"]["mean"].get<double>() * 1e-9) / (1 << 20)
                            : write["bw_bytes"].get<double>() / (1 << 20);
    }
    fs::remove(output);
    const double n = static_cast<double>(state.iterations());
    if (n == 0 || state.error_occurred()) return;
    state.counters["write_MiBps"] = rate / n;
    speed::Record(testPattern ? "fio.testpattern" : "fio.write", rate / n);
}
BENCHMARK(BM_FioRandomWrite)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
