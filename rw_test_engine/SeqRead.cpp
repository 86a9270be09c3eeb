// The sequential read test (test kind 1).
//
// Two ways of reading: the range walk reads [startLba, endLba] in transfers of one size, the
// bytes that do not fill a whole transfer by one shorter command at the end of every walk; the
// replay (replaySteps 1) reads back, in recorded order, the write extents that a sequential write
// left in REPLY_LIST.seqSteps, one command per extent, so that their sector stamps, the write time
// included, can be verified. Passes, a time limit and a size limit repeat either; a read limit
// counts the bytes of earlier tests too.
//
// Every command is timed and counted; a command that passed has its sectors checked (checksum,
// LBA, and in a replay the time), a failed one ends the range walk at once and goes through the
// recovery in a replay (timeout, fixture, sense request, redo after 10 s, three redos per test).
// Every end but the direct returns (89, 97, 15, 73 and the refused parameters) runs the end
// phase, the pass check, the summary and the hand-over.
#include <cstring>
#include <memory>
#include <string>

#include "rw_test_engine/CommandIo.h"
#include "rw_test_engine/CommandLog.h"
#include "rw_test_engine/CommandRunner.h"
#include "rw_test_engine/Fixture.h"
#include "rw_test_engine/PassCheck.h"
#include "rw_test_engine/Phase.h"
#include "rw_test_engine/Progress.h"
#include "rw_test_engine/RangePlan.h"
#include "rw_test_engine/Recovery.h"
#include "rw_test_engine/RunState.h"
#include "rw_test_engine/SectorStamp.h"
#include "rw_test_engine/Summary.h"
#include "rw_test_engine/TestBodies.h"
#include "rw_test_engine/TransferBuffers.h"
#include "rw_test_engine/TransferStats.h"

namespace {

constexpr BufferUse kReadBuffers{false, true};

// How a stretch of the loops ended.
enum class Flow : uint8_t {
    Next,      // go on: the next command, walk or pass
    Finish,    // the normal end: every pass done, or a limit reached; the progress shows "100.0"
    End,       // the result is set (a cancel, a failed command, a failed check): the end phase
    Return,    // a direct return without the closing stages
};

class SeqRead {
public:
    explicit SeqRead(TestRun& run);
    uint8_t Run();

private:
    // The loops.
    Flow RangeLoop();
    Flow Walk();
    Flow ReplayLoop();
    Flow ReplayPass(uint64_t count);

    // One read command: issued (and redone by the replay's recovery), timed, counted, logged,
    // then checked or handled as failed. `step` is the replayed step, null in the range walk.
    Flow Read(uint64_t offset, uint32_t length, const _ACCESS_STEP* step, uint64_t stepIndex);
    Flow Check(uint64_t lba, uint32_t length, const _ACCESS_STEP* step, uint64_t stepIndex, const std::string& stepTime);
    Flow RangeFailure();
    void LogCommand(uint32_t transferred, const char* timeField);

    // Progress after a command the test goes on with. Returns Finish when a limit completes the
    // test; `timeUp` tells that the time limit has run out.
    Flow Progress(uint32_t length, uint64_t index, uint64_t count, bool readLimit, bool& timeUp);
    Flow Cancelled();
    bool SetLength(uint32_t length);
    Flow DirectReturn(uint8_t row);

    // The closing stages.
    void EndPhase(Flow flow);
    void Close();

    TestRun& run_;
    DiskDevice& device_;
    const PARAM_LIST& p_;
    REPLY_LIST& reply_;
    MessageList& messages_;
    const uint32_t sectorSize_;

