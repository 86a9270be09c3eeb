// The hot loops of the read/write tests over a 256 KiB transfer: the 16-bit word sum, the
// per-sector checksum append and verify (512-byte sectors, n = 510), and the random-word fill,
// each beside a memcpy of the same buffer as the memory-speed yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "device/DiskDevice.h"

namespace {

// 256 KiB at 512 bytes per sector gives 512 sectors for each pass of the sector loops below.
constexpr uint32_t kBufferBytes = 256 * 1024;
constexpr uint32_t kSectorBytes = 512;

// The pattern is deterministic, so every benchmark starts from the same bytes. Because 131 is odd,
// i * 131 + 7 taken mod 256 repeats every 256 bytes and each period holds every byte value once.
std::vector<uint8_t> PatternBuffer() {
    std::vector<uint8_t> buffer(kBufferBytes);
    for (uint32_t i = 0; i < kBufferBytes; ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
    return buffer;
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> source = PatternBuffer();
    std::vector<uint8_t> target(kBufferBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kBufferBytes);
        // DoNotOptimize and ClobberMemory together keep the compiler from proving the copy unused
        // and dropping it.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    // Every benchmark here reports the same 256 KiB per iteration, so their byte rates can be
    // compared directly with this memcpy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_Memcpy);

void BM_WordSum(benchmark::State& state) {
    std::vector<uint8_t> buffer = PatternBuffer();
    for (auto _ : state) {
        // The sum goes through DoNotOptimize so that the call cannot be removed as dead code.
        benchmark::DoNotOptimize(DiskDevice::WordSum(buffer.data(), kBufferBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_WordSum);

void BM_AppendAndVerifyChecksum(benchmark::State& state) {
    std::vector<uint8_t> buffer = PatternBuffer();
    for (auto _ : state) {
        int good = 0;
        for (uint32_t offset = 0; offset < kBufferBytes; offset += kSectorBytes) {
            // Offsets step by 512 and each call gets length 510 (kSectorBytes - 2), the same n
            // that the verify call on the next line receives.
            DiskDevice::AppendChecksum(buffer.data() + offset, kSectorBytes - 2);
            // Adding up the verify results gives the loop an output for DoNotOptimize to hold.
            good += DiskDevice::VerifyChecksum(buffer.data() + offset, kSectorBytes - 2);
        }
        benchmark::DoNotOptimize(good);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_AppendAndVerifyChecksum);

void BM_VerifyChecksum(benchmark::State& state) {
    std::vector<uint8_t> buffer = PatternBuffer();
    // The checksums are added once before timing, so the timed loop measures verification alone.
    for (uint32_t offset = 0; offset < kBufferBytes; offset += kSectorBytes)
        DiskDevice::AppendChecksum(buffer.data() + offset, kSectorBytes - 2);
    for (auto _ : state) {
        int good = 0;
        for (uint32_t offset = 0; offset < kBufferBytes; offset += kSectorBytes)
            good += DiskDevice::VerifyChecksum(buffer.data() + offset, kSectorBytes - 2);
        // Nothing writes the buffer inside this loop, so only the count needs to be kept alive.
        benchmark::DoNotOptimize(good);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_VerifyChecksum);

void BM_FillRandomWords(benchmark::State& state) {
    // FillRandomWords is called through an instance, unlike the static calls above, so a device is
    // built once outside the timed loop.
    auto device = std::make_unique<DiskDevice>("");
    std::vector<uint8_t> buffer(kBufferBytes);
    for (auto _ : state) {
        device->FillRandomWords(buffer.data(), kBufferBytes);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_FillRandomWords);

}  // namespace

BENCHMARK_MAIN();
