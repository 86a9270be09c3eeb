// The pass check of a read/write test: its averages, the fixture override of a failed result,
// the power-off request of a passed one, and the eight limits in their order.
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"
#include "rw_test_engine/Fixture.h"
#include "rw_test_engine/Records.h"
#include "rw_test_engine/TransferStats.h"

// The eight limits of PARAM_LIST, each an unsigned 32-bit number (a negative value acts as a huge
// one), 0 meaning none. Rates in KB/s, access times in ms.
struct PassLimits {
    uint32_t avgRateUpperKBps = 0, avgRateLowerKBps = 0;
    uint32_t maxRateUpperKBps = 0, maxRateLowerKBps = 0;
    uint32_t minRateUpperKBps = 0, minRateLowerKBps = 0;
    uint32_t accessTimeUpperMs = 0, accessTimeLowerMs = 0;

    static PassLimits From(int32_t avgUpper, int32_t avgLower, int32_t maxUpper, int32_t maxLower, int32_t minUpper,
                           int32_t minLower, int32_t accessUpper, int32_t accessLower);
};

// The limits in the order they are tested, on the judged direction's figures: average rate
// (upper 50, lower 49), fastest command's rate (50, 49), slowest command's rate (50, 49), longest
// command in ms (52), shortest in ms (51). A figure equal to its limit passes; the first limit
// that fails decides. `commandRates` false leaves out the fastest and slowest rates (the random
// read test). Returns 1 or the failing limit's row.
uint8_t CheckLimits(const PassLimits& limits, const TRANSFER_STATS& judged, bool commandRates);

// What the pass check needs besides the statistics.
struct PassCheckInput {
    PassLimits limits;
    bool commandRates = true;           // false for the random read test
    FixtureLink fixture;
    uint8_t powerOffRequest = 0;        // exactly 1: ask the power fixture for a power-off
    CRITICAL_SECTION* dumpLock = nullptr;
    int32_t printerPort = 0;            // its low 16 bits are passed
    int32_t powerOffArgument = 0;
};

// The pass check's input from a test's parameters: its eight limits, its power-off request and
// its locks. `commandRates` false for the random read test.
PassCheckInput PassCheckInputOf(const PARAM_LIST& params, const FixtureLink& fixture, bool commandRates);

// The pass check ("CalData"): the averages of `judged` and of `other` (the read-backs; may be
// null), always; then a failed result (a cancel included) becomes 1 when the fixture says the
// drive is being power-cycled, and no limit is tested; a result of 1 asks for the power-off when
// requested (its lines go to stats.powerOffMessages, the request comes before the limits) and is
// then judged by the limits. Returns stats.result.
uint8_t PassCheck(DiskDevice& device, TEST_STATS& stats, TRANSFER_STATS& judged, TRANSFER_STATS* other,
                  const PassCheckInput& input);