    RunState state_;           // its pass stopwatch runs per pass in the range walk, per test in a replay
    RangePlan plan_;
    std::unique_ptr<StepTimeIndex> laterSteps_;
    double elapsed_ = 0.0;     // the test stopwatch as the time branch of the progress last read it
    uint32_t restoreLength_ = 0;   // the transfer length in use, which the end phase restores
    uint8_t directResult_ = ResultRow::ExecutionPass;
};

SeqRead::SeqRead(TestRun& run)
    : run_(run),
      device_(run.device),
      p_(run.params),
      reply_(run.reply),
      messages_(run.reply.messages),
      sectorSize_(run.sectorSize),
      state_(run, kSeqReadKind) {}

uint8_t SeqRead::Run() {
    Flow flow = Flow::End;
    const bool ran = RunPhase(device_, messages_, "DiskDevice-SeqRead", OtherExceptions::Line, [&] {
        device_.ClearStaleCancel();
        bool opened = false;
        if (!RunPhase(device_, messages_, "DiskDevice-SeqRead(SaveLog-Open)", OtherExceptions::Line,
                      [&] { opened = state_.log.Open(p_.saveCommandLog, p_.commandLogPath); }) ||
            !opened) {
            flow = DirectReturn(ResultRow::UnableToSaveFile);
            return;
        }
        BindProgress(device_, &reply_.currentLba, &reply_.progressPercent, &reply_.currentPass);
        // A read limit that earlier tests have reached already: no command, straight to the end phase.
        if (DataLimitReached(p_.readLimitMiB, reply_.totals.ReadBytes(), 0)) {
            flow = Flow::End;
        } else {
            flow = p_.replaySteps == 1 ? ReplayLoop() : RangeLoop();
        }
        if (flow != Flow::Return) EndPhase(flow);
    });
    if (!ran) {
        state_.stats.result = ResultRow::ExceptionOccur;
    } else if (flow == Flow::Return || directResult_ != ResultRow::ExecutionPass) {
        return directResult_;
    }
    Close();
    return state_.stats.result;
}

// ---- the range walk ----

Flow SeqRead::RangeLoop() {
    plan_ = PlanRange(RangeInputOf(run_));
    state_.stats.startDate = SummaryDateText();
    if (!plan_.Ok()) return DirectReturn(plan_.result);
    if (!SetLength(plan_.transferBytes)) return Flow::Return;

    const uint64_t perWalk = plan_.wholeTransfers + (plan_.remainderBytes > 0 ? 1 : 0);
    if (LoopEndsAtOnce(p_.passCount, perWalk)) return Flow::Finish;
    for (;;) {
        const uint64_t roundStart = state_.stats.progressBytes;
        for (int32_t pass = 1; pass <= p_.passCount; ++pass) {
            if (device_.AbortFlag == 1) return Cancelled();
            PublishPass(device_, pass);
            if (state_.timeLimitSeconds != 0) {
                elapsed_ = 0.0;
                state_.passTimer.Start(true);
            }
            // With time left the walk starts again within the same pass, on the same stopwatch,
            // as long as it moves on towards its limit: a walk that took no time on a clock that
            // stands would take none again.
            uint64_t walkBytes;
            double walkElapsed;
            do {
                walkBytes = state_.stats.progressBytes;
                walkElapsed = elapsed_;
                const Flow flow = Walk();
                if (flow != Flow::Next) return flow;
            } while (BatchRunsAgain(state_.timeLimitSeconds, elapsed_, walkElapsed, plan_.sizeLimitBytes, state_.stats.progressBytes,
                                    walkBytes));
        }
        if (!PassesRunAgain(plan_.sizeLimitBytes, state_.stats.progressBytes, roundStart)) return Flow::Finish;
    }
}

// One walk over the range: the whole transfers, then the last partial transfer. Every walk reads
// the same offsets and lengths.
Flow SeqRead::Walk() {
    const uint32_t whole = plan_.transferBytes;
    const uint64_t perWalk = plan_.wholeTransfers + (plan_.remainderBytes > 0 ? 1 : 0);
    if (device_.RBufLen != whole && !SetLength(whole)) return Flow::Return;
    bool timeUp = false;
    for (uint64_t k = 0; k < plan_.wholeTransfers && !timeUp; ++k) {
        if (device_.AbortFlag == 1) return Cancelled();
        const uint64_t offset = k * whole + plan_.startOffset;
        PublishLba(device_, offset / sectorSize_);
        Flow flow = Read(offset, whole, nullptr, 0);
        if (flow == Flow::Next) flow = Progress(whole, k, perWalk, true, timeUp);
        if (flow != Flow::Next) return flow;
    }
    if (plan_.remainderBytes == 0) return Flow::Next;

    // The last partial transfer: no cancel check before it, no read limit after it; when the time
    // has run out after it, the test ends.
    const uint32_t rest = plan_.remainderBytes;
    if (!SetLength(rest)) return Flow::Return;
    const uint64_t offset = plan_.wholeTransfers * whole + plan_.startOffset;
    PublishLba(device_, offset / sectorSize_);
    Flow flow = Read(offset, rest, nullptr, 0);
    if (flow == Flow::Next) flow = Progress(rest, plan_.wholeTransfers + 1, perWalk, false, timeUp);
    if (flow == Flow::Next && timeUp) return Flow::Finish;
    return flow;
}

Flow SeqRead::RangeFailure() {
    if (p_.continueOnError != 0) return Flow::Next;
    StopSequence(device_, nullptr, state_.passTimer);
    // The file route ends with 12, also after a failed seek; pass-through keeps its route's row.
    if (p_.usePassThrough != 1) state_.stats.result = ResultRow::ReadFileCommandFailed;
    return Flow::End;
}

// ---- the replay ----

Flow SeqRead::ReplayLoop() {
    const std::vector<_ACCESS_STEP>& steps = reply_.seqSteps;
    if (steps.empty()) return DirectReturn(ResultRow::AccessHistoryIsEmpty);
    state_.stats.startDate = SummaryDateText();
    // The replay takes the size limit, the 48-bit rule and the command timeout from the range
    // rules of its target; its lengths come from the steps.
    RangeInput in = RangeInputOf(run_);
    in.startLba = in.endLba = 0;
    in.transferSectors = 1;
    plan_ = PlanRange(in);
    const uint64_t count = ReplayCount(steps.size(), p_.replayFraction);
    elapsed_ = 0.0;
    state_.passTimer.Start(true);
    if (LoopEndsAtOnce(p_.passCount, count)) return Flow::Finish;
    if (p_.verifyLba == 1 && p_.verifyTimeStamp == 1) laterSteps_ = std::make_unique<StepTimeIndex>(steps, sectorSize_);

    for (;;) {
        const uint64_t roundStart = state_.stats.progressBytes;
        for (int32_t pass = 1; pass <= p_.passCount; ++pass) {
            PublishPass(device_, pass);
            for (;;) {
                const uint64_t passStart = state_.stats.progressBytes;
                const double passElapsed = elapsed_;
                const Flow flow = ReplayPass(count);
                if (flow != Flow::Next) return flow;
                // With time left the same pass runs again; a pass that read nothing would never
                // see the time pass, so it ends the test; one that took no time on a clock that
                // stands would take none again, so the pass ends.
                if (state_.timeLimitSeconds == 0 || !(state_.timeLimitSeconds > elapsed_)) break;
                if (state_.stats.progressBytes == passStart) return Flow::Finish;
                if (!BatchRunsAgain(state_.timeLimitSeconds, elapsed_, passElapsed, plan_.sizeLimitBytes, state_.stats.progressBytes,
                                    passStart))
                    break;
                PublishPass(device_, pass);
            }
        }
        if (!PassesRunAgain(plan_.sizeLimitBytes, state_.stats.progressBytes, roundStart)) return Flow::Finish;
    }
}

Flow SeqRead::ReplayPass(uint64_t count) {
    const std::vector<_ACCESS_STEP>& steps = reply_.seqSteps;
    for (uint64_t i = 0; i < count; ++i) {
        if (device_.AbortFlag == 1) return Cancelled();
        const _ACCESS_STEP& step = steps[i];
        if (step.Length == 0) continue;
        if (!SetLength(step.Length)) return Flow::Return;
        PublishLba(device_, step.Offset / sectorSize_);
        bool timeUp = false;
        Flow flow = Read(step.Offset, step.Length, &step, i);
        if (flow == Flow::Next) flow = Progress(step.Length, i, count, true, timeUp);
        if (flow != Flow::Next || timeUp) return flow;
    }
    return Flow::Next;
}

// ---- one command ----

Flow SeqRead::Read(uint64_t offset, uint32_t length, const _ACCESS_STEP* step, uint64_t stepIndex) {
    const uint64_t lba = offset / sectorSize_;
    const std::string stepTime = step ? std::string(step->Time, strnlen(step->Time, sizeof step->Time)) : std::string();
    for (;;) {
        bool ok = false;
        uint32_t transferred = 0;
        uint32_t errorCode = 0;
        state_.stats.read.Begin();
        if (p_.usePassThrough == 1) {
            const uint8_t row = PassThroughRead(device_, state_.route, device_.RBuf, offset, length, lba, messages_);
            ok = row == ResultRow::ExecutionPass;
            if (!ok) state_.stats.result = row;
        } else {
            const FileTransfer t = TransferAt(run_.targetHandle, false, device_.RBuf, offset, length, lba,
                                              step ? kSeqReadReplayTexts : kReadTexts, messages_, state_.stats.read.errorText);
            ok = t.ok;
            transferred = t.transferred;
            errorCode = t.errorCode;
            if (t.seekFailed) state_.stats.result = ResultRow::DriveSeekFailed;
        }
        const double seconds = state_.stats.read.End();
        if (step && p_.commandDelayMs > 0.0) state_.waitClock.WaitMilliseconds(p_.commandDelayMs);
        LogCommand(transferred, stepTime.c_str());
        state_.stats.read.Count(ok, length, seconds);
        if (ok) {
            state_.stats.read.bytes += length;
            return Check(lba, length, step, stepIndex, stepTime);
        }
        if (!step) return RangeFailure();
        switch (state_.recovery.AfterFailedCommand(p_.continueOnError != 0, p_.usePassThrough == 1, errorCode, length,
                                             state_.passTimer)) {
        case RecoveryOutcome::GoOn:
            return Flow::Next;
        case RecoveryOutcome::End:
            return Flow::End;
        case RecoveryOutcome::Redo:
            // The same step again, without a cancel check or a new LBA publication.
            if (!SetLength(step->Length)) return Flow::Return;
            break;
        }
    }
}

Flow SeqRead::Check(uint64_t lba, uint32_t length, const _ACCESS_STEP* step, uint64_t stepIndex,
                    const std::string& stepTime) {
    StampChecks checks = StampChecks::FromSwitches(p_.checksumOn, p_.verifyLba, p_.verifyTimeStamp, p_.continueOnError,
                                                   step != nullptr, step ? stepTime.c_str() : nullptr);
    if (!checks.Any()) return Flow::Next;
    if (step) {
        checks.laterSteps = laterSteps_.get();
        checks.stepIndex = static_cast<size_t>(stepIndex);
    }
    const StampVerdict verdict = CheckSectors(device_.RBuf, length, sectorSize_, lba, checks, state_.stats);
    if (!verdict.Failed() || checks.continueOnError) return Flow::Next;
    state_.stats.result = EndOnStampFailure(device_, messages_, verdict, lba, device_.RBuf, sectorSize_,
                                      step ? stepTime.c_str() : nullptr, state_.passTimer, true, p_.dumpLock, length);
    return Flow::End;
}

// The line's fields are filled whenever the log is asked for, also when its path is blank.
void SeqRead::LogCommand(uint32_t transferred, const char* timeField) {
    if (p_.saveCommandLog != 1) return;
    RunPhase(device_, messages_, "DiskDevice-SeqRead(SaveLog)", OtherExceptions::Line, [&] {
        state_.log.Write(BuildCommandLogLine(device_, device_.RBuf, device_.RBufLen, transferred, sectorSize_, timeField));
    });
}

// ---- progress and the stop rules ----

Flow SeqRead::Progress(uint32_t length, uint64_t index, uint64_t count, bool readLimit, bool& timeUp) {
    state_.stats.progressBytes += length;
    PublishPercent(device_, CommandPercent(state_.stats.progressBytes, plan_.sizeLimitBytes, state_.timeLimitSeconds, state_.passTimer,
                                           elapsed_, index, count));
    timeUp = plan_.sizeLimitBytes == 0 && state_.timeLimitSeconds != 0 && elapsed_ > state_.timeLimitSeconds;
    if (timeUp) return Flow::Next;
    if (readLimit && DataLimitReached(p_.readLimitMiB, reply_.totals.ReadBytes(), state_.stats.progressBytes))
        return Flow::Finish;
    if (plan_.sizeLimitBytes != 0 && state_.stats.progressBytes >= plan_.sizeLimitBytes) return Flow::Finish;
    return Flow::Next;
}

Flow SeqRead::Cancelled() {
    state_.stats.result = TakeCancel(device_, state_.passTimer);
    return Flow::End;
}

bool SeqRead::SetLength(uint32_t length) {
    const uint8_t row = SizeTransferBuffers(device_, kReadBuffers, length);
    if (row != ResultRow::ExecutionPass) {
        DirectReturn(row);
        return false;
    }
    restoreLength_ = length;
    return true;
}

Flow SeqRead::DirectReturn(uint8_t row) {
    directResult_ = row;
    return Flow::Return;
}

// ---- the closing stages ----

void SeqRead::EndPhase(Flow flow) {
    if (flow == Flow::Finish) {
        PublishFinished(device_);
        device_.AbortFlag = 0;
        state_.passTimer.Stop();
    }
    // Back to the last transfer length, contents kept; a test that read nothing keeps its length.
    const uint8_t row = KeepTransferBuffers(device_, kReadBuffers, restoreLength_ ? restoreLength_ : device_.RBufLen);
    if (row != ResultRow::ExecutionPass) {
        DirectReturn(row);
        return;
    }
    state_.stats.endDate = SummaryDateText();
    RunPhase(device_, messages_, "DiskDevice-SeqRead(CalData)", OtherExceptions::Dropped, [&] {
        state_.CheckPass(device_, state_.stats.read, nullptr);
    });
}

void SeqRead::Close() {
    RunPhase(device_, messages_, "DiskDevice-SeqRead(Summary)", OtherExceptions::Dropped, [&] {
        AppendReadSummary(messages_, state_.stats, false, kSeqReadShortestStartSeconds);
        AppendSummaryDates(messages_, state_.stats, false);
        AppendSummaryTail(messages_, state_.stats, p_.powerOffRequest, state_.fixture);
    });
    RunPhase(device_, messages_, "DiskDevice-SeqRead(RdtData)", OtherExceptions::Dropped, [&] {
        HandOverRead(reply_.totals.seqRead, state_.stats.read, p_.accumulateTotals);
        state_.log.Close();
    });
}

}  // namespace

uint8_t SeqReadBody(TestRun& run) {
    SeqRead test(run);
    return test.Run();
}
