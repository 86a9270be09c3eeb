// The read tests' sector checker over a 256 KiB transfer of stamped sectors (checksum and
// address checks on, every sector good, as in a passing test), at 512- and 4096-byte sectors,
// beside a memcpy of the same 256 KiB: the checker only reads, so it should take no longer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tests/SectorStamp.h"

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

void BM_Memcpy256KiB(benchmark::State& state) {
    const std::vector<uint8_t> source = StampedTransfer(512);
    std::vector<uint8_t> target(kTransferBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kTransferBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTransferBytes);
}
BENCHMARK(BM_Memcpy256KiB);

void BM_CheckSectors256KiB(benchmark::State& state) {
    const uint32_t sectorSize = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> buffer = StampedTransfer(sectorSize);
    const StampChecks checks = StampChecks::FromSwitches(1, 1, 0, 0, false, nullptr);
    StampCounts counts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckSectors(buffer.data(), kTransferBytes, sectorSize, kFirstLba, checks, counts));
        benchmark::ClobberMemory();
    }
    if (counts.checksumErrors || counts.lbaErrors) state.SkipWithError("a good transfer failed its checks");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTransferBytes);
}
BENCHMARK(BM_CheckSectors256KiB)->Arg(512)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
