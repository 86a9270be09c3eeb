// The recovery of a failed file-route transfer, shared by the four tests: the timeout class, the
// fixture check, the sense requests and the redo.
//
// A failed command whose system error is a timeout ends the test at once (107 for reads, 108 for
// writes). Otherwise a drive that the fixture is power-cycling ends it (12 reads, 13 writes); with
// senseRetry the drive is asked for its sense word (vendor-unique request 1Ah, up to four requests
// 10 s apart); a zero sense word, or no sense request at all, leads to a redo of the same command
// after 10 s, at most three redos in the whole test; anything else ends the test. Every line the
// recovery appends itself is white; each wait comes before its "Delay 10 Sec." line. The waits run
// on the test's wait clock and are not shortened by a cancel.
//
// A recovery that ends in a redo neither stops the test's stopwatches nor clears a pending cancel:
// time limits keep counting, and a cancel ends the test with 2 at its next check. A recovery that
// ends the test clears AbortFlag and stops the pass stopwatch.
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"
#include "device/HiTimer.h"
#include "device/RouteTail.h"
#include "rw_test_engine/Fixture.h"
#include "rw_test_engine/Flush.h"
#include "rw_test_engine/TransferStats.h"

struct RecoverySettings {
    uint8_t timeoutRow = ResultRow::ReadFileCommandTimeoutFailed;   // 107 reads, 108 writes
    uint8_t failRow = ResultRow::ReadFileCommandFailed;             // 12 reads, 13 writes
    uint8_t senseRetry = 0;          // exactly 1: the sense requests
    FixtureLink fixture;             // the fixture check (PARAM_LIST.pollFixtureState)
    HANDLE deviceHandle = INVALID_HANDLE_VALUE;   // the sense request goes to the drive itself
    RouteTail route;                 // the drive's route tail, with bufferedPassThrough and the
                                     // command timeout as the transfers get them
    uint32_t sectorSize = 0;         // S, for the retry line's length
    Flush* flushFirst = nullptr;     // the write tests flush before they decide
    bool flushSetsResult = false;    // a failed FLUSH CACHE's row becomes the result while it is
                                     // still 1 (the sequential write); else it never changes it
};

enum class RecoveryOutcome : uint8_t {
    GoOn,   // continueOnError: the failure is counted and the command counts as done
    Redo,   // the retry line is appended: size the buffers again and re-issue the same command
    End,    // TEST_STATS.result is set; the test leaves its loops for the closing stage
};

class Recovery {
public:
    Recovery(DiskDevice& device, MessageList& messages, TEST_STATS& stats, HiTimer& waitClock,
             const RecoverySettings& settings);

    // Decides after a failed file-route command (continueOnError off). `errorCode` is the system
    // error taken right after the failed seek, read or write; `commandBytes` the command's length
    // (the retry line shows it in sectors of S). The LBA of the retry line is the device's LbaText.
    RecoveryOutcome Recover(uint32_t errorCode, uint32_t commandBytes, HiTimer& passTimer);

    // The whole decision after a failed command (already counted in its direction's `failed`):
    // with continueOnError GoOn, nothing else; a pass-through command ends the test with the row
    // its route left in TEST_STATS.result (after the write tests' flush, AbortFlag cleared, the
    // pass stopwatch stopped); a file-route command goes to Recover.
    RecoveryOutcome AfterFailedCommand(bool continueOnError, bool passThrough, uint32_t errorCode,
                                       uint32_t commandBytes, HiTimer& passTimer);

    // The write tests' flush before the decision; `setsResult` as RecoverySettings::flushSetsResult.
    void FlushFirst(Flush* flush, bool setsResult) {
        settings_.flushFirst = flush;
        settings_.flushSetsResult = setsResult;
    }

    // The four timeout codes: 121, 1460, 1121 and 258.
    static bool IsTimeoutCode(uint32_t errorCode);

    // The sense request's own lines, kept for the whole test: a failed request leaves its lines
    // there, and every later request appends them again until one succeeds.
    const MessageList& SenseLines() const { return senseLines_; }

private:
    RecoveryOutcome End(uint8_t row, HiTimer& passTimer);
    RecoveryOutcome Redo(uint32_t commandBytes);
    void Wait();

    DiskDevice& device_;
    MessageList& messages_;
    TEST_STATS& stats_;
    HiTimer& waitClock_;
    RecoverySettings settings_;
    MessageList senseLines_;
};
