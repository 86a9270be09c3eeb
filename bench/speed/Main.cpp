// The speed run: every benchmark of the proof in one program, then the figures side by side with
// their goals. Arguments are Google Benchmark's (--benchmark_filter=... runs a part).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Figures.h"

namespace speed {
namespace {

// Because the map is a function-local static, it is built on first use by Record, Figure or
// PrintFigures and not at static initialisation.
std::map<std::string, double>& Figures() {
    static std::map<std::string, double> figures;
    return figures;
}

// One line: the label, the figure with its unit, and a verdict when a goal applies.
void Line(const char* label, double value, const char* unit) {
    // NaN marks a name that was never recorded, or a figure derived from one, since NaN carries
    // through the divisions below.
    if (std::isnan(value))
        std::printf("  %-58s %12s\n", label, "not run");
    else
        std::printf("  %-58s %12.2f %s\n", label, value, unit);
}

void Verdict(const char* label, double value, const char* goal, bool met) {
    // This check runs first because any comparison with NaN is false, which would otherwise print
    // MISSED for a benchmark that did not run.
    if (std::isnan(value)) {
        std::printf("  %-58s %12s   goal %s\n", label, "not run", goal);
        return;
    }
    std::printf("  %-58s %12.2f   goal %s: %s\n", label, value, goal, met ? "met" : "MISSED");
}

// The scans of 1, 8 and 32 disks: each time and the cost of one more disk below and above 8.
void ScanFigures(const char* clock, const std::string& prefix) {
    std::printf("  on the %s\n", clock);
    double scan[3];
    const int disks[3] = {1, 8, 32};
    for (int i = 0; i < 3; ++i) {
        scan[i] = Figure(prefix + std::to_string(disks[i]));
        const std::string label = "  scan of " + std::to_string(disks[i]) + (disks[i] == 1 ? " disk" : " disks");
        Line(label.c_str(), scan[i], "ms");
        Line("    per disk", scan[i] / disks[i], "ms");
    }
    // The cost of one added disk is (scan8 - scan1) / 7 and (scan32 - scan8) / 24. For example,
    // 10, 45 and 165 ms give 5 and 5, a ratio of 1.00, and the goal is met.
    const double first = (scan[1] - scan[0]) / 7.0, second = (scan[2] - scan[1]) / 24.0;
    Line("  one more disk, from 1 to 8 disks", first, "ms");
    Line("  one more disk, from 8 to 32 disks", second, "ms");
    Verdict("  ratio of the two (flat cost per disk)", second / first, "<= 1.50", second / first <= 1.5);
}

void PrintFigures() {
    std::printf("\nFigures\n");
    std::printf(" Random write, the diagnostic scan's preset (512 MiB test file, 512 KiB commands)\n");
    const double route = Figure("randomwrite.write");
    const double fio = Figure("fio.write");
    Line("random write test, write rate (test file)", route, "MiB/s");
    Line("random write test, read-back rate", Figure("randomwrite.readback"), "MiB/s");
    Line("random write test, whole test (wall clock)", Figure("randomwrite.wall"), "s");
    Line("fio, buffered random writes, same file, size and block", fio, "MiB/s");
    // For example, 400 MiB/s against fio's 500 gives 0.80, which just meets the goal.
    Verdict("ratio test / fio", route / fio, ">= 0.80", route / fio >= 0.8);
    const double same = Figure("fio.testpattern");
    // fio again with the test's own pattern: offsets on any 512-byte boundary and a flush after
    // every write, rated by the time of its write calls as the test rates its own.
    Line("fio, the test's pattern (512-byte offsets, flushes)", same, "MiB/s");
    // This ratio has no goal, so it is printed as a plain line without a verdict.
    Line("ratio test / fio with the test's pattern", route / same, "");

    std::printf(" Sector checker over one 256 KiB transfer, beside memcpy of the same buffer\n");
    const double copy = Figure("memcpy.256k");
    Line("memcpy", copy, "GiB/s");
    for (const char* size : {"512", "4096"}) {
        const double check = Figure(std::string("check.") + size);
        const std::string label = std::string("checker, ") + size + "-byte sectors";
        Line(label.c_str(), check, "GiB/s");
        const std::string ratio = std::string("  time ratio checker / memcpy, ") + size + "-byte sectors";
        // Both figures are rates in GiB/s, so memcpy / checker equals the time ratio checker /
        // memcpy. For example, 20 and 25 give 0.80, which is met.
        Verdict(ratio.c_str(), copy / check, "<= 1.00", copy / check <= 1.0);
    }

    std::printf(" Sequential raw read through each pass-through route (memory-backed drive, 512 KiB commands)\n");
    const double memRead = Figure("memcpy.raw");
    Line("memcpy of the same bytes in 512 KiB pieces", memRead, "MiB/s");
    for (const char* route : {"CMD_IDE miniport", "ATA buffered", "ATA direct"}) {
        const double rate = Figure(std::string("rawread.") + route);
        const double wall = Figure(std::string("rawread.wall.") + route);
        Line((std::string("sequential read, ") + route + ", the test's rate").c_str(), rate, "MiB/s");
        Line("  ratio to memcpy", rate / memRead, "");
        Line("  the whole test on the wall clock", wall, "MiB/s");
        Line("  ratio to memcpy", wall / memRead, "");
    }

    std::printf(" Drive scan of machines with 1, 8 and 32 brand disks\n");
    // The names read are the prefix plus the disk count, such as "scan.8" or "scanwork.32".
    ScanFigures("host clock (the EEPROM pauses included)", "scan.");
    ScanFigures("virtual clock (the scan's own work)", "scanwork.");
}

}  // namespace

// A later record under the same name overwrites the earlier one.
void Record(const std::string& name, double value) { Figures()[name] = value; }

double Figure(const std::string& name) {
    const auto it = Figures().find(name);
    return it == Figures().end() ? std::nan("") : it->second;
}

std::string SpeedFolder() {
    std::filesystem::path folder;
    // An empty variable counts as unset and falls back to the folder beside the program.
    if (const char* dir = std::getenv("QUILLBOX_SPEED_DIR"); dir != nullptr && *dir != '\0')
        folder = dir;
    else
        folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "speed-volume";
    // The call does nothing if the folder already exists. It throws if the folder cannot be
    // created.
    std::filesystem::create_directories(folder);
    return std::filesystem::absolute(folder).string();
}

}  // namespace speed

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The table is printed after every selected benchmark has run, so benchmarks filtered out show
    // as "not run".
    speed::PrintFigures();
    return 0;
}
