// The random write test (test kind 4), the second half of the diagnostic scan.
//
// The test writes blocks at first LBAs it draws at random inside the LBA range of its target (a
// test file, or the raw drive), each block filled, stamped and recorded as the parameters say,
// then flushes, reads the same extent back and compares it byte for byte. Passes run batches of
// commands; a time limit repeats the batches of a pass, a size limit the passes. A failed write
// goes through the recovery (timeout, fixture, sense request, at most three redos after 10 s in
// the whole test); a failed read-back or a compare failure ends the test after a flush unless
// continueOnError passes it over. No write lands outside [startLba, endLba] or the test file.
//
// Ways out: the normal end (100 %), a cancel, a failure, all three followed by the closing stage
// (buffers, end date, pass check, summary, hand-over); a command log that does not open (89) and
// an exception outside the phases (119), followed by the summary and the hand-over alone; and the
// direct returns that skip everything: a buffer that cannot be had (16, 15), a range that cannot
// be written (73, 172).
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

const char* const kTestPrefix = "DiskDevice-RandomWrite";

using Flow = LoopFlow;

class RandomWrite {
public:
    explicit RandomWrite(TestRun& run);
    uint8_t Run();

private:
    // Set-up: the range plan and the buffers for random lengths, then the fixed transfer length
    // with its buffers and the routes.
    Flow PlanCommands();
    Flow Prepare();

    Flow Passes();
    Flow Command(uint64_t index);
    Flow SetLength(uint32_t length);
    BufferUse Buffers() const { return BufferUse{true, !On(p_.skipReadBack)}; }
    void Stamp(uint64_t offset);
    Flow Write(uint64_t offset, uint64_t index);
    Flow AfterWrite(uint64_t offset, uint64_t index);
    Flow ReadBack(uint64_t offset, uint64_t index);
    Flow Tail(uint64_t index);
    Flow CancelTest();
    Flow DirectReturn(uint8_t row);
    Flow EndWith(uint8_t row);

    bool SetBuffer();
    void PassCheckPhase();
    void Summary();

    AnsiString Prefix(const char* phase) const { return AnsiString(kTestPrefix) + "(" + phase + ")"; }
    static bool On(uint8_t flag) { return flag == 1; }
    bool PassThrough() const { return On(p_.usePassThrough); }
    bool ContinueOnError() const { return p_.continueOnError != 0; }

    TestRun& run_;
    DiskDevice& device_;
    const PARAM_LIST& p_;
    REPLY_LIST& reply_;
    MessageList& messages_;
    const uint32_t sectorSize_;

    WriteTestState state_;
    RangePlan plan_;

    AnsiString timeText_;      // the current command's time: stamps, access step, log line
    uint64_t bytesDone_ = 0;   // bytes of the commands counted as done: size limit and percent
    double elapsed_ = 0.0;     // the pass stopwatch as the progress by time last read it
    bool prepared_ = false;    // the set-up ran to its end: the loop has a range to draw from
    uint8_t direct_ = ResultRow::ExecutionPass;
};

RandomWrite::RandomWrite(TestRun& run)
    : run_(run),
      device_(run.device),
      p_(run.params),
      reply_(run.reply),
      messages_(run.reply.messages),
      sectorSize_(run.sectorSize),
      state_(run, kRandomWriteKind, false) {}

uint8_t RandomWrite::Run() {
    try {
        device_.ClearStaleCancel();
        RunPhase(device_, messages_, Prefix("Clear AccessStep Queue"), OtherExceptions::Line,
                 [&] { reply_.randomSteps.clear(); });
        bool opened = false;
        if (!RunPhase(device_, messages_, Prefix("SaveLog-Open"), OtherExceptions::Line,
                      [&] { opened = state_.log.Open(p_.saveCommandLog, p_.commandLogPath); }) ||
            !opened) {
            // The summary and the hand-over of a run without commands, then 89.
            Summary();
            return ResultRow::UnableToSaveFile;
        }
        BindProgress(device_, &reply_.currentLba, &reply_.progressPercent, &reply_.currentPass);

        Flow flow = Flow::Finish;
        // Data limits that earlier tests have reached already: no command.
        if (!DataLimitReached(p_.readLimitMiB, reply_.totals.ReadBytes(), 0) &&
            !DataLimitReached(p_.writeLimitMiB, reply_.totals.WriteBytes(), 0)) {
            flow = PlanCommands();
            if (flow == Flow::Next) flow = Prepare();
            if (flow == Flow::Next) flow = Passes();
        }
        if (flow == Flow::Return) return direct_;
        if (flow == Flow::Finish) FinishNormally(device_, state_.passTimer);
        if (!SetBuffer()) return direct_;
        state_.stats.endDate = SummaryDateText();
        PassCheckPhase();
    } catch (...) {
        state_.stats.result = device_.ReportException(messages_, kTestPrefix);
    }
    Summary();
    return state_.stats.result;
}

