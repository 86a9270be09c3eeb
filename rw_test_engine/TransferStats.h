// The statistics of one test run: one TRANSFER_STATS per transfer direction (the writes and the
// read-backs of a write test, the reads of a read test) and TEST_STATS around them, with the
// test's result so far.
//
// Per command the direction's stopwatch runs from right before the transfer to right after it
// (Begin, End); every attempt counts, a failed one only in the counts, a successful one in the
// time and rate figures. Comparisons are strict, so on a tie the earlier command keeps its place.
// A command measured at 0 s (no performance counter) enters the time figures but not the rate
// figures: its rate has no value.
#pragma once

#include <cstdint>

#include "device/HiTimer.h"
#include "device/Message.h"
#include "platform/vcl/Core.h"
#include "rw_test_engine/SectorStamp.h"

// Start values of the extremes. The sequential read test starts its shortest time at 9999.0 s and
// prints a shortest time still at that value as 0.
constexpr double kShortestStartSeconds = 3600.0;
constexpr double kSeqReadShortestStartSeconds = 9999.0;
constexpr double kSlowestStartKBps = 99999999.0;

struct TRANSFER_STATS {
    explicit TRANSFER_STATS(double shortestStart = kShortestStartSeconds) : minSeconds(shortestStart) {}
    TRANSFER_STATS(const TRANSFER_STATS&) = delete;
    TRANSFER_STATS& operator=(const TRANSFER_STATS&) = delete;

    uint64_t commands = 0;        // every attempt, redos included
    uint64_t failed = 0;          // attempts whose transfer failed
    uint64_t bytes = 0;           // bytes of the counted successful commands (the caller adds them)
    double maxSeconds = 0.0;
    double minSeconds;
    double sumSeconds = 0.0;
    double maxRateKBps = 0.0;
    double maxRateMiB = 0.0;      // size of the fastest command
    double minRateKBps = kSlowestStartKBps;
    double minRateMiB = 0.0;      // size of the slowest command
    HiTimer stopwatch;            // its total is the direction's busy time
    double averageKBps = 0.0;     // set by the pass check
    double totalMiB = 0.0;        // set by the pass check
    AnsiString errorText;         // system error text of the last failed seek or transfer

    // Starts the stopwatch without clearing its total, right before the transfer.
    void Begin() { stopwatch.Start(); }
    // The command's seconds, and the stopwatch stopped: right after the transfer, before any
    // delay, log line or statistics.
    double End();
    // Counts one attempt: `commands` + 1; a failure only in `failed`; a success in the time
    // figures and, when `seconds` is above 0, the rate figures of a `length`-byte command.
    void Count(bool transferred, uint32_t length, double seconds);
    // The pass check's averages: rate and data total from `bytes` and the stopwatch's total;
    // both stay 0.0 when no byte moved or the total is 0.
    void Average();

    uint64_t Valid() const { return commands - failed; }
    // Failed commands per command in percent; 0 without commands.
    double FailureRatePercent() const;
    // The successful commands' mean time in ms; 0 without one.
    double AverageMs() const;
};

// The statistics of one run. The stamp counters (checksumErrors, lbaErrors, timeStampErrors) are
// those of StampCounts, so a read test's checker counts into them directly.
struct TEST_STATS : StampCounts {
    explicit TEST_STATS(double shortestStart = kShortestStartSeconds)
        : write(shortestStart), readBack(shortestStart), read(shortestStart) {}

    TRANSFER_STATS write;
    TRANSFER_STATS readBack;
    TRANSFER_STATS read;
    uint64_t compareFailed = 0;
    int32_t retryCount = 0;        // redos of the whole run, at most 3
    int32_t senseRetryCount = 0;   // repeated sense requests of the latest sequence
    bool senseKeyValid = false;    // the latest sense request succeeded
    uint16_t lastSenseKey = 0;     // the sense word of the latest successful request
    uint64_t progressBytes = 0;    // bytes counted as done: size limit, data limits, percent
    uint32_t lastTransferBytes = 0;
    AnsiString startDate, endDate; // "yyyy-mm-dd hh:nn:ss"
    MessageList powerOffMessages;
    uint8_t result = ResultRow::ExecutionPass;
};

// The local date and time as the summaries print it: "yyyy-mm-dd hh:nn:ss".
AnsiString SummaryDateText();
