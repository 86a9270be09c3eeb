// The sequential write test (test kind 2).
//
// The test writes [startLba, endLba] in sweeps: whole transfers of one length, then the bytes
// that do not fill a whole transfer by one shorter command at the end of the range. Every command
// carries the sector stamps that are switched on (LBA, tag, time, checksum), its access step is
// recorded for a later sequential read, and unless the read-backs are skipped the drive's cache
// is flushed and the same extent is read back and compared byte for byte. A time limit repeats
// sweeps within a pass, passes repeat the sweeps, and a size limit repeats the passes.
//
// A failed whole write goes through the recovery (timeout, fixture, sense request, at most three
// redos after 10 s); a failed last partial write, a failed read-back or a compare failure ends
// the test at once (after a flush) unless continueOnError passes it over. No command is sent
// outside the range or outside the test file. Every end but the direct returns (89, 15, 16 and
// the refused parameters) runs the pass check, the summary and the hand-over.
#include <cstring>

#include "rw_test_engine/CommandIo.h"
#include "rw_test_engine/CommandLog.h"
#include "rw_test_engine/CommandRunner.h"
#include "rw_test_engine/Fixture.h"
#include "rw_test_engine/Flush.h"
#include "rw_test_engine/PassCheck.h"
#include "rw_test_engine/Phase.h"
#include "rw_test_engine/Progress.h"
#include "rw_test_engine/RangePlan.h"
#include "rw_test_engine/Recovery.h"
#include "rw_test_engine/SectorStamp.h"
#include "rw_test_engine/Summary.h"
#include "rw_test_engine/TestBodies.h"
#include "rw_test_engine/TransferBuffers.h"
#include "rw_test_engine/TransferStats.h"
#include "rw_test_engine/RunState.h"

namespace {

// How a stretch of the transfers ended.
enum class Flow : uint8_t {
    Next,      // go on: the next command, sweep or pass
    TimeUp,    // the last partial transfer found the time limit up: the passes end
    Finish,    // the normal end: every pass done, or a limit reached; the progress shows "100.0"
    End,       // the result is set (a cancel, a failed command, a compare failure): leave the transfers
    Return,    // a direct return without the closing stages
};

// The failure lines of the read-backs: a failed ReadFile gives its error line alone, separated
// from its error text by ", " after a whole transfer and by " , " after the last partial one; only
// a call that succeeds with another count gives the data-length line.
constexpr CommandTexts kSeqReadBackTexts{"ReadFile", LengthForm::Bytes, ", ", false, false};
constexpr CommandTexts kSeqPartialReadBackTexts{"ReadFile", LengthForm::Bytes, " , ", false, false};
// The last partial transfer's write gives one length pair in its data-length line.
constexpr CommandTexts kSeqPartialWriteTexts{"WriteFile", LengthForm::Bytes, " , "};

class SeqWrite {
public:
    explicit SeqWrite(TestRun& run);
    uint8_t Run();

private:
    // Set-up and the loops.
    Flow SetUp();
    Flow Passes();
    Flow Sweep();
    Flow WholeTransfer(uint64_t index);
    Flow PartialTransfer();

    // One transfer of `length` bytes at `offset`: stamped, written (and redone by the recovery
    // when a whole write fails), read back and compared.
    void Prepare(uint64_t offset, uint32_t length, bool partial);
    Flow Write(uint64_t offset, uint32_t length, bool partial);
    Flow AfterWrite(uint64_t offset, uint32_t length, bool partial);
    Flow ReadBack(uint64_t offset, uint32_t length, bool partial);
    Flow EndWith(uint8_t row);
    Flow Cancelled();
    bool SetLength(uint32_t length);
    Flow DirectReturn(uint8_t row);

    // The tails: progress and the limits.
    Flow WholeTail(uint32_t length, uint64_t index);
    Flow PartialTail(uint32_t length);

    // The closing stages.
    void NormalEnd();
    bool LeaveTransfers();
    void PassCheckPhase();
    void Close();

    AnsiString Prefix(const char* phase) const { return AnsiString("DiskDevice-SeqWrite(") + phase + ")"; }
    bool On(uint8_t flag) const { return flag == 1; }

    TestRun& run_;
    DiskDevice& device_;
    const PARAM_LIST& p_;
    REPLY_LIST& reply_;
    MessageList& messages_;
    const uint32_t sectorSize_;
    const BufferUse buffers_;  // the write buffer, and the read buffers unless the read-backs are skipped