// ---- set-up ----

// The range plan; with random lengths both buffers are sized once for the longest length a
// command may draw, so that the loop's resizes never allocate. A failed sizing skips the loop;
// the closing stage runs.
Flow RandomWrite::PlanCommands() {
    RangeInput input = RangeInputOf(run_);
    input.randomLength = p_.randomLength;
    input.maxRandomSectors = p_.maxRandomSectors;
    input.random = true;
    plan_ = PlanRange(input);
    if (!On(p_.randomLength) || plan_.randomBufferBytes == 0) return Flow::Next;
    const uint8_t sized = SizeTransferBuffers(device_, Buffers(), plan_.randomBufferBytes);
    if (sized == ResultRow::ExecutionPass) return Flow::Next;
    state_.stats.result = sized;
    return Flow::Close;
}

// "Variable Initialization": the start date, the fixed transfer length and its buffers, the
// range and the routes. A range that cannot be written ends the test at once.
Flow RandomWrite::Prepare() {
    Flow flow = Flow::Next;
    RunPhase(device_, messages_, "DiskDevice-RandWrite(Variable Initialization)", OtherExceptions::Line, [&] {
        state_.stats.startDate = SummaryDateText();
        if (!plan_.Ok()) {
            flow = DirectReturn(plan_.result);
            return;
        }
        state_.stats.lastTransferBytes = plan_.transferBytes;
        const uint8_t sized = SizeTransferBuffers(device_, Buffers(), plan_.transferBytes);
        if (sized != ResultRow::ExecutionPass) {
            flow = DirectReturn(sized);
            return;
        }
        // Without a fill every command writes what the buffer holds under its stamps: it starts
        // zeroed, not with what an earlier test left in it.
        if (!On(p_.fillRandomWords) && !On(p_.fillRandomSector)) std::memset(device_.WBuf, 0, device_.WBufSize);
        prepared_ = true;
    });
    // A phase that ended early leaves no range to draw from: the loop runs no command.
    if (flow == Flow::Next && !prepared_) return Flow::Finish;
    return flow;
}

// ---- the passes and batches ----

Flow RandomWrite::Passes() {
    const PassLoop loop{p_.passCount, static_cast<uint32_t>(p_.commandsPerPass), state_.timeLimitSeconds,
                        plan_.sizeLimitBytes};
    return RunPasses(
        device_, loop, state_.passTimer, elapsed_, bytesDone_, [&] { return CancelTest() != Flow::Next; },
        [&](uint64_t index) { return Command(index); },
        // The end of a batch: the flush, whose outcome never changes the result.
        [&] { state_.flush.Run(); });
}

Flow RandomWrite::CancelTest() {
    if (device_.AbortFlag != 1) return Flow::Next;
    state_.stats.result = TakeCancel(device_, state_.passTimer);
    return Flow::Close;
}

// Both buffers at `length` for the current command; a buffer that cannot be had ends the loop
// (16, 15) and the closing stage runs.
Flow RandomWrite::SetLength(uint32_t length) {
    const uint8_t sized = SizeTransferBuffers(device_, Buffers(), length);
    if (sized != ResultRow::ExecutionPass) {
        state_.stats.result = sized;
        return Flow::Close;
    }
    state_.stats.lastTransferBytes = length;
    return Flow::Next;
}

