// The statistics of a test run (see TransferStats.h).
#include "rw_test_engine/TransferStats.h"

namespace {
// 1/1024 is exact in binary, so multiplying by it equals dividing by 1024. Applying it twice
// converts bytes to MiB.
constexpr double kPerKiB = 0.0009765625;   // 1/1024
}

double TRANSFER_STATS::End() {
    const double seconds = stopwatch.Elapsed();
    stopwatch.Stop();
    return seconds;
}

void TRANSFER_STATS::Count(bool transferred, uint32_t length, double seconds) {
    ++commands;
    if (!transferred) {
        ++failed;
        return;
    }
    if (seconds > maxSeconds) maxSeconds = seconds;
    if (seconds < minSeconds) minSeconds = seconds;
    sumSeconds += seconds;
    // The negated test also skips a NaN. For example, 65536 bytes in 0.004 s gives a rate of 64
    // KiB / 0.004 = 16000 KB/s and a size of 0.0625 MiB.
    if (!(seconds > 0.0)) return;
    const double rate = static_cast<double>(length) * kPerKiB / seconds;
    const double mib = static_cast<double>(length) * kPerKiB * kPerKiB;
    if (rate > maxRateKBps) {
        maxRateKBps = rate;
        maxRateMiB = mib;
    }
    if (rate < minRateKBps) {
        minRateKBps = rate;
        minRateMiB = mib;
    }
}

void TRANSFER_STATS::Average() {
    const double total = stopwatch.Total();
    // Returning early leaves both figures at 0.0 and avoids dividing by a zero total.
    if (bytes == 0 || total == 0.0) return;
    averageKBps = static_cast<double>(bytes) * kPerKiB / total;
    totalMiB = static_cast<double>(bytes) * kPerKiB * kPerKiB;
}

double TRANSFER_STATS::FailureRatePercent() const {
    // For example, 3 failed out of 200 commands gives 1.5.
    return commands ? static_cast<double>(failed) / static_cast<double>(commands) * 100.0 : 0.0;
}

double TRANSFER_STATS::AverageMs() const {
    const uint64_t valid = Valid();
    // Divides by the successful commands only, because a failed command adds nothing to
    // sumSeconds.
    return valid ? sumSeconds * 1000.0 / static_cast<double>(valid) : 0.0;
}

AnsiString SummaryDateText() { return FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()); }
