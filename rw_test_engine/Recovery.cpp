// The recovery of a failed transfer (see Recovery.h).
#include "rw_test_engine/Recovery.h"

namespace {
// The budget is kept in stats_.retryCount, so redos count across the whole test, not per command.
constexpr int kRedoBudget = 3;        // redos in a whole test
// The count excludes the first request, so at most four sense requests are made.
constexpr int kSenseRetries = 3;      // repeated sense requests after the first
constexpr double kWaitSeconds = 10.0;
constexpr uint32_t kSenseBytes = 512;
constexpr uint32_t kErrorCounterTimeout = 1121;   // ERROR_COUNTER_TIMEOUT
constexpr VuCommandBlock kSenseRequest = {0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}  // namespace

// The settings are held as a copy, so FlushFirst changes only this object; the referenced device,
// messages, stats and clock must outlive it.
Recovery::Recovery(DiskDevice& device, MessageList& messages, TEST_STATS& stats, HiTimer& waitClock,
                   const RecoverySettings& settings)
    : device_(device), messages_(messages), stats_(stats), waitClock_(waitClock), settings_(settings) {}

bool Recovery::IsTimeoutCode(uint32_t errorCode) {
    return errorCode == ERROR_SEM_TIMEOUT || errorCode == ERROR_TIMEOUT || errorCode == kErrorCounterTimeout ||
           errorCode == WAIT_TIMEOUT;
}

// The wait comes before its line, so the line appears only after the 10 s have passed.
void Recovery::Wait() {
    waitClock_.WaitSeconds(kWaitSeconds);
    messages_.push_back({"Delay 10 Sec.", ReplyWhite});
}

// AbortFlag is cleared and the pass stopwatch stopped only on this path, never on a redo.
RecoveryOutcome Recovery::End(uint8_t row, HiTimer& passTimer) {
    device_.AbortFlag = 0;
    passTimer.Stop();
    stats_.result = row;
    return RecoveryOutcome::End;
}

RecoveryOutcome Recovery::Redo(uint32_t commandBytes) {
    // With an S of 0, the retry line shows 0 sectors instead of dividing.
    const uint32_t sectors = settings_.sectorSize ? commandBytes / settings_.sectorSize : 0;
    messages_.push_back({"Retry Lba: 0x" + device_.LbaText + " , Len: 0x" + Format("%X", sectors) + " (Sectors)", ReplyWhite});
    return RecoveryOutcome::Redo;
}

RecoveryOutcome Recovery::AfterFailedCommand(bool continueOnError, bool passThrough, uint32_t errorCode,
                                            uint32_t commandBytes, HiTimer& passTimer) {
    // A continue is decided first, so neither the route nor the flush is involved.
    if (continueOnError) return RecoveryOutcome::GoOn;
    if (!passThrough) return Recover(errorCode, commandBytes, passTimer);
    StopSequence(device_, settings_.flushFirst, passTimer);
    return RecoveryOutcome::End;
}

// The order is flush, timeout, fixture, then sense, so a write test flushes even when a timeout
// ends it.
RecoveryOutcome Recovery::Recover(uint32_t errorCode, uint32_t commandBytes, HiTimer& passTimer) {
    if (settings_.flushFirst) settings_.flushFirst->Run(settings_.flushSetsResult ? &stats_.result : nullptr);
    if (IsTimeoutCode(errorCode)) return End(settings_.timeoutRow, passTimer);
    if (settings_.fixture.PowerCycled()) return End(settings_.failRow, passTimer);

    if (settings_.senseRetry != 1) {
        // Without sense requests, the redo budget alone decides: the fourth failure ends the test
        // with failRow.
        if (stats_.retryCount >= kRedoBudget) return End(settings_.failRow, passTimer);
        ++stats_.retryCount;
        Wait();
        return Redo(commandBytes);
    }

    stats_.senseRetryCount = 0;
    for (;;) {
        // The request's lines are appended to the messages on every attempt, whether it passes or
        // fails.
        const uint8_t row = device_.VU(settings_.deviceHandle, senseLines_, settings_.route, kSenseRequest, 1, kSenseBytes);
        stats_.senseKeyValid = row == ResultRow::ExecutionPass;
        messages_.insert(messages_.end(), senseLines_.begin(), senseLines_.end());
        if (stats_.senseKeyValid || stats_.senseRetryCount >= kSenseRetries) break;
        ++stats_.senseRetryCount;
        messages_.push_back({Format("Request Sense Key Retry Seq. = %d", stats_.senseRetryCount), ReplyWhite});
        Wait();
    }
    if (!stats_.senseKeyValid) return End(settings_.failRow, passTimer);

    // The sense word is read little-endian from the first two bytes of RBuf; a null buffer counts
    // as 0 and leads to a redo.
    const uint16_t word = device_.RBuf ? static_cast<uint16_t>(device_.RBuf[0] | (device_.RBuf[1] << 8)) : 0;
    stats_.lastSenseKey = word;
    if (word != 0) {
        messages_.push_back({Format("SenseKey : 0x%.4X", static_cast<uint32_t>(word)), ReplyWhite});
        return End(settings_.failRow, passTimer);
    }
    // A zero sense word still draws on the same three-redo budget as the path without sense
    // requests.
    if (stats_.retryCount >= kRedoBudget) return End(settings_.failRow, passTimer);
    ++stats_.retryCount;
    messages_.push_back({"SenseKey : 0x0000", ReplyWhite});
    Wait();
    return Redo(commandBytes);
}
