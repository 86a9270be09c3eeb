// The state of a write test's run (see WriteTest.h).
#include "tests/WriteTest.h"

#include "tests/CommandIo.h"

// Members are built in declaration order, so stats, waitClock, fixture and flush all exist before
// recovery takes references to them. The fixture and the recovery keep addresses of the run's
// parameters and reply, so `run` must outlive this state. A command timeout of 0 is treated as 60
// s for the transfer route.
WriteTestState::WriteTestState(TestRun& run, bool flushSetsResult)
    : fixture{run.params.pollFixtureState, run.params.fixtureLock, &run.reply.fixtureState, &run.reply.fixtureCount,
              &run.reply.fixtureMessages},
      flush(run.device, run.reply.messages, run.params.flushWithAtaCommand, run.deviceHandle, run.targetHandle,
            run.drive.route, run.params.fillRandomSector),
      layout(StampLayout::FromSwitches(run.params.lbaStampOn, run.params.tagOn, run.params.timeStampOn,
                                       run.params.checksumOn, run.params.tagValue)),
      recovery(run.device, run.reply.messages, stats, waitClock,
               RecoverySettings{ResultRow::WriteFileCommandTimeoutFailed, ResultRow::WriteFileCommandFailed,
                                run.params.senseRetry, fixture, run.deviceHandle,
                                TransferRouteOf(run, run.params.commandTimeoutSeconds == 0
                                                         ? 60
                                                         : run.params.commandTimeoutSeconds),
                                run.sectorSize, &flush, flushSetsResult}) {}