    WriteTestState state_;
    RangePlan plan_;
    AnsiString timeText_;      // the current command's time: stamps, access step, log line
    double elapsed_ = 0.0;     // the pass stopwatch as the progress by time last read it
    uint32_t transferBytes_ = 0;   // the current transfer length, which leaving the transfers restores
    uint8_t directResult_ = ResultRow::ExecutionPass;
};

SeqWrite::SeqWrite(TestRun& run)
    : run_(run),
      device_(run.device),
      p_(run.params),
      reply_(run.reply),
      messages_(run.reply.messages),
      sectorSize_(run.sectorSize),
      buffers_{true, run.params.skipReadBack != 1},
      state_(run, kSeqWriteKind, true) {}

uint8_t SeqWrite::Run() {
    Flow flow = Flow::End;
    bool left = false;
    const bool ran = RunPhase(device_, messages_, "DiskDevice-SeqWrite", OtherExceptions::Line, [&] {
        device_.ClearStaleCancel();
        RunPhase(device_, messages_, Prefix("Clear AccessStep Queue"), OtherExceptions::Line,
                 [&] { reply_.seqSteps.clear(); });
        bool opened = false;
        if (!RunPhase(device_, messages_, Prefix("SaveLog-Open"), OtherExceptions::Line,
                      [&] { opened = state_.log.Open(p_.saveCommandLog, p_.commandLogPath); }) ||
            !opened) {
            flow = DirectReturn(ResultRow::UnableToSaveFile);
            return;
        }
        BindProgress(device_, &reply_.currentLba, &reply_.progressPercent, &reply_.currentPass);
        // A data limit that earlier tests have reached already: no command, the normal end before
        // the transfer length is known.
        if (DataLimitReached(p_.readLimitMiB, reply_.totals.ReadBytes(), 0) ||
            DataLimitReached(p_.writeLimitMiB, reply_.totals.WriteBytes(), 0)) {
            flow = Flow::Finish;
        } else {
            flow = SetUp();
            if (flow == Flow::Next) flow = Passes();
        }
        if (flow == Flow::Return) return;
        if (flow == Flow::Finish) NormalEnd();
        left = LeaveTransfers();
        if (left) PassCheckPhase();
    });
    if (!ran) {
        state_.stats.result = ResultRow::ExceptionOccur;
    } else if (flow == Flow::Return || !left) {
        state_.log.Close();
        return directResult_;
    }
    Close();
    return state_.stats.result;
}

// ---- set-up ----

Flow SeqWrite::SetUp() {
    plan_ = PlanRange(RangeInputOf(run_));
    state_.stats.startDate = SummaryDateText();
    if (!plan_.Ok()) return DirectReturn(plan_.result);
    if (!SetLength(plan_.transferBytes)) return Flow::Return;
    // Without a fill the buffer would carry whatever the heap held: it starts zeroed.
    if (!On(p_.fillRandomWords) && !On(p_.fillRandomSector)) std::memset(device_.WBuf, 0, device_.WBufLen);
    return Flow::Next;
}

// ---- the passes and sweeps ----

Flow SeqWrite::Passes() {
    const uint64_t perSweep = plan_.wholeTransfers + (plan_.remainderBytes > 0 ? 1 : 0);
    if (LoopEndsAtOnce(p_.passCount, perSweep)) return Flow::Finish;
    for (;;) {
        const uint64_t roundStart = state_.stats.progressBytes;
        for (int32_t pass = 1; pass <= p_.passCount; ++pass) {
            if (device_.AbortFlag == 1) return Cancelled();
            PublishPass(device_, pass);
            if (state_.timeLimitSeconds != 0) {
                elapsed_ = 0.0;
                state_.passTimer.Start(true);
            }
            Flow flow = Flow::Next;
            for (;;) {
                const uint64_t sweepBytes = state_.stats.progressBytes;
                const double sweepElapsed = elapsed_;
                flow = Sweep();
                if (flow != Flow::Next) break;
                // The end of a sweep: the flush, then another sweep while the pass has time left
                // and the sweep moved on towards its limit (a sweep that took no time on a clock
                // that stands would take none again).
                state_.flush.Run(&state_.stats.result);
                if (!BatchRunsAgain(state_.timeLimitSeconds, elapsed_, sweepElapsed, plan_.sizeLimitBytes, state_.stats.progressBytes,
                                    sweepBytes))
                    break;
            }
            if (flow == Flow::TimeUp) break;
            if (flow != Flow::Next) return flow;
        }
        if (!PassesRunAgain(plan_.sizeLimitBytes, state_.stats.progressBytes, roundStart)) return Flow::Finish;
    }
}

// One sweep: the whole transfers, then the last partial transfer. Every sweep writes the same
// offsets with the same lengths.
Flow SeqWrite::Sweep() {
    if (transferBytes_ != plan_.transferBytes && !SetLength(plan_.transferBytes)) return Flow::Return;
    for (uint64_t index = 0; index < plan_.wholeTransfers; ++index) {
        const Flow flow = WholeTransfer(index);
        if (flow == Flow::TimeUp) break;   // the time is up: the last partial transfer still runs
        if (flow != Flow::Next) return flow;
    }
    if (plan_.remainderBytes == 0) return Flow::Next;
    return PartialTransfer();
}

Flow SeqWrite::WholeTransfer(uint64_t index) {
    if (device_.AbortFlag == 1) return Cancelled();
    const uint32_t length = plan_.transferBytes;
    const uint64_t offset = plan_.startOffset + index * length;
    Prepare(offset, length, false);
    const Flow flow = Write(offset, length, false);
    if (flow != Flow::Next) return flow;
    return WholeTail(length, index);
}

// The last partial transfer: no cancel check, the remainder's length at the end of the range.
Flow SeqWrite::PartialTransfer() {
    const uint32_t length = plan_.remainderBytes;
    if (!SetLength(length)) return Flow::Return;
    const uint64_t offset = plan_.startOffset + plan_.wholeTransfers * plan_.transferBytes;
    Prepare(offset, length, true);
    const Flow flow = Write(offset, length, true);
    if (flow != Flow::Next) return flow;
    return PartialTail(length);
}

// ---- one transfer ----

// The buffer's fill, the position, the time text, the access step and the stamps.
void SeqWrite::Prepare(uint64_t offset, uint32_t length, bool partial) {
    const char* module = partial ? "Module-" : "";
    if (On(p_.fillRandomWords) || On(p_.fillRandomSector)) {
        if (!RunPhase(device_, messages_, Prefix((AnsiString(module) + "RandBuf").c_str()), OtherExceptions::Line, [&] {
                if (On(p_.fillRandomWords))
                    device_.FillRandomWords();
                else
                    device_.FillRandomSector();
            }))
            state_.stats.result = ResultRow::ExceptionOccur;
    }
    PublishLba(device_, offset / sectorSize_);
    timeText_ = CommandTimeText();
    if (On(p_.recordSteps)) {
        RunPhase(device_, messages_, Prefix((AnsiString(module) + "LogHist").c_str()), OtherExceptions::Line,
                 [&] { RecordAccessStep(reply_.seqSteps, device_.CurStep, offset, length, timeText_.c_str()); });
    }
    reply_.lastWriteOffset = offset;
    reply_.lastWriteLength = length;
    const char* phase = state_.layout.Phase();
    if (*phase != '\0') {
        if (!RunPhase(device_, messages_, Prefix((AnsiString(module) + phase).c_str()), OtherExceptions::Line, [&] {
                StampSectors(device_.WBuf, length, sectorSize_, offset / sectorSize_, state_.layout, timeText_.c_str());
            }))
            state_.stats.result = ResultRow::ExceptionOccur;
    }
}

Flow SeqWrite::Write(uint64_t offset, uint32_t length, bool partial) {
    const uint64_t lba = offset / sectorSize_;
    for (;;) {
        bool ok = false;
        uint32_t transferred = 0;
        uint32_t errorCode = 0;
        state_.stats.write.Begin();
        if (On(p_.usePassThrough)) {
            const uint8_t row = PassThroughWrite(device_, state_.route, device_.WBuf, offset, length, lba, messages_);
            ok = row == ResultRow::ExecutionPass;
            if (!ok) state_.stats.result = row;
        } else {
            const FileTransfer t = TransferAt(run_.targetHandle, true, device_.WBuf, offset, length, lba,
                                              partial ? kSeqPartialWriteTexts : kSeqWriteTexts, messages_,
                                              state_.stats.write.errorText);
            ok = t.ok;
            transferred = t.transferred;
            errorCode = t.errorCode;
            if (t.seekFailed) state_.stats.result = ResultRow::DriveSeekFailed;
        }
        const double seconds = state_.stats.write.End();
        // The whole transfers wait after the write, the last partial transfer after its read-back.
        if (!partial && p_.commandDelayMs > 0.0) state_.waitClock.WaitMilliseconds(p_.commandDelayMs);
        SetRequestedLength(device_, length, sectorSize_);
        // The line's fields are filled whenever the log is asked for, also when its path is blank.
        if (On(p_.saveCommandLog)) {
            RunPhase(device_, messages_, Prefix(partial ? "Module-SaveLog" : "SaveLog"), OtherExceptions::Line, [&] {
                state_.log.Write(BuildCommandLogLine(device_, device_.WBuf, length, transferred, sectorSize_, timeText_));
            });
        }
        state_.stats.write.Count(ok, length, seconds);
        if (ok) return AfterWrite(offset, length, partial);

        if (partial) {
            // A failed last partial write is not redone.
            if (p_.continueOnError != 0) return Flow::Next;
            if (!On(p_.usePassThrough)) {
                if (!state_.fixture.PowerCycled()) state_.stats.senseRetryCount = 0;
                return EndWith(ResultRow::WriteFileCommandFailed);
            }
            return EndWith(state_.stats.result);
        }
        switch (state_.recovery.AfterFailedCommand(p_.continueOnError != 0, On(p_.usePassThrough), errorCode, length,
                                             state_.passTimer)) {
        case RecoveryOutcome::GoOn:
            return Flow::Next;
        case RecoveryOutcome::End:
            return Flow::End;
        case RecoveryOutcome::Redo:
            // The same command again: no cancel check, no new fill or stamps.
            if (const uint8_t row = KeepTransferBuffers(device_, buffers_, length); row != ResultRow::ExecutionPass)
                return DirectReturn(row);
            break;
        }
    }
}

// A write that passed: the flushes, the bytes written, the read-back.
Flow SeqWrite::AfterWrite(uint64_t offset, uint32_t length, bool partial) {
    if (On(p_.skipReadBack)) {
        if (On(p_.flushAfterWrite)) state_.flush.Run(&state_.stats.result);
        state_.stats.write.bytes += length;
        return Flow::Next;
    }
    state_.stats.write.bytes += length;
    state_.flush.Run(&state_.stats.result);
    return ReadBack(offset, length, partial);
}

Flow SeqWrite::ReadBack(uint64_t offset, uint32_t length, bool partial) {
    const uint64_t lba = offset / sectorSize_;
    bool ok = false;
    uint8_t row = ResultRow::ExecutionPass;
    state_.stats.readBack.Begin();
    if (On(p_.usePassThrough)) {
        row = PassThroughRead(device_, state_.route, device_.RBuf, offset, length, lba, messages_);
        ok = row == ResultRow::ExecutionPass;
        if (!ok) state_.stats.result = row;
    } else {
        const FileTransfer t = TransferAt(run_.targetHandle, false, device_.RBuf, offset, length, lba,
                                          partial ? kSeqPartialReadBackTexts : kSeqReadBackTexts, messages_, state_.stats.readBack.errorText);
        ok = t.ok;
        if (t.seekFailed) state_.stats.result = ResultRow::DriveSeekFailed;
    }
    const double seconds = state_.stats.readBack.End();
    if (partial && p_.commandDelayMs > 0.0) state_.waitClock.WaitMilliseconds(p_.commandDelayMs);
    state_.stats.readBack.Count(ok, length, seconds);

    if (!ok) {
        if (p_.continueOnError != 0) return Flow::Next;
        // The file route ends with 12, also after a failed seek; pass-through keeps its route's row.
        return EndWith(On(p_.usePassThrough) ? row : ResultRow::ReadFileCommandFailed);
    }
    if (std::memcmp(device_.RBuf, device_.WBuf, length) == 0) {
        state_.stats.readBack.bytes += length;
        return Flow::Next;
    }
    ++state_.stats.compareFailed;
    DumpBuffer(device_, p_.dumpLock, messages_, 0, length);
    DumpBuffer(device_, p_.dumpLock, messages_, 1, length);
    if (p_.continueOnError != 0) {
        state_.stats.readBack.bytes += length;
        return Flow::Next;
    }
    return EndWith(ResultRow::DataCompareError);
}

// An ending of the transfers on a failure: the flush (whose code never replaces the failure's),
// AbortFlag cleared, the pass stopwatch stopped.
Flow SeqWrite::EndWith(uint8_t row) {
    StopSequence(device_, &state_.flush, state_.passTimer);
    state_.stats.result = row;
    return Flow::End;
}

Flow SeqWrite::Cancelled() {
    state_.stats.result = TakeCancel(device_, state_.passTimer);
    return Flow::End;
}

bool SeqWrite::SetLength(uint32_t length) {
    const uint8_t row = SizeTransferBuffers(device_, buffers_, length);
    if (row != ResultRow::ExecutionPass) {
        DirectReturn(row);
        return false;
    }
    transferBytes_ = length;
    return true;
}

Flow SeqWrite::DirectReturn(uint8_t row) {
    directResult_ = row;
    return Flow::Return;
}

// ---- progress and the limits ----

// After a whole transfer (passed, or failed and passed over): its bytes count as done; the
// percent; the time limit sends the sweep to its last partial transfer; the data limits and the
// size limit end the test.
Flow SeqWrite::WholeTail(uint32_t length, uint64_t index) {
    state_.stats.progressBytes += length;
    const uint64_t perSweep = plan_.wholeTransfers + (plan_.remainderBytes > 0 ? 1 : 0);
    PublishPercent(device_, CommandPercent(state_.stats.progressBytes, plan_.sizeLimitBytes, state_.timeLimitSeconds, state_.passTimer,
                                           elapsed_, index, perSweep));
    if (plan_.sizeLimitBytes == 0 && state_.timeLimitSeconds != 0 && static_cast<double>(state_.timeLimitSeconds) < elapsed_)
        return Flow::TimeUp;
    if (DataLimitReached(p_.readLimitMiB, reply_.totals.ReadBytes(), state_.stats.readBack.bytes)) return Flow::Finish;
    if (DataLimitReached(p_.writeLimitMiB, reply_.totals.WriteBytes(), state_.stats.write.bytes)) return Flow::Finish;
    if (plan_.sizeLimitBytes != 0 && state_.stats.progressBytes >= plan_.sizeLimitBytes) return Flow::Finish;
    return Flow::Next;
}

// After the last partial transfer: the percent by time or 100; time up ends the passes, the size
// limit ends the test, else the sweep ends.
Flow SeqWrite::PartialTail(uint32_t length) {
    state_.stats.progressBytes += length;
    if (state_.timeLimitSeconds != 0) {
        elapsed_ = state_.passTimer.Elapsed();
        PublishPercent(device_, elapsed_ / state_.timeLimitSeconds * 100.0);
        if (static_cast<double>(state_.timeLimitSeconds) < elapsed_) return Flow::TimeUp;
    } else {
        const uint64_t perSweep = plan_.wholeTransfers + 1;
        PublishPercent(device_, static_cast<double>(plan_.wholeTransfers + 1) / static_cast<double>(perSweep) * 100.0);
    }
    if (plan_.sizeLimitBytes != 0 && state_.stats.progressBytes >= plan_.sizeLimitBytes) return Flow::Finish;
    return Flow::Next;
}

// ---- the closing stages ----

void SeqWrite::NormalEnd() {
    PublishFinished(device_);
    device_.AbortFlag = 0;
    state_.passTimer.Stop();
}

// Leaving the transfers: the buffers back at the current transfer length, contents kept; the end
// date. False when a buffer cannot be sized (16, 15: a direct return).
bool SeqWrite::LeaveTransfers() {
    const uint8_t row = KeepTransferBuffers(device_, buffers_, transferBytes_);
    if (row != ResultRow::ExecutionPass) {
        DirectReturn(row);
        return false;
    }
    state_.stats.endDate = SummaryDateText();
    return true;
}

void SeqWrite::PassCheckPhase() {
    RunPhase(device_, messages_, Prefix("CalData"), OtherExceptions::Passed, [&] {
        state_.CheckPass(device_, state_.stats.write, &state_.stats.readBack);
    });
}

void SeqWrite::Close() {
    RunPhase(device_, messages_, Prefix("Report"), OtherExceptions::Passed,
             [&] { AppendWriteTestSummary(messages_, state_.stats, p_, state_.fixture); });
    RunPhase(device_, messages_, Prefix("RdtData"), OtherExceptions::Passed, [&] {
        HandOverWrite(reply_.totals.seqWrite, state_.stats, p_.accumulateTotals);
        state_.log.Close();
    });
}

}  // namespace

uint8_t SeqWriteBody(TestRun& run) {
    SeqWrite test(run);
    return test.Run();
}
