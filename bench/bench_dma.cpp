// DMA transfers of 64 MiB through each DMA route (the CMD_IDE miniport, buffered ATA and direct
// ATA pass-through) against memory-backed simulated drives, read and write, with 48-bit chunks
// (32 MiB per command) and 28-bit chunks (128 KiB per command), beside a plain memcpy of the
// same bytes. Each transfer reports bytes per second and, as the counter "memcpy_ratio", how
// many times longer it takes than the best of five memcpy runs of the same size measured in
// the same process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "device/DiskDevice.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"

namespace {

constexpr uint32_t kBytes = 64u * 1024u * 1024u;

enum Route : int64_t { kCmdIde = 0, kAtaBuffered = 1, kAtaDirect = 2 };

std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> v(kBytes);
    for (uint32_t i = 0; i < kBytes; ++i) v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

// Seconds one memcpy of kBytes takes: the best of a few runs.
double MemcpySeconds() {
    static const double seconds = [] {
        std::vector<uint8_t> source = Pattern();
        std::vector<uint8_t> target(kBytes);
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(target.data(), source.data(), kBytes);
            benchmark::ClobberMemory();
            const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
            if (d.count() < best) best = d.count();
        }
        return best;
    }();
    return seconds;
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> source = Pattern();
    std::vector<uint8_t> target(kBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The drive of a route: disk 0 on SATA for the ATA routes, disk 1 on a SCSI port for CMD_IDE.
HANDLE OpenRoute(int64_t route) {
    const char* path = route == kCmdIde ? "\\\\.\\PhysicalDrive1" : "\\\\.\\PhysicalDrive0";
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

void Transfer(benchmark::State& state, bool write) {
    const int64_t route = state.range(0);
    const uint8_t large48 = static_cast<uint8_t>(state.range(1));
    auto device = std::make_unique<DiskDevice>("");
    HANDLE handle = OpenRoute(route);
    if (handle == INVALID_HANDLE_VALUE) {
        state.SkipWithError("the simulated drive does not open");
        return;
    }
    std::vector<uint8_t> buffer = Pattern();
    MessageList replies;
    uint8_t previous[8] = {}, current[8] = {};
    SCSI_ADDRESS address{sizeof(SCSI_ADDRESS), 1, 0, 0, 0};
    const uint8_t buffered = route == kAtaBuffered ? 1 : 0;
    const int32_t isScsi = route == kCmdIde ? 1 : 0;
    // The medium holds the bytes before a read is timed.
    if (!write) {
        device->WriteDma(handle, replies, previous, current, 0, 0, 0, buffer.data(), 0, kBytes, buffered, 1, 60, 0,
                         0, isScsi, &address, 0);
    }
    double seconds = 0.0;
    for (auto _ : state) {
        replies.clear();
        const auto start = std::chrono::steady_clock::now();
        const uint8_t result =
            write ? device->WriteDma(handle, replies, previous, current, 0, 0, 0, buffer.data(), 0, kBytes, buffered,
                                     large48, 60, 0, 0, isScsi, &address, 0)
                  : device->ReadDma(handle, replies, previous, current, 0, 0, 0, buffer.data(), 0, kBytes, buffered,
                                    large48, 60, 0, isScsi, &address);
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != 1) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
    CloseHandle(handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
    // Time of one transfer over the time of one memcpy of the same bytes.
    if (state.iterations() > 0) {
        state.counters["memcpy_ratio"] = seconds / static_cast<double>(state.iterations()) / MemcpySeconds();
    }
}

void BM_ReadDma(benchmark::State& state) { Transfer(state, false); }
void BM_WriteDma(benchmark::State& state) { Transfer(state, true); }

// Arguments: route (0 CMD_IDE, 1 ATA buffered, 2 ATA direct), large48.
void Routes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"route", "large48"});
    for (int64_t route : {kCmdIde, kAtaBuffered, kAtaDirect})
        for (int64_t large48 : {1, 0}) b->Args({route, large48});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ReadDma)->Apply(Routes);
BENCHMARK(BM_WriteDma)->Apply(Routes);

}  // namespace

int main(int argc, char** argv) {
    sim::DriveConfig drive;
    drive.sectors = uint64_t{1} << 22;   // 2 GiB, in memory
    sim::ScopedMachine machine(sim::MachineBuilder()
                                   .Disk(0, sim::BusType::Sata, drive)
                                   .Disk(1, sim::BusType::Scsi, drive)
                                   .Build());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
