// The pass check (see PassCheck.h).
#include "rw_test_engine/PassCheck.h"

namespace {

// One row of the limit table: which limit, which figure, which side fails, which row.
struct LimitRow {
    // A pointer to member, so a single table row can read its own limit from any PassLimits.
    uint32_t PassLimits::*limit;
    double (*figure)(const TRANSFER_STATS&);
    bool upper;          // fails above the limit; else below it
    bool commandRate;    // a fastest- or slowest-command rate
    uint8_t row;
};

// The order of the rows is the order of the checks, and CheckLimits returns at the first failure,
// so an average rate above its upper limit wins over any later failing limit.
const LimitRow kLimitTable[] = {
    {&PassLimits::avgRateUpperKBps, [](const TRANSFER_STATS& s) { return s.averageKBps; }, true, false, ResultRow::OutOfTransferRateUpperLimit},
    {&PassLimits::avgRateLowerKBps, [](const TRANSFER_STATS& s) { return s.averageKBps; }, false, false, ResultRow::OutOfTransferRateLowLimit},
    {&PassLimits::maxRateUpperKBps, [](const TRANSFER_STATS& s) { return s.maxRateKBps; }, true, true, ResultRow::OutOfTransferRateUpperLimit},
    {&PassLimits::maxRateLowerKBps, [](const TRANSFER_STATS& s) { return s.maxRateKBps; }, false, true, ResultRow::OutOfTransferRateLowLimit},
    {&PassLimits::minRateUpperKBps, [](const TRANSFER_STATS& s) { return s.minRateKBps; }, true, true, ResultRow::OutOfTransferRateUpperLimit},
    {&PassLimits::minRateLowerKBps, [](const TRANSFER_STATS& s) { return s.minRateKBps; }, false, true, ResultRow::OutOfTransferRateLowLimit},
    {&PassLimits::accessTimeUpperMs, [](const TRANSFER_STATS& s) { return s.maxSeconds * 1000.0; }, true, false, ResultRow::OutOfAccessTimeUpperLimit},
    {&PassLimits::accessTimeLowerMs, [](const TRANSFER_STATS& s) { return s.minSeconds * 1000.0; }, false, false, ResultRow::OutOfAccessTimeLowLimit},
};

}  // namespace

PassLimits PassLimits::From(int32_t avgUpper, int32_t avgLower, int32_t maxUpper, int32_t maxLower, int32_t minUpper,
                            int32_t minLower, int32_t accessUpper, int32_t accessLower) {
    // The cast keeps the bits: -1 becomes 4294967295, so an upper limit of -1 never fails, while a
    // lower limit of -1 fails for nearly any figure.
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    return {u(avgUpper), u(avgLower), u(maxUpper), u(maxLower), u(minUpper), u(minLower), u(accessUpper), u(accessLower)};
}

uint8_t CheckLimits(const PassLimits& limits, const TRANSFER_STATS& judged, bool commandRates) {
    for (const LimitRow& r : kLimitTable) {
        const uint32_t limit = limits.*r.limit;
        // A limit of 0 is skipped, as are the fastest and slowest rates when commandRates is
        // false.
        if (limit == 0 || (r.commandRate && !commandRates)) continue;
        const double figure = r.figure(judged);
        // Strict comparisons, so a figure equal to its limit passes; an average of 120 KB/s
        // against an upper limit of 100 returns OutOfTransferRateUpperLimit.
        if (r.upper ? figure > limit : figure < limit) return r.row;
    }
    return ResultRow::ExecutionPass;
}

uint8_t PassCheck(DiskDevice& device, TEST_STATS& stats, TRANSFER_STATS& judged, TRANSFER_STATS* other,
                  const PassCheckInput& input) {
    // The averages are computed before any early return, so a failed or overridden test still gets
    // them.
    judged.Average();
    if (other) other->Average();
    if (stats.result != ResultRow::ExecutionPass) {
        // Only a failed result is overridden to ExecutionPass, and the limits are then not tested
        // at all.
        if (input.fixture.PowerCycled()) stats.result = ResultRow::ExecutionPass;
        return stats.result;
    }
    // The power-off is requested before the limits, so it happens even when a limit then fails the
    // test.
    if (input.powerOffRequest == 1)
        device.PowerOff(input.dumpLock, stats.powerOffMessages, static_cast<uint16_t>(input.printerPort),
                        input.powerOffArgument);
    stats.result = CheckLimits(input.limits, judged, input.commandRates);
    return stats.result;
}

PassCheckInput PassCheckInputOf(const PARAM_LIST& p, const FixtureLink& fixture, bool commandRates) {
    PassCheckInput input;
    input.limits = PassLimits::From(p.avgRateUpperKBps, p.avgRateLowerKBps, p.maxRateUpperKBps, p.maxRateLowerKBps,
                                    p.minRateUpperKBps, p.minRateLowerKBps, p.accessTimeUpperMs, p.accessTimeLowerMs);
    input.commandRates = commandRates;
    input.fixture = fixture;
    input.powerOffRequest = p.powerOffRequest;
    input.dumpLock = p.dumpLock;
    input.printerPort = p.printerPort;
    input.powerOffArgument = p.powerOffArgument;
    return input;
}
