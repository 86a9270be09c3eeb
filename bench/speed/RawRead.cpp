// The sequential read test over the whole of a memory-backed drive without a volume, through each
// pass-through route the test engine sends its reads on (the CMD_IDE miniport for a drive on a SCSI
// port, buffered and direct ATA pass-through for a SATA drive), beside a memcpy of the same bytes
// in pieces of the same size: what moving the data costs at least. The drive values are those of
// a scan's record, as the window hands them to its test thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Figures.h"
#include "discovery/DiskEnumerator.h"
#include "device/DiskDevice.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "rw_test_engine/CommandRunner.h"
#include "rw_test_engine/DiskAccess.h"
#include "rw_test_engine/Records.h"

namespace {

constexpr uint64_t kSectors = uint64_t{1} << 19;   // 256 MiB
constexpr uint32_t kTransferKiB = 512;
constexpr uint64_t kBytes = kSectors * 512;

enum Route : int64_t { kCmdIde = 0, kAtaBuffered = 1, kAtaDirect = 2 };
const char* const kRouteNames[] = {"CMD_IDE miniport", "ATA buffered", "ATA direct"};

// Fills a drive's medium with a pattern, so that every read moves real bytes.
void Fill(sim::AtaDrive& drive) {
    constexpr uint32_t chunk = 2048;   // sectors
    std::vector<uint8_t> data(chunk * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    for (uint64_t lba = 0; lba < kSectors; lba += chunk) drive.WriteSectors(lba, chunk, data.data());
}

void BM_MemcpyPieces(benchmark::State& state) {
    std::vector<uint8_t> source(kBytes);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + 7);
    std::vector<uint8_t> target(kTransferKiB * 1024);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (uint64_t offset = 0; offset < kBytes; offset += target.size()) {
            std::memcpy(target.data(), source.data() + offset, target.size());
            benchmark::ClobberMemory();
        }
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    speed::Record("memcpy.raw", static_cast<double>(state.iterations()) * kBytes / seconds.count() / (1 << 20));
}
BENCHMARK(BM_MemcpyPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeqReadRoute(benchmark::State& state) {
    const int64_t route = state.range(0);
    sim::DriveConfig config;
    config.sectors = kSectors;
    sim::ScopedMachine machine(sim::MachineBuilder()
                                   .Disk(0, sim::BusType::Sata, config)
                                   .Disk(1, sim::BusType::Scsi, config)
                                   .Volume('C', 0)
                                   .Build());
    const int disk = route == kCmdIde ? 1 : 0;
    Fill(machine->FindDisk(disk)->Drive());

    std::vector<_HARD_DRIVE> records;
    {
        DiskEnumerator enumerator;
        enumerator.ListAllDrives();
        enumerator.EnumerateDrives(records);
    }
    // The SATA drive carries the ATA routes, the drive on a SCSI port the CMD_IDE miniport.
    const std::string bus = route == kCmdIde ? "SCSI" : "SATA";
    _HARD_DRIVE* record = nullptr;
    for (_HARD_DRIVE& r : records)
        if (r.BusType == bus) record = &r;
    if (record == nullptr) {
        state.SkipWithError(("the scan found no " + bus + " drive").c_str());
        return;
    }
    const TestDrive drive = TestDriveOf(*record, BusFlagsOf(record->BusType));
    PARAM_LIST params;
    params.testKind = TestKind::SeqRead;
    params.transferKiB = kTransferKiB;
    params.passCount = 1;
    params.usePassThrough = 1;
    params.bufferedPassThrough = route == kAtaBuffered ? 1 : 0;
    params.accumulateTotals = 1;   // the reply's totals carry the bytes read

    double rate = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        DiskDevice device("");
        REPLY_LIST reply;
        const uint8_t result = CommandRunner::SeqRead(device, drive, params, reply);
        if (result != ResultRow::ExecutionPass || reply.totals.seqRead.bytes != kBytes) {
            state.SkipWithError(("the sequential read ended with row " + std::to_string(result) + " after " + std::to_string(reply.totals.seqRead.bytes) + " bytes: " + (reply.messages.empty() ? "" : reply.messages.back().Text.c_str())).c_str());
            break;
        }
        rate += reply.totals.seqRead.rateKBps / 1024.0;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    state.SetLabel(kRouteNames[route]);
    const double n = static_cast<double>(state.iterations());
    if (n == 0 || state.error_occurred()) return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    state.counters["read_MiBps"] = rate / n;
    speed::Record(std::string("rawread.") + kRouteNames[route], rate / n);
    speed::Record(std::string("rawread.wall.") + kRouteNames[route], n * kBytes / seconds.count() / (1 << 20));
}
BENCHMARK(BM_SeqReadRoute)->Arg(kCmdIde)->Arg(kAtaBuffered)->Arg(kAtaDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
