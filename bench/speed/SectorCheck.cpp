// The read tests' sector checker over a 256 KiB transfer of stamped sectors (checksum and
// address checks on, every sector good, as in a passing test), at 512- and 4096-byte sectors,
// beside a memcpy of the same 256 KiB: the checker only reads, so it should take no longer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Figures.h"
#include "rw_test_engine/SectorStamp.h"

namespace {

constexpr uint32_t kTransferBytes = 256 * 1024;
constexpr uint64_t kFirstLba = 0x12345678;

std::vector<uint8_t> StampedTransfer(uint32_t sectorSize) {
    std::vector<uint8_t> buffer(kTransferBytes);
    for (uint32_t i = 0; i < kTransferBytes; ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
    StampSectors(buffer.data(), kTransferBytes, sectorSize, kFirstLba,
                 StampLayout::FromSwitches(1, 1, 1, 1, 0x11223344), "0315142530123");
    return buffer;
}

// GiB per second of the loop that began at `start`, one transfer an iteration.
double GiBps(const benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return static_cast<double>(state.iterations()) * kTransferBytes / seconds.count() / (1u << 30);
}

void BM_Memcpy256KiB(benchmark::State& state) {
    const std::vector<uint8_t> source = StampedTransfer(512);
    std::vector<uint8_t> target(kTransferBytes);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kTransferBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTransferBytes);
    speed::Record("memcpy.256k", GiBps(state, start));
}
BENCHMARK(BM_Memcpy256KiB);

void BM_CheckSectors256KiB(benchmark::State& state) {
    const uint32_t sectorSize = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> buffer = StampedTransfer(sectorSize);
    const StampChecks checks = StampChecks::FromSwitches(1, 1, 0, 0, false, nullptr);
    StampCounts counts;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckSectors(buffer.data(), kTransferBytes, sectorSize, kFirstLba, checks, counts));
        benchmark::ClobberMemory();
    }
    if (counts.checksumErrors || counts.lbaErrors) state.SkipWithError("a good transfer failed its checks");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTransferBytes);
    speed::Record("check." + std::to_string(sectorSize), GiBps(state, start));
}
BENCHMARK(BM_CheckSectors256KiB)->Arg(512)->Arg(4096);

}  // namespace
