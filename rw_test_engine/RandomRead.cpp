// The random read test (test kind 3), the first half of the diagnostic scan.
//
// The test reads either extents that it draws at random inside an LBA range of its target (the
// random loop) or the extents that an earlier random write test recorded (the replay). Every read
// is timed; the data can be checked against the sector stamp of the write tests; a failed read of
// the replay is recovered (fixture check, sense request, redo), one of the random loop ends the
// test or is counted. After the loops: the pass check, the summary and the hand-over of the
// totals.
//
// Ways out: the normal end (100 %), a cancel, a failed command or check, all three followed by
// the closing phases; and the direct returns that skip them: 89 (the command log does not
// open), 97 (a replay without recorded steps), 73 and 172 (a range that cannot be read), 15 (a
// read buffer that cannot be had where no closing follows).
#include <cstring>

#include "device/Message.h"
#include "rw_test_engine/CommandIo.h"
#include "rw_test_engine/CommandLog.h"
#include "rw_test_engine/CommandRunner.h"
#include "rw_test_engine/PassCheck.h"
#include "rw_test_engine/Phase.h"
#include "rw_test_engine/Progress.h"
#include "rw_test_engine/RangePlan.h"
#include "rw_test_engine/Recovery.h"
#include "rw_test_engine/RunState.h"
#include "rw_test_engine/SectorStamp.h"
#include "rw_test_engine/Summary.h"
#include "rw_test_engine/TestBodies.h"
#include "rw_test_engine/TransferStats.h"

namespace {

const char* const kTestPrefix = "DiskDevice-RandomRead";

using Flow = LoopFlow;

class RandomRead {
public:
    explicit RandomRead(TestRun& run)
        : run_(run),
          device_(run.device),
          p_(run.params),
          reply_(run.reply),
          messages_(run.reply.messages),
          state_(run, kRandomReadKind) {}

    uint8_t Run();

private:
    bool PassThrough() const { return p_.usePassThrough == 1; }
    bool ContinueOnError() const { return p_.continueOnError != 0; }

    Flow Replay();
    Flow RandomLoop();
    Flow ReplayStep(size_t index, const _ACCESS_STEP& step, const StepTimeIndex& laterSteps);
    Flow RandomCommand(uint64_t index, const RangePlan& plan);
    Flow Read(uint64_t offset, const StampChecks& checks, bool replay);
    Flow Tail(uint64_t index, uint64_t perBatch);
    Flow CancelTest();
    Flow Resize(uint32_t length);
    void Closing();

    TestRun& run_;
    DiskDevice& device_;
    const PARAM_LIST& p_;
    REPLY_LIST& reply_;
    MessageList& messages_;
    RunState state_;

