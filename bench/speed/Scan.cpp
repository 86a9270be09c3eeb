// One drive scan (device tree, USB collection, a record per disk with IDENTIFY, the vendor channel
// and the EEPROM of each brand drive) of machines with 1, 8 and 32 brand disks on SATA. The time
// of one more disk should not grow with the number of disks already there.
//
// Each brand drive's EEPROM read pauses 210 ms on the clock (after the hardware-model read and
// between key and page), so a scan on the host clock is mostly those pauses; the same scan on a
// virtual clock, where a pause takes no time, shows the scan's own work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Figures.h"
#include "discovery/DiskEnumerator.h"
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/sim/VendorChannel.h"

namespace {

sim::DriveConfig BrandDrive(int number) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "KV3A%07d", number);
    sim::DriveConfig drive;
    drive.model = "KORVANE KS3 256GB";
    drive.firmware = "KV3R1042";
    drive.serial = serial;
    drive.sectors = 1 << 20;
    drive.worldWideName = 0x50A5EED000000001ULL + static_cast<uint64_t>(number);
    drive.vendor = sim::BrambleVendor();
    return drive;
}

void BM_Scan(benchmark::State& state) {
    const int disks = static_cast<int>(state.range(0));
    const bool virtualClock = state.range(1) == 1;
    std::unique_ptr<sim::ScopedVirtualClock> clock;
    if (virtualClock) clock = std::make_unique<sim::ScopedVirtualClock>();
    sim::MachineBuilder builder;
    for (int i = 0; i < disks; ++i) builder.Disk(i, sim::BusType::Sata, BrandDrive(i));
    builder.Volume('C', 0);   // the system volume
    sim::ScopedMachine machine(builder.Build());
    DiskEnumerator enumerator;
    std::vector<_HARD_DRIVE> drives;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        enumerator.ListAllDrives();
        if (!enumerator.EnumerateDrives(drives) || drives.size() != static_cast<size_t>(disks)) {
            state.SkipWithError(("the scan found " + std::to_string(drives.size()) + " disks").c_str());
            break;
        }
    }
    if (state.iterations() == 0 || state.error_occurred()) return;
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
    const double perScan = ms.count() / static_cast<double>(state.iterations());
    state.counters["ms_per_disk"] = perScan / disks;
    speed::Record((virtualClock ? "scanwork." : "scan.") + std::to_string(disks), perScan);
}
BENCHMARK(BM_Scan)
    ->ArgNames({"disks", "virtual_clock"})
    ->ArgsProduct({{1, 8, 32}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