// One command: its length, the fill, its first LBA, the clip, the time text, the access step and
// the stamps; then the write and what follows it.
Flow RandomWrite::Command(uint64_t index) {
    if (On(p_.randomLength) && SetLength(DrawTransferLength(device_, plan_, true)) != Flow::Next) return Flow::Close;
    if (On(p_.fillRandomWords))
        device_.FillRandomWords();
    else if (On(p_.fillRandomSector))
        device_.FillRandomSector();
    const uint64_t offset = DrawCommandOffset(device_, plan_);
    PublishLba(device_, offset / sectorSize_);
    // A drawn length that would run past endLba or the end of the target is cut there.
    const uint32_t clipped = ClipWrite(plan_, offset, device_.WBufLen);
    if (clipped != device_.WBufLen && SetLength(clipped) != Flow::Next) return Flow::Close;
    timeText_ = CommandTimeText();
    Stamp(offset);
    return Write(offset, index);
}

void RandomWrite::Stamp(uint64_t offset) {
    if (On(p_.recordSteps)) {
        RunPhase(device_, messages_, "DiskDevice-RandWrite(LogHist)", OtherExceptions::Line, [&] {
            RecordAccessStep(reply_.randomSteps, device_.CurStep, offset, device_.WBufLen, timeText_.c_str());
        });
    }
    const char* phase = state_.layout.Phase();
    if (*phase == '\0') return;
    if (!RunPhase(device_, messages_, Prefix(phase), OtherExceptions::Line, [&] {
            StampSectors(device_.WBuf, device_.WBufLen, sectorSize_, offset / sectorSize_, state_.layout, timeText_.c_str());
        }))
        state_.stats.result = ResultRow::ExceptionOccur;
}

// The write, redone by the recovery with the same buffer, offset and time text.
Flow RandomWrite::Write(uint64_t offset, uint64_t index) {
    const uint64_t lba = offset / sectorSize_;
    for (;;) {
        const uint32_t length = device_.WBufLen;
        state_.stats.write.Begin();
        const RouteTransfer t = TransferOnRoute(device_, PassThrough(), state_.route, run_.targetHandle, true, device_.WBuf,
                                                offset, length, lba, kRandomWriteTexts, messages_, state_.stats.write.errorText);
        if (t.row != ResultRow::ExecutionPass) state_.stats.result = t.row;
        if (!t.ok && !PassThrough()) SetRequestedLength(device_, length, sectorSize_);
        const double seconds = state_.stats.write.End();
        if (p_.commandDelayMs > 0.0) state_.waitClock.WaitMilliseconds(p_.commandDelayMs);
        if (On(p_.saveCommandLog)) {
            RunPhase(device_, messages_, Prefix("SaveLog"), OtherExceptions::Line, [&] {
                state_.log.Write(BuildCommandLogLine(device_, device_.WBuf, length, t.transferred, sectorSize_, timeText_));
            });
        }
        state_.stats.write.Count(t.ok, length, seconds);
        if (t.ok) return AfterWrite(offset, index);

        switch (state_.recovery.AfterFailedCommand(ContinueOnError(), PassThrough(), t.errorCode, length, state_.passTimer)) {
        case RecoveryOutcome::GoOn:
            return Tail(index);
        case RecoveryOutcome::End:
            return Flow::Close;
        case RecoveryOutcome::Redo:
            // A sense request leaves the buffers at 512 bytes: both back at the command's length,
            // contents kept.
            if (const uint8_t kept = KeepTransferBuffers(device_, Buffers(), length); kept != ResultRow::ExecutionPass)
                return DirectReturn(kept);
            break;
        }
    }
}

// A write that passed: its bytes, the flushes and, unless skipped, the read-back.
Flow RandomWrite::AfterWrite(uint64_t offset, uint64_t index) {
    if (On(p_.skipReadBack)) {
        if (On(p_.flushAfterWrite)) state_.flush.Run();
        state_.stats.write.bytes += device_.WBufLen;
        return Tail(index);
    }
    state_.stats.write.bytes += device_.WBufLen;
    state_.flush.Run();
    return ReadBack(offset, index);
}