    uint64_t bytesDone_ = 0;       // bytes counted against the size and read limits
    uint64_t sizeLimitBytes_ = 0;
    double elapsed_ = 0.0;         // testTimer's elapsed seconds as last read
    uint32_t commandBytes_ = 0;    // the latest command's length, for the closing
    uint64_t replayCount_ = 0;     // steps replayed per run through the list
    AnsiString stepTime_;          // the replayed step's write time
    uint8_t direct_ = 0;           // the row of a direct return
};

uint8_t RandomRead::Run() {
    device_.ClearStaleCancel();
    try {
        bool opened = false;
        if (!RunPhase(device_, messages_, AnsiString(kTestPrefix) + "(SaveLog-Open)", OtherExceptions::Line,
                      [&] { opened = state_.log.Open(p_.saveCommandLog, p_.commandLogPath); }) ||
            !opened)
            return ResultRow::UnableToSaveFile;

        BindProgress(device_, &reply_.currentLba, &reply_.progressPercent, &reply_.currentPass);
        Flow flow = Flow::Finish;
        if (!DataLimitReached(p_.readLimitMiB, reply_.totals.ReadBytes(), 0))
            flow = p_.replaySteps == 1 ? Replay() : RandomLoop();
        if (flow == Flow::Return) return direct_;
        if (flow == Flow::Finish) FinishNormally(device_, state_.passTimer);

        if (!device_.ReallocReadBuffers(commandBytes_, 0)) return ResultRow::AllocateReadBufferFailed;
        state_.stats.endDate = SummaryDateText();
        RunPhase(device_, messages_, AnsiString(kTestPrefix) + "(CalData)", OtherExceptions::Dropped,
                 [&] { state_.CheckPass(device_, state_.stats.read, nullptr); });
    } catch (...) {
        state_.stats.result = device_.ReportException(messages_, kTestPrefix);
    }
    Closing();
    return state_.stats.result;
}

// The summary and the hand-over, which also follow an exception that ended the test.
void RandomRead::Closing() {
    RunPhase(device_, messages_, AnsiString(kTestPrefix) + "(Summary)", OtherExceptions::Dropped, [&] {
        AppendReadSummary(messages_, state_.stats, true);
        AppendSummaryDates(messages_, state_.stats, false);
        AppendSummaryTail(messages_, state_.stats, p_.powerOffRequest, state_.fixture);
    });
    RunPhase(device_, messages_, AnsiString(kTestPrefix) + "(RdtData)", OtherExceptions::Dropped, [&] {
        HandOverRead(reply_.totals.randomRead, state_.stats.read, p_.accumulateTotals);
        state_.log.Close();
    });
}

// A cancel asked for since the last test: the closing phases with its reason as the result.
Flow RandomRead::CancelTest() {
    if (device_.AbortFlag != 1) return Flow::Next;
    state_.stats.result = TakeCancel(device_, state_.passTimer);
    return Flow::Close;
}

// ---- the replay of recorded write extents ----

Flow RandomRead::Replay() {
    const std::vector<_ACCESS_STEP>& steps = reply_.randomSteps;
    if (steps.empty()) {
        direct_ = ResultRow::AccessHistoryIsEmpty;
        return Flow::Return;
    }
    state_.stats.startDate = SummaryDateText();
    sizeLimitBytes_ = static_cast<uint64_t>(static_cast<uint32_t>(p_.sizeLimitMiB)) * 1024 * 1024;
    replayCount_ = ReplayCount(steps.size(), p_.replayFraction);
    elapsed_ = 0.0;
    state_.passTimer.Start(true);
    if (LoopEndsAtOnce(p_.passCount, replayCount_)) return Flow::Finish;

    const StepTimeIndex laterSteps(steps, run_.sectorSize);
    uint64_t roundStart;
    do {
        roundStart = bytesDone_;
        for (int32_t pass = 1; pass <= p_.passCount; ++pass) {
            PublishPass(device_, pass);
            uint64_t batchBytes;
            double batchElapsed;
            do {
                batchBytes = bytesDone_;
                batchElapsed = elapsed_;
                for (uint64_t index = 0; index < replayCount_; ++index) {
                    Flow flow = CancelTest();
                    if (flow == Flow::Next) flow = ReplayStep(index, steps[index], laterSteps);
                    if (flow == Flow::BatchEnds) break;
                    if (flow != Flow::Next) return flow;
                }
            } while (BatchRunsAgain(state_.timeLimitSeconds, elapsed_, batchElapsed, sizeLimitBytes_, bytesDone_, batchBytes));
        }
    } while (PassesRunAgain(sizeLimitBytes_, bytesDone_, roundStart));
    return Flow::Finish;
}

Flow RandomRead::ReplayStep(size_t index, const _ACCESS_STEP& step, const StepTimeIndex& laterSteps) {
    if (step.Length == 0) return Flow::Next;
    if (!device_.ResizeReadBuffers(step.Length)) {
        direct_ = ResultRow::AllocateReadBufferFailed;
        return Flow::Return;
    }
    // The summary's read buffer size is the last replayed step's length.
    state_.stats.lastTransferBytes = commandBytes_ = step.Length;
    stepTime_ = AnsiString(step.Time, strnlen(step.Time, sizeof step.Time));
    PublishLba(device_, step.Offset / run_.sectorSize);

    StampChecks checks = StampChecks::FromSwitches(p_.checksumOn, p_.verifyLba, p_.verifyTimeStamp,
                                                   p_.continueOnError, true, stepTime_.c_str());
    checks.laterSteps = &laterSteps;
    checks.stepIndex = index;
    const Flow flow = Read(step.Offset, checks, true);
    if (flow != Flow::Next) return flow;
    return Tail(index, replayCount_);
}

// ---- the random loop ----

Flow RandomRead::RandomLoop() {
    RangeInput input = RangeInputOf(run_);
    input.randomLength = p_.randomLength;
    input.maxRandomSectors = p_.maxRandomSectors;
    input.random = true;
    const RangePlan plan = PlanRange(input);
    if (!plan.Ok()) {
        direct_ = plan.result;
        return Flow::Return;
    }
    sizeLimitBytes_ = plan.sizeLimitBytes;
    state_.stats.startDate = SummaryDateText();

    if (p_.randomLength == 1 && !device_.ResizeReadBuffers(plan.randomBufferBytes)) {
        state_.stats.result = ResultRow::AllocateReadBufferFailed;
        return Flow::Close;
    }
    state_.stats.lastTransferBytes = plan.transferBytes;
    if (!device_.ResizeReadBuffers(plan.transferBytes)) {
        direct_ = ResultRow::AllocateReadBufferFailed;
        return Flow::Return;
    }
    commandBytes_ = plan.transferBytes;

    const PassLoop loop{p_.passCount, static_cast<uint32_t>(p_.commandsPerPass), state_.timeLimitSeconds,
                        sizeLimitBytes_};
    return RunPasses(
        device_, loop, state_.passTimer, elapsed_, bytesDone_, [&] { return CancelTest() != Flow::Next; },
        [&](uint64_t index) { return RandomCommand(index, plan); }, [] {});
}

Flow RandomRead::Resize(uint32_t length) {
    if (!device_.ResizeReadBuffers(length)) {
        state_.stats.result = ResultRow::AllocateReadBufferFailed;
        return Flow::Close;
    }
    state_.stats.lastTransferBytes = commandBytes_ = length;
    return Flow::Next;
}

Flow RandomRead::RandomCommand(uint64_t index, const RangePlan& plan) {
    if (p_.randomLength == 1 && Resize(DrawTransferLength(device_, plan, true)) != Flow::Next) return Flow::Close;
    const uint64_t offset = DrawCommandOffset(device_, plan);
    PublishLba(device_, offset / run_.sectorSize);
    const uint32_t clipped = ClipRead(plan, offset, device_.RBufLen);
    if (clipped != device_.RBufLen && Resize(clipped) != Flow::Next) return Flow::Close;

    const StampChecks checks = StampChecks::FromSwitches(p_.checksumOn, p_.verifyLba, 0, p_.continueOnError, false,
                                                         nullptr);
    const Flow flow = Read(offset, checks, false);
    if (flow != Flow::Next) return flow;
    return Tail(index, static_cast<uint32_t>(p_.commandsPerPass));
}

// One read command at `offset` into RBuf (RBufLen bytes, CurLba its first LBA), its time, and
// what follows it up to the step's tail. The replay (`replay`) waits the command delay, writes
// the command-log line, verifies the time stamp too, dumps the buffer of a failed check and
// recovers a failed read; the random loop does none of these.
Flow RandomRead::Read(uint64_t offset, const StampChecks& checks, bool replay) {
    const uint32_t sectorSize = run_.sectorSize;
    for (;;) {   // a redo issues the same command again, without a cancel test
        const uint64_t lba = device_.CurLba;
        bool ok = false;
        bool seekFailed = false;
        uint32_t transferred = 0, errorCode = 0;
        state_.stats.read.Begin();
        if (PassThrough()) {
            uint8_t row = ResultRow::ExceptionOccur;
            if (replay) {
                try {
                    row = PassThroughRead(device_, state_.route, device_.RBuf, offset, device_.RBufLen, lba, messages_);
                } catch (...) {
                    messages_.push_back(
                        {Format("ReadFileATA Exception Error - Lba : 0x%X", static_cast<uint32_t>(lba)), ReplyRed});
                }
            } else {
                row = PassThroughRead(device_, state_.route, device_.RBuf, offset, device_.RBufLen, lba, messages_);
            }
            ok = row == ResultRow::ExecutionPass;
            if (!ok) state_.stats.result = row;
        } else {
            const FileTransfer t = TransferAt(run_.targetHandle, false, device_.RBuf, offset, device_.RBufLen, lba,
                                              kRandomReadTexts, messages_, state_.stats.read.errorText);
            ok = t.ok;
            seekFailed = t.seekFailed;
            transferred = t.transferred;
            errorCode = t.errorCode;
            if (seekFailed) state_.stats.result = ResultRow::DriveSeekFailed;
        }
        const double seconds = state_.stats.read.End();

        if (replay) {
            if (p_.commandDelayMs > 0.0) state_.waitClock.WaitMilliseconds(p_.commandDelayMs);
            if (p_.saveCommandLog == 1)
                RunPhase(device_, messages_, AnsiString(kTestPrefix) + "(SaveLog)", OtherExceptions::Line, [&] {
                    state_.log.Write(BuildCommandLogLine(device_, device_.RBuf, device_.RBufLen, transferred, sectorSize,
                                                   stepTime_));
                });
        }
        state_.stats.read.Count(ok, device_.RBufLen, seconds);

        if (ok) {
            state_.stats.read.bytes += device_.RBufLen;
            if (!checks.Any()) return Flow::Next;
            const StampVerdict verdict = CheckSectors(device_.RBuf, device_.RBufLen, sectorSize, lba, checks, state_.stats);
            if (!verdict.Failed() || ContinueOnError()) return Flow::Next;
            state_.stats.result = EndOnStampFailure(device_, messages_, verdict, lba, device_.RBuf, sectorSize,
                                              replay ? stepTime_.c_str() : nullptr, state_.passTimer, replay, p_.dumpLock,
                                              device_.RBufLen);
            return Flow::Close;
        }

        if (!replay) {
            if (ContinueOnError()) return Flow::Next;
            StopSequence(device_, nullptr, state_.passTimer);
            if (!PassThrough() && !seekFailed) state_.stats.result = ResultRow::ReadFileCommandFailed;
            return Flow::Close;
        }
        switch (state_.recovery.AfterFailedCommand(ContinueOnError(), PassThrough(), errorCode, commandBytes_, state_.passTimer)) {
        case RecoveryOutcome::GoOn:
            return Flow::Next;
        case RecoveryOutcome::End:
            return Flow::Close;
        case RecoveryOutcome::Redo:
            if (!device_.ResizeReadBuffers(commandBytes_)) {
                direct_ = ResultRow::AllocateReadBufferFailed;
                return Flow::Return;
            }
            break;
        }
    }
}

// The step's tail: bytes done, the percent, and the limits.
Flow RandomRead::Tail(uint64_t index, uint64_t perBatch) {
    bytesDone_ += device_.RBufLen;
    PublishPercent(device_, CommandPercent(bytesDone_, sizeLimitBytes_, state_.timeLimitSeconds, state_.passTimer, elapsed_,
                                           index, static_cast<uint32_t>(perBatch)));
    if (sizeLimitBytes_ == 0 && state_.timeLimitSeconds != 0 && state_.timeLimitSeconds < elapsed_) return Flow::BatchEnds;
    if (sizeLimitBytes_ != 0 && bytesDone_ >= sizeLimitBytes_) return Flow::Finish;
    if (DataLimitReached(p_.readLimitMiB, reply_.totals.ReadBytes(), bytesDone_)) return Flow::Finish;
    return Flow::Next;
}

}  // namespace

uint8_t RandomReadBody(TestRun& run) {
    RandomRead test(run);
    return test.Run();
}
