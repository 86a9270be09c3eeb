// Progress of a running test: the pass, the LBA and the percent published into REPLY_LIST through
// the device's SyncHook (the publishing runs on the main thread while the test thread waits), and
// the percent and data-limit rules of the command loops.
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"
#include "device/HiTimer.h"

// Binds the device's progress outputs to the REPLY_LIST fields (the test thread passes no display
// controls). Done before any data-limit check, so that even a test that ends before its first
// command publishes its 100 percent.
void BindProgress(DiskDevice& device, uint64_t* currentLba, double* progressPercent, int32_t* currentPass);

// CurPass and PassText (decimal), published.
void PublishPass(DiskDevice& device, int32_t pass);
// CurLba (all 64 bits) and LbaText ("%X" of its low 32 bits), published.
void PublishLba(DiskDevice& device, uint64_t lba);
// CurPercent and PercentText (two decimals), published.
void PublishPercent(DiskDevice& device, double percent);
// The normal end's "100.0" and 100.0, published.
void PublishFinished(DiskDevice& device);
// The normal end of a command loop: "100.0" published, the abort flag cleared (a cancel asked for
// meanwhile is dropped), the pass stopwatch stopped.
void FinishNormally(DiskDevice& device, HiTimer& passTimer);
// A cancel taken: the abort flag cleared, the stopwatch stopped; the result is the cancel's reason.
uint8_t TakeCancel(DiskDevice& device, HiTimer& timer);

// The percent of a command just done, by the first rule that applies: the size limit (bytes done
// of the limit), the time limit (the pass stopwatch's elapsed seconds of the limit; `elapsed`
// receives them), else the command's index in its batch of `commandsPerPass` (0 when none).
double CommandPercent(uint64_t bytesDone, uint64_t sizeLimitBytes, uint32_t timeLimitSeconds, HiTimer& passTimer,
                      double& elapsed, uint64_t index, uint64_t commandsPerPass);

// A data limit (readLimitMiB, writeLimitMiB) reached: the limit is not 0, the bytes of the two
// groups of the totals plus this run's are not 0, and the limit (unsigned) is at most their whole
// MiB.
bool DataLimitReached(int32_t limitMiB, uint64_t totalsBytes, uint64_t runBytes);

// The loop rules that keep every run finite. A run with no pass (passCount below 1) or with batches
// of no command (commandsPerPass 0, or a replay of no step) goes straight to its normal end
// (Finishing, 100 percent) with its result as it stands, whatever its limits say.
bool LoopEndsAtOnce(int32_t passCount, uint64_t commandsPerBatch);
// After the last pass: the passes run again from pass 1 while a size limit is outstanding, but
// never after a round of passes that moved no byte.
bool PassesRunAgain(uint64_t sizeLimitBytes, uint64_t bytesDone, uint64_t bytesDoneAtRoundStart);
// After a batch of a pass: the batch runs again while the time limit is above the elapsed seconds
// and the batch moved on towards a limit: with a size limit (which then governs) it moved bytes,
// else the stopwatch moved. A batch that took no measurable time would take none again (a clock
// that stands still, a batch of empty steps), so the pass ends instead of repeating it forever.
bool BatchRunsAgain(uint32_t timeLimitSeconds, double elapsed, double elapsedAtBatchStart, uint64_t sizeLimitBytes,
                    uint64_t bytesDone, uint64_t bytesDoneAtBatchStart);

// How a random test's command loop goes on after a command.
enum class LoopFlow : uint8_t {
    Next,        // the next command
    BatchEnds,   // the time limit has passed: the batch ends
    Finish,      // a limit is reached, or the passes are done: the normal end
    Close,       // a cancel or a failure set the result: the closing stage, without the 100 %
    Return,      // a direct return, without the closing stage
};

// The frame of the random tests' command loops: passes 1 to passCount, each checking for a
// cancel, publishing its number and running batches of commandsPerBatch commands (a cancel check
// before each); with a time limit the pass stopwatch starts afresh at a pass's first batch (or
// after a recovery stopped it) and the batches repeat while the pass has time left; a size limit
// repeats the passes. `cancelled()` takes a pending cancel (true: the loop closes); `command(i)`
// runs command i of its batch; `endOfBatch()` follows every batch. `elapsed` is the pass
// stopwatch as the commands last read it, `bytesDone` the bytes counted as done.
struct PassLoop {
    int32_t passCount = 0;
    uint64_t commandsPerBatch = 0;
    uint32_t timeLimitSeconds = 0;
    uint64_t sizeLimitBytes = 0;
};

template <class Cancelled, class Command, class EndOfBatch>
LoopFlow RunPasses(DiskDevice& device, const PassLoop& loop, HiTimer& passTimer, double& elapsed,
                   const uint64_t& bytesDone, Cancelled&& cancelled, Command&& command, EndOfBatch&& endOfBatch) {
    if (LoopEndsAtOnce(loop.passCount, loop.commandsPerBatch)) return LoopFlow::Finish;
    uint64_t roundStart;
    do {
        roundStart = bytesDone;
        for (int32_t pass = 1; pass <= loop.passCount; ++pass) {
            if (cancelled()) return LoopFlow::Close;
            PublishPass(device, pass);
            elapsed = 0.0;
            uint64_t batchBytes;
            double batchElapsed;
            do {
                if (loop.timeLimitSeconds != 0 && elapsed == 0.0) passTimer.Start(true);
                batchBytes = bytesDone;
                batchElapsed = elapsed;
                for (uint64_t index = 0; index < loop.commandsPerBatch; ++index) {
                    const LoopFlow flow = cancelled() ? LoopFlow::Close : command(index);
                    if (flow == LoopFlow::BatchEnds) break;
                    if (flow != LoopFlow::Next) return flow;
                }
                endOfBatch();
            } while (BatchRunsAgain(loop.timeLimitSeconds, elapsed, batchElapsed, loop.sizeLimitBytes, bytesDone,
                                    batchBytes));
        }
    } while (PassesRunAgain(loop.sizeLimitBytes, bytesDone, roundStart));
    return LoopFlow::Finish;
}
