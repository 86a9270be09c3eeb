// What a read/write test holds for one run, made once from the run before its first command: the
// statistics, the stopwatches, the command log, the link to the power fixture, the recovery with
// its settings, the pass-through route, the pass-check input and the time limit. The four kinds
// make these the same way, so that the same parameters give the same settings; they differ only
// where the kind decides (the recovery's rows, the statistics' shortest-time start, whether the
// pass check judges the fastest and slowest command). The write tests extend it with their flush
// and stamp layout (WriteTestState).
#pragma once

#include <cstdint>

#include "device/HiTimer.h"
#include "rw_test_engine/CommandIo.h"
#include "rw_test_engine/CommandLog.h"
#include "rw_test_engine/Fixture.h"
#include "rw_test_engine/Flush.h"
#include "rw_test_engine/PassCheck.h"
#include "rw_test_engine/Recovery.h"
#include "rw_test_engine/SectorStamp.h"
#include "rw_test_engine/TransferStats.h"

struct TestRun;

// What the kind of a test decides.
struct RunKind {
    bool writes = false;                              // 108/13 after a failed command, else 107/12
    bool commandRates = true;                         // false: the random read's pass check
    double shortestStartSeconds = kShortestStartSeconds;   // 9999.0 for the sequential read
};
extern const RunKind kSeqReadKind;
extern const RunKind kSeqWriteKind;
extern const RunKind kRandomReadKind;
extern const RunKind kRandomWriteKind;

// The settings of a run, from its parameters and target alone.
struct RunSettings {
    FixtureLink fixture;
    RecoverySettings recoverySettings;   // without a flush: the write tests add theirs
    PassThroughRoute route;       // the command timeout 0 made 60, 48-bit commands above 128 GB
    PassCheckInput passCheck;
    uint32_t timeLimitSeconds = 0;   // unsigned: a negative value is a very long limit
};
RunSettings RunSettingsOf(TestRun& run, const RunKind& kind);

// The run's settings and the pieces made from them.
struct RunState : RunSettings {
    RunState(TestRun& run, const RunKind& kind);
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    TEST_STATS stats;
    HiTimer passTimer;     // the time limit: per pass (per test in the sequential replay)
    HiTimer waitClock;     // the command delay and the recovery's waits
    CommandLog log;
    Recovery recovery;

    // The pass check of the run's statistics: `judged` (and the read-backs, `other`).
    uint8_t CheckPass(DiskDevice& device, TRANSFER_STATS& judged, TRANSFER_STATS* other);
};

// A write test's run: its flush (the recovery flushes before it decides) and its stamp layout.
// `flushSetsResult`: a failed flush of the recovery sets its row while the result is 1 (the
// sequential write); the random write's flushes never change the result.
struct WriteTestState : RunState {
    WriteTestState(TestRun& run, const RunKind& kind, bool flushSetsResult);

    Flush flush;
    const StampLayout layout;
};
