// The state of a test's run (see RunState.h).
#include "rw_test_engine/RunState.h"

#include "rw_test_engine/CommandRunner.h"
#include "rw_test_engine/RangePlan.h"

const RunKind kSeqReadKind{false, true, kSeqReadShortestStartSeconds};
const RunKind kSeqWriteKind{true, true, kShortestStartSeconds};
const RunKind kRandomReadKind{false, false, kShortestStartSeconds};
const RunKind kRandomWriteKind{true, true, kShortestStartSeconds};

// Builds every setting from the run's parameters and the kind. The command timeout and transfer
// route are computed once and shared by the recovery settings and the pass-through route, so both
// use the same values.
RunSettings RunSettingsOf(TestRun& run, const RunKind& kind) {
    const PARAM_LIST& p = run.params;
    RunSettings s;
    // These pointers point into run.reply, so the settings must not outlive the run.
    s.fixture = FixtureLink{p.pollFixtureState, p.fixtureLock, &run.reply.fixtureState, &run.reply.fixtureCount,
                            &run.reply.fixtureMessages};
    const int32_t timeout = CommandTimeoutOf(p.commandTimeoutSeconds);
    const RouteTail route = TransferRouteOf(run, timeout);

    s.recoverySettings.timeoutRow = kind.writes ? ResultRow::WriteFileCommandTimeoutFailed
                                        : ResultRow::ReadFileCommandTimeoutFailed;
    s.recoverySettings.failRow = kind.writes ? ResultRow::WriteFileCommandFailed : ResultRow::ReadFileCommandFailed;
    s.recoverySettings.senseRetry = p.senseRetry;
    // This must follow the assignment of s.fixture above; an earlier copy would take an empty
    // link.
    s.recoverySettings.fixture = s.fixture;
    s.recoverySettings.deviceHandle = run.deviceHandle;
    s.recoverySettings.route = route;
    s.recoverySettings.sectorSize = run.sectorSize;

    // The write tests pass no fill flag to the pass-through write: their stamps reach the drive.
    s.route = PassThroughRoute{run.deviceHandle, route,           p.bufferedPassThrough, Large48Of(run.targetBytes),
                               timeout,          p.flushEachChunk, p.forceUnitAccess,    0};

    s.passCheck = PassCheckInputOf(p, s.fixture, kind.commandRates);
    // A negative limit wraps to a very large unsigned value instead of failing.
    s.timeLimitSeconds = static_cast<uint32_t>(p.timeLimitSeconds);
    return s;
}

// Bases and members are built in order: the settings first, then stats, then recovery. Recovery
// keeps references to stats, waitClock and recoverySettings, which already exist at that point.
RunState::RunState(TestRun& run, const RunKind& kind)
    : RunSettings(RunSettingsOf(run, kind)),
      stats(kind.shortestStartSeconds),
      recovery(run.device, run.reply.messages, stats, waitClock, recoverySettings) {}

// Judges with the run's own stats and pass-check input, so callers pass only the transfer figures.
uint8_t RunState::CheckPass(DiskDevice& device, TRANSFER_STATS& judged, TRANSFER_STATS* other) {
    return PassCheck(device, stats, judged, other, passCheck);
}

WriteTestState::WriteTestState(TestRun& run, const RunKind& kind, bool flushSetsResult)
    : RunState(run, kind),
      flush(run.device, run.reply.messages, run.params.flushWithAtaCommand, run.deviceHandle, run.targetHandle,
            run.drive.route, run.params.fillRandomSector),
      layout(StampLayout::FromSwitches(run.params.lbaStampOn, run.params.tagOn, run.params.timeStampOn,
                                       run.params.checksumOn, run.params.tagValue)) {
    // Gives recovery the address of the member flush. Copying is deleted, so that pointer stays
    // valid for the state's lifetime.
    recovery.FlushFirst(&flush, flushSetsResult);
}
