// What both write tests hold for one run, made once from the run: the statistics, the pass
// stopwatch and the wait clock, the command log, the link to the power fixture, the flush, the
// stamp layout of the parameters and the recovery of a failed write (108 on a timeout, else 13;
// it flushes before it decides).
#pragma once

#include "device/HiTimer.h"
#include "tests/CommandLog.h"
#include "tests/CommandRunner.h"
#include "tests/Fixture.h"
#include "tests/Flush.h"
#include "tests/Recovery.h"
#include "tests/SectorStamp.h"
#include "tests/TransferStats.h"

struct WriteTestState {
    // `flushSetsResult`: the recovery's failed flush sets its row while the result is 1 (the
    // sequential write); the random write's flushes never change the result.
    WriteTestState(TestRun& run, bool flushSetsResult);
    WriteTestState(const WriteTestState&) = delete;
    WriteTestState& operator=(const WriteTestState&) = delete;

    TEST_STATS stats;
    HiTimer passTimer;     // the time limit, per pass
    HiTimer waitClock;     // the command delay and the recovery's waits
    CommandLog log;
    FixtureLink fixture;
    Flush flush;
    StampLayout layout;
    Recovery recovery;
};