Flow RandomWrite::ReadBack(uint64_t offset, uint64_t index) {
    const uint64_t lba = offset / sectorSize_;
    const uint32_t length = device_.RBufLen;
    state_.stats.readBack.Begin();
    const RouteTransfer t = TransferOnRoute(device_, PassThrough(), state_.route, run_.targetHandle, false, device_.RBuf,
                                            offset, length, lba, kRandomReadBackTexts, messages_, state_.stats.readBack.errorText);
    if (t.row != ResultRow::ExecutionPass) state_.stats.result = t.row;
    const double seconds = state_.stats.readBack.End();
    state_.stats.readBack.Count(t.ok, length, seconds);

    if (!t.ok) {
        if (ContinueOnError()) return Tail(index);
        // Pass-through keeps its route's row, the file route ends with 17 after a failed seek:
        // both are t.row; any other failure of the file route ends with 12.
        return EndWith(t.row != ResultRow::ExecutionPass ? t.row : ResultRow::ReadFileCommandFailed);
    }
    if (std::memcmp(device_.RBuf, device_.WBuf, length) != 0) {
        ++state_.stats.compareFailed;
        DumpBuffer(device_, p_.dumpLock, messages_, 0, length);
        DumpBuffer(device_, p_.dumpLock, messages_, 1, device_.WBufLen);
        if (!ContinueOnError()) return EndWith(ResultRow::DataCompareError);
    }
    state_.stats.readBack.bytes += length;
    return Tail(index);
}

// The end of the loop on a failure: the flush, AbortFlag cleared, the pass stopwatch stopped, and
// then the failure's row.
Flow RandomWrite::EndWith(uint8_t row) {
    StopSequence(device_, &state_.flush, state_.passTimer);
    state_.stats.result = row;
    return Flow::Close;
}

Flow RandomWrite::DirectReturn(uint8_t row) {
    direct_ = row;
    return Flow::Return;
}

// ---- progress and the limits ----

// After a command counted as done: its bytes, the percent; the time limit ends the batch, the
// data limits and the size limit end the test.
Flow RandomWrite::Tail(uint64_t index) {
    bytesDone_ += device_.WBufLen;
    PublishPercent(device_, CommandPercent(bytesDone_, plan_.sizeLimitBytes, state_.timeLimitSeconds, state_.passTimer, elapsed_,
                                           index, static_cast<uint32_t>(p_.commandsPerPass)));
    if (plan_.sizeLimitBytes == 0 && state_.timeLimitSeconds != 0 && static_cast<double>(state_.timeLimitSeconds) < elapsed_)
        return Flow::BatchEnds;
    if (DataLimitReached(p_.readLimitMiB, reply_.totals.ReadBytes(), state_.stats.readBack.bytes)) return Flow::Finish;
    if (DataLimitReached(p_.writeLimitMiB, reply_.totals.WriteBytes(), state_.stats.write.bytes)) return Flow::Finish;
    if (plan_.sizeLimitBytes != 0 && bytesDone_ >= plan_.sizeLimitBytes) return Flow::Finish;
    return Flow::Next;
}

// ---- the closing stage ----

// "SetBuffer": both buffers back at the latest transfer length, contents kept. False when one
// cannot be had (16, 15: a direct return).
bool RandomWrite::SetBuffer() {
    bool kept = true;
    RunPhase(device_, messages_, Prefix("SetBuffer"), OtherExceptions::Dropped, [&] {
        const uint8_t row = KeepTransferBuffers(device_, BufferUse{true, true}, state_.stats.lastTransferBytes);
        if (row != ResultRow::ExecutionPass) {
            DirectReturn(row);
            kept = false;
        }
    });
    return kept;
}

void RandomWrite::PassCheckPhase() {
    RunPhase(device_, messages_, Prefix("CalData"), OtherExceptions::Dropped,
             [&] { state_.CheckPass(device_, state_.stats.write, &state_.stats.readBack); });
}

// The summary and the hand-over, which also follow an exception that ended the test and a command
// log that did not open.
void RandomWrite::Summary() {
    RunPhase(device_, messages_, Prefix("Summary"), OtherExceptions::Dropped,
             [&] { AppendWriteTestSummary(messages_, state_.stats, p_, state_.fixture); });
    RunPhase(device_, messages_, Prefix("RdtData"), OtherExceptions::Dropped, [&] {
        HandOverWrite(reply_.totals.randomWrite, state_.stats, p_.accumulateTotals);
        state_.log.Close();
    });
}

}  // namespace

uint8_t RandomWriteBody(TestRun& run) {
    RandomWrite test(run);
    return test.Run();
}
